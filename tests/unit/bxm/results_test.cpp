// The install-details report: the node members by node code, the component
// results one or many or none, the choice between building the inventory
// anew and merging into the staged one, and the two older operations (the
// mapping file and the deploy-results record).
#include "adapter_fixture.h"

#include "bxmconstants.h"
#include "chintent.h"
#include "constants.h"
#include "crizereddeployresultns.h"
#include "crizeredsysteminventoryns.h"
#include "logcapture.h"
#include "privatetmp.h"
#include "qtprint.h"

#include <string>
#include <vector>

namespace {

using bxmtest::fixture;
using bxmtest::record;
using bxmtest::Records;
using bxmtest::text;
using bxmtest::writeFile;

// Registered while statics are initialised, ahead of the tests. GoogleTest deletes the environment
// at the end, so nothing here may delete it.
[[maybe_unused]] const auto* const kPrivateTmp =
    ::testing::AddGlobalTestEnvironment(new krt::test::PrivateTmpEnvironment);

// The tests pass the report already parsed, and the path is seen again only in the log messages,
// so no file has to exist there.
const QString kPath = QStringLiteral("/var/log/bxm/localhost/BXM_InstallDetails.xml");

QSharedPointer<CHIntent> parsed(const QByteArray& xml)
{
    return CHIntent::toHIntentFromNormalXML(QString::fromUtf8(xml));
}

// The fixture with one element's line replaced (an empty line drops it).
QByteArray details(const QByteArray& line = QByteArray(), const QByteArray& replacement = QByteArray())
{
    // The text to replace must match the fixture exactly. If it does not occur, the fixture comes
    // back unchanged and without an error, and a case would then test the wrong report.
    QByteArray xml = fixture("install_details.xml");
    if (!line.isEmpty())
        xml.replace(line, replacement);
    return xml;
}

// Reads the component list that was written into the inventory, not the records handed over
// between the two apply calls.
std::vector<std::string> column(CHIntent& inventory, const char* member)
{
    bool ok = false;
    std::vector<std::string> found;
    for (const QSharedPointer<CHIntent>& entry : inventory.ghl(INVENTORY_COMPONENTS, ok))
        found.push_back(text(*entry, member).toStdString());
    return found;
}

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class InstallDetails : public bxmtest::AdapterTest
{};

TEST_F(InstallDetails, TheNodeCodeGivesStatusResultAndRebootFlagAndTheOtherMembersAreWritten)
{
    struct Case
    {
        QByteArray code; // empty: no NodeReturnCode element
        const char* status;
        // This is the program's own result and not the node code: code 0 gives 2 and code 1 gives
        // 3.
        int result;
    };
    // clang-format off
    const Case cases[] = {
        {"0", "Success", 2},          {"1", "SuccessRebootRequired", 3}, {"3", "UptoDate", 4},
        {"252", "CommandFailed", 1},  {"-4", "CommandFailed", 1},        {"253", "FailedToRunComponent", 7},
        {"-3", "FailedToRunComponent", 7}, {"254", "BadParameter", 6},  {"-2", "BadParameter", 6},
        {"255", "GeneralFailure", 5}, {"-1", "GeneralFailure", 5},       {"2", "Unknown", 1},
        {"", "Unknown", 1},
    };
    // clang-format on
    CZKBXMAdapter& a = adapter(true);
    // One adapter serves all the codes, so no outcome may depend on the report handled before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code.isEmpty() ? std::string("missing") : c.code.toStdString());
        // An empty code gives an empty element text, and the replacement below then removes the
        // line from the fixture. The negative codes and their unsigned byte forms must agree: -4
        // is 256 - 4 = 252, and in the same way -1 is 255. Code 2 and a missing code both end as
        // Unknown with result 1.
        const QByteArray element = c.code.isEmpty() ? QByteArray() : "<NodeReturnCode>" + c.code + "</NodeReturnCode>";
        const QSharedPointer<CHIntent> report = parsed(details("<NodeReturnCode>1</NodeReturnCode>", element));
        ASSERT_TRUE(report);
        CRIZeredSystemInventoryNS inventory;
        // These two values differ from what the report would lead to, so the checks below can show
        // that this step leaves them alone. They are dealt with later, in applyComponentResults.
        inventory.amm(INVENTORY_HAS_FAILED_DEPENDENCIES, false);
        inventory.amm(INVENTORY_SOFTWARE_COUNT, 5);
        Records components;
        EXPECT_EQ(a.applyInstallDetails(*report, inventory, kPath, components), c.result);
        bool ok = false;
        EXPECT_EQ(inventory.gs(INVENTORY_NODE_STATUS, ok), QString::fromUtf8(c.status));
        // Only node code 1, the one with result 3, asks for a reboot.
        EXPECT_EQ(inventory.gb(INVENTORY_REBOOT_REQUIRED_AFTER_DEPLOY, ok), c.result == 3);
        EXPECT_TRUE(inventory.gb(INVENTORY_IS_INSTALLER_SUCCESS, ok));
        EXPECT_TRUE(inventory.gb(INVENTORY_HAS_OMITTED_COMPONENTS, ok));
        EXPECT_EQ(inventory.gi(INVENTORY_COMPONENT_COUNT, ok), 2);
        EXPECT_FALSE(inventory.gb(INVENTORY_HAS_FAILED_DEPENDENCIES, ok)) << "left to the branch";
        EXPECT_EQ(inventory.gi(INVENTORY_SOFTWARE_COUNT, ok), 5);
        // The component results come back through the separate list and are not yet in the
        // inventory. The second step decides whether they replace the staged list or are merged
        // into it.
        EXPECT_FALSE(inventory.hasMember(INVENTORY_COMPONENTS));
        EXPECT_EQ(components.size(), 2);
    }

    // A report with neither flags nor a count. The inventory members are written nevertheless,
    // from whatever reading a missing value gives.
    const QSharedPointer<CHIntent> bare = parsed("<d><ComponentResults/></d>");
    CRIZeredSystemInventoryNS inventory;
    Records components;
    a.applyInstallDetails(*bare, inventory, kPath, components);
    bool ok = false;
    EXPECT_FALSE(inventory.gb(INVENTORY_IS_INSTALLER_SUCCESS, ok)) << "a missing flag reads false";
    // The value stands for a missing integer and reaches the inventory unfiltered, so a reader of
    // the count has to expect a negative number.
    EXPECT_EQ(inventory.gi(INVENTORY_COMPONENT_COUNT, ok), -3276890) << "a missing count is written as it reads";
}

TEST_F(InstallDetails, ComponentResultsReadAlikeOneOrManyAndTheirAbsenceIsLogged)
{
    // Runs from the last Component element to the end of the fixture. The second case cuts it
    // again at the closing ComponentResults tag, which leaves exactly one component.
    const QByteArray second =
        fixture("install_details.xml").mid(fixture("install_details.xml").lastIndexOf("<Component>"));
    struct Case
    {
        const char* name;
        QByteArray xml;
        std::vector<std::string> files;
        const char* log;
    };
    // A report with a single component must still give a list, of length one. An empty section is
    // logged in the same words as a missing one, while a section with other content but no
    // Component gets a message of its own. The text Reading is not compared, since the log is
    // checked only when no files were found.
    const Case cases[] = {
        {"two", details(), {"zkc10002.zip", "zkc10003.zip"}, "Reading"},
        {"one",
         "<d><NodeReturnCode>0</NodeReturnCode><ComponentResults>" + second.left(second.indexOf("</ComponentResults>"))
             + "</ComponentResults></d>",
         {"zkc10003.zip"},
         "Reading"},
        {"no ComponentResults",
         "<d><NodeReturnCode>0</NodeReturnCode></d>",
         {},
         "ComponentResults section is empty in file /var/log/bxm/localhost/BXM_InstallDetails.xml"},
        {"an empty ComponentResults",
         "<d><ComponentResults></ComponentResults></d>",
         {},
         "ComponentResults section is empty in file /var/log/bxm/localhost/BXM_InstallDetails.xml"},
        {"ComponentResults without a Component",
         "<d><ComponentResults><Other>x</Other></ComponentResults></d>",
         {},
         "No components found in /var/log/bxm/localhost/BXM_InstallDetails.xml\n"},
    };
    CZKBXMAdapter& a = adapter(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QSharedPointer<CHIntent> report = parsed(c.xml);
        ASSERT_TRUE(report);
        CRIZeredSystemInventoryNS inventory;
        Records components;
        LogCapture log;
        a.applyInstallDetails(*report, inventory, kPath, components);
        std::vector<std::string> files;
        // In this report ComponentName holds the package's file name, not a name for display.
        for (const QSharedPointer<CHIntent>& component : components)
            files.push_back(text(*component, "ComponentName").toStdString());
        EXPECT_EQ(files, c.files);
        if (files.empty()) {
            EXPECT_TRUE(log.holds(QString::fromUtf8(c.log))) << qPrintable(log.records());
        }
    }
}

TEST_F(InstallDetails, ADirectOrApplianceDeployBuildsTheListAnewAnyOtherMergesIntoTheStagedOne)
{
    struct Request
    {
        bool directDeploy;
        const char* requestor;
        bool anew;
    };
    // A direct deploy decides by itself, whoever asks. Otherwise the requestor must be the
    // appliance's name; letter case is ignored, but the rest has to match exactly, so one trailing
    // space is enough to make it a merge.
    const Request requests[] = {
        {true, "OS Administrator", true}, {false, "Vsk Hublane", true}, {false, "vsk HUBLANE", true},
        {false, "Vsk Hublane ", false},   {false, "ZKKembra", false},   {false, "", false},
    };
    for (const Request& r : requests)
        EXPECT_EQ(CZKBXMAdapter::isBuildAnewRequest(r.directDeploy, QString::fromUtf8(r.requestor)), r.anew)
            << r.directDeploy << " " << r.requestor;

    CZKBXMAdapter& a = adapter(true);
    for (const bool anew : {true, false}) {
        SCOPED_TRACE(anew ? "anew" : "merged");
        const QSharedPointer<CHIntent> report = parsed(details());
        CRIZeredSystemInventoryNS inventory;
        // The staged list and the report overlap in one file only: zkc10002.zip is in both,
        // zkc10004.zip was staged but not reported, and zkc10003.zip was reported but not staged.
        // The two ways of building the list therefore give different results.
        inventory.amm(INVENTORY_COMPONENTS,
                      Records{record({{"ComponentFileName", "zkc10002.zip"}, {"ComponentType", "Driver"}}),
                              record({{"ComponentFileName", "zkc10004.zip"}, {"ComponentType", "Software"}})},
                      false);
        inventory.amm(INVENTORY_HAS_FAILED_DEPENDENCIES, false);
        // Counts that do not fit the two staged entries, so it is plain whether they were kept or
        // written again.
        inventory.amm(INVENTORY_SOFTWARE_COUNT, 5);
        inventory.amm(INVENTORY_FIRMWARE_COUNT, 6);
        Records components;
        // Has to run first, because it fills the component records that the next call works with.
        a.applyInstallDetails(*report, inventory, kPath, components);
        a.applyComponentResults(components, *report, inventory, anew);
        bool ok = false;
        if (anew) {
            EXPECT_EQ(column(inventory, "ComponentFileName"),
                      (std::vector<std::string>{"zkc10002.zip", "zkc10003.zip"}));
            // The staged types are lost along with the staged list, and the report supplies none.
            // This goes with the two component counts of 0 below.
            EXPECT_EQ(column(inventory, "ComponentType"), (std::vector<std::string>{"", ""}));
            EXPECT_EQ(column(inventory, "RebootRequired"), (std::vector<std::string>{"Yes", "No"}));
            EXPECT_TRUE(inventory.gb(INVENTORY_HAS_FAILED_DEPENDENCIES, ok)) << "from the report";
            EXPECT_EQ(inventory.gi(INVENTORY_SOFTWARE_COUNT, ok), 0);
            EXPECT_EQ(inventory.gi(INVENTORY_FIRMWARE_COUNT, ok), 0);
        } else {
            // The staged list decides what is kept: zkc10003.zip is dropped although the report
            // has a result for it.
            EXPECT_EQ(column(inventory, "ComponentFileName"),
                      (std::vector<std::string>{"zkc10002.zip", "zkc10004.zip"}));
            // A staged component without a result in the report is marked as not selected for
            // deployment; its previous version stays empty.
            EXPECT_EQ(column(inventory, "DeploymentResult"),
                      (std::vector<std::string>{"SuccessRebootRequired", "ComponentNotSelectedForDeploy"}));
            EXPECT_EQ(column(inventory, "PreviousInstalledVersion"), (std::vector<std::string>{"2.3.0", ""}));
            EXPECT_EQ(column(inventory, "ComponentType"), (std::vector<std::string>{"Driver", "Software"}));
            EXPECT_FALSE(inventory.gb(INVENTORY_HAS_FAILED_DEPENDENCIES, ok)) << "as staging wrote it";
            EXPECT_EQ(inventory.gi(INVENTORY_SOFTWARE_COUNT, ok), 5);
            EXPECT_EQ(inventory.gi(INVENTORY_FIRMWARE_COUNT, ok), 6);
        }
    }
}

TEST_F(InstallDetails, TheOlderOperationsWriteTheMappingFileAndReadTheDeployResultsRecord)
{
    // Only the file name and the name go into the mapping; the version of the first record is left
    // out, and the second record does not need one.
    const Records staged{record({{"filename", "zkc10002.zip"}, {"name", "Network driver"}, {"version", "2.4.0"}}),
                         record({{"filename", "zkc10003.zip"}, {"name", "System & firmware"}})};
    const QString mapping = CZKBXMAdapter::componentMappingXml(staged);
    // The text starts with a line break and has none at its end. The ampersand has to be escaped,
    // or the file would not be well-formed XML when it is read back.
    EXPECT_EQ(mapping, QStringLiteral("\n<ComponentMap>\n"
                                      "  <Component>\n"
                                      "    <ComponentFile>zkc10002.zip</ComponentFile>\n"
                                      "    <ComponentName>Network driver</ComponentName>\n"
                                      "  </Component>\n"
                                      "  <Component>\n"
                                      "    <ComponentFile>zkc10003.zip</ComponentFile>\n"
                                      "    <ComponentName>System &amp; firmware</ComponentName>\n"
                                      "  </Component>\n"
                                      "</ComponentMap>"));
    const QString mappingPath = staging() + QStringLiteral("/componentMapping.xml");
    // Stores the generated text for the cases below, so the two operations are tested against each
    // other: the escaped name has to come back with a plain ampersand.
    ASSERT_TRUE(writeFile(mappingPath, mapping.toUtf8()));

    // The component elements are in lower case here, unlike in the install-details report. The
    // second file, zkc10009.zip, is in no mapping.
    const QByteArray report =
        "<d><IsInstallerSuccess>true</IsInstallerSuccess><DryRun>false</DryRun>"
        "<NodeStatus>Done</NodeStatus><NodeReturnCode>1</NodeReturnCode><ComponentCount>3</ComponentCount>"
        "<ComponentResults><component><ComponentName>zkc10003.zip</ComponentName>"
        "<ComponentReturnCode>Success</ComponentReturnCode></component>"
        "<component><ComponentName>zkc10009.zip</ComponentName></component>"
        "</ComponentResults></d>";
    struct Case
    {
        const char* name;
        QByteArray xml;
        QString mappingPath;
        int result;
        std::vector<std::string> names;
    };
    // A file that is not in the mapping keeps its record with an empty name, and a missing mapping
    // file empties all the names without failing the call. Without a node code the result is 0,
    // not the 1 that applyInstallDetails gives. The last report has its elements named Component,
    // which this operation does not pick up: the list is empty, yet node code 1 still gives 3.
    const Case cases[] = {
        {"with the mapping file", report, mappingPath, 3, {"System & firmware", ""}},
        {"without it", report, staging() + QStringLiteral("/absent.xml"), 3, {"", ""}},
        {"no node code",
         QByteArray(report).replace("<NodeReturnCode>1</NodeReturnCode>", ""),
         mappingPath,
         0,
         {"System & firmware", ""}},
        {"the results as the install-details report writes them", details(), mappingPath, 3, {}},
    };
    CZKBXMAdapter& a = adapter(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRIZeredDeployResultNS record;
        EXPECT_EQ(a.deploymentResultsOf(*parsed(c.xml), c.mappingPath, record), c.result);
        bool ok = false;
        const Records results = record.ghl(BXM_DETAILS_COMPONENT_RESULTS, ok);
        std::vector<std::string> names;
        std::vector<std::string> files;
        for (const QSharedPointer<CHIntent>& r : results) {
            // The two members change roles on the way: the report's ComponentName, a file name,
            // ends up as ComponentFile, and ComponentName now holds the name found in the mapping.
            names.push_back(text(*r, "ComponentName").toStdString());
            files.push_back(text(*r, "ComponentFile").toStdString());
        }
        EXPECT_EQ(names, c.names);
        // The last case has no results, so there are no file names to compare.
        if (!files.empty()) {
            EXPECT_EQ(files, (std::vector<std::string>{"zkc10003.zip", "zkc10009.zip"}));
        }
        EXPECT_TRUE(record.gb(INVENTORY_IS_INSTALLER_SUCCESS, ok));
        EXPECT_TRUE(record.hasMember(BXM_DETAILS_DRY_RUN));
        // Written for every case, although the short report has no such element; readers can count
        // on the member being there.
        EXPECT_TRUE(record.hasMember(INVENTORY_HAS_FAILED_DEPENDENCIES));
    }
}

} // namespace
