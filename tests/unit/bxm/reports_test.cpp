// The combined report in the tool folder: which file is read, one or many
// components, the types from the inventory section, the self-package flag,
// the flags and failed dependencies, and the inventory results made of them.
#include "adapter_fixture.h"

#include "bxmconstants.h"
#include "constants.h"
#include "crizeredsysteminventoryns.h"
#include "logcapture.h"
#include "privatetmp.h"
#include "qtprint.h"

#include <string>
#include <vector>

namespace {

using bxmtest::fixture;
using bxmtest::Records;
using bxmtest::text;
using bxmtest::writeFile;

// The initialiser's side effect is what counts: it registers the environment before main runs the
// tests, and GoogleTest takes ownership of it.
[[maybe_unused]] const auto* const kPrivateTmp =
    ::testing::AddGlobalTestEnvironment(new krt::test::PrivateTmpEnvironment);

// A report fixture, its signature failure in Krt's sentence or another.
QByteArray report(const char* name, const QString& sentence = BXM_SIGNATURE_FAILURE_REASON.toUpper())
{
    // Replaces each occurrence of the placeholder in the fixture. The default sentence is the
    // constant in upper case, so recognising it must not depend on the letter case the constant is
    // written in.
    return fixture(name).replace("SIGNATURE_FAILURE", sentence.toUtf8());
}

QByteArray stageReport(const QString& sentence = BXM_SIGNATURE_FAILURE_REASON.toUpper())
{
    return report("combined_report_stage.xml", sentence);
}

// Takes one member from each record, in list order. Comparing the whole vector then checks the
// count, the order and the values in one expectation.
std::vector<std::string> column(const Records& records, const char* member)
{
    std::vector<std::string> found;
    for (const QSharedPointer<CHIntent>& r : records)
        found.push_back(text(*r, member).toStdString());
    return found;
}

class CombinedReport : public bxmtest::AdapterTest
{
protected:
    // The return code together with the values that readComponentsfromXML hands back through its
    // reference parameters. The -1 is neither of the codes the tests expect, which are 0 and 1.
    struct Read
    {
        int result = -1;
        Records components;
        bool self = false;
        QString selfFile;
        bool nothing = false;
    };

    // A read into a list that held a record before.
    Read read(CZKBXMAdapter& a, bool verifyMode, bool selfBefore = false)
    {
        Read r;
        // A leftover record, so a read that appended to the list without clearing it would show up
        // in the size and in the file names.
        r.components << bxmtest::record({{"filename", "before.zip"}});
        r.self = selfBefore;
        r.selfFile = QStringLiteral("before");
        // Starts at true for a stage read and at false for a verify read. A test that runs both
        // modes thus sees the expected value reached from its opposite at least once, which an
        // untouched parameter could not do.
        r.nothing = !verifyMode;
        r.result = a.readComponentsfromXML(r.components, r.self, r.selfFile, r.nothing, verifyMode);
        return r;
    }

    // Writes into the staging folder, which is the tool folder the adapter searches. A failed
    // write ends only this helper, not the test that called it.
    void place(const QString& name, const QByteArray& content)
    {
        ASSERT_TRUE(writeFile(staging() + QLatin1Char('/') + name, content));
    }
};

TEST_F(CombinedReport, ComponentsReadAlikeOneOrManyAndTakeTheirTypeFromTheInventory)
{
    // True asks for the debranded edition, which looks for reports starting with BXM_; false asks
    // for the one that looks for ZKBXM_. The file placed next has to match.
    CZKBXMAdapter& a = adapter(true);
    place(QStringLiteral("BXM_Combined_Report_20240101.xml"), stageReport());
    const Read many = read(a, false);
    ASSERT_EQ(many.result, 0);
    EXPECT_FALSE(many.nothing);
    EXPECT_EQ(
        column(many.components, "filename"),
        (std::vector<std::string>{"zkc10002.zip", "zkc10003.zip", "krt-9.0.0-1.linux.x86_64.rpm", "zkc10005.zip"}))
        << "an earlier Krt package left the list";
    EXPECT_EQ(column(many.components, "typeofcomponent"),
              (std::vector<std::string>{"Driver", "Firmware", "Software", "Software"}))
        << "the later inventory type wins, a missing one is added, an inventory element without a type changes nothing";
    EXPECT_EQ(column(many.components, "installedversion"), (std::vector<std::string>{"2.3.0", "", "2.3.6", ""}));
    // The flag and the file name belong together: the package is an ordinary entry of the list as
    // well, and is not taken out of it.
    EXPECT_TRUE(many.self);
    EXPECT_EQ(many.selfFile, QStringLiteral("krt-9.0.0-1.linux.x86_64.rpm")) << "the first name holding Krt, any case";

    // Reads the same report again with the flag already raised. The file name is written only when
    // the flag goes up, so the earlier value survives.
    const Read flagged = read(a, false, true);
    EXPECT_EQ(flagged.selfFile, QStringLiteral("before")) << "a raised flag keeps its file";

    CRIZeredSystemInventoryNS inventory;
    // Works on what the last read stored in the adapter, so a read has to come first. Two reads
    // have happened by now and the count below is still 4: a read replaces the earlier records and
    // does not add to them.
    a.getInventoryResults(inventory);
    bool ok = false;
    EXPECT_EQ(inventory.gi(INVENTORY_COMPONENT_COUNT, ok), 4);
    // Drivers count as software here: one Driver and two Software entries make 3, and with the one
    // Firmware entry the total is 4.
    EXPECT_EQ(inventory.gi(INVENTORY_SOFTWARE_COUNT, ok), 3);
    EXPECT_EQ(inventory.gi(INVENTORY_FIRMWARE_COUNT, ok), 1);
    EXPECT_TRUE(inventory.gb(INVENTORY_REBOOT_REQUIRED_AFTER_DEPLOY, ok));
    // Changes to a record made through the list the caller received also reach the inventory,
    // since both hold shared pointers to the same record.
    EXPECT_EQ(inventory.ghl(INVENTORY_COMPONENTS, ok).first()->gs(INVENTORY_TYPE, ok), QStringLiteral("Driver"))
        << "the caller's records are the adapter's";

    CZKBXMAdapter& maker = adapter(false);
    place(QStringLiteral("ZKBXM_Combined_Report_1.xml"), report("combined_report_one.xml"));
    LogCapture log;
    const Read one = read(maker, false);
    ASSERT_EQ(one.result, 0) << "the root's name is not checked";
    EXPECT_EQ(column(one.components, "filename"), std::vector<std::string>{"zkc20101.zip"});
    // This report's inventory section lists no components, as the log line below says, so the type
    // does not come from there.
    EXPECT_EQ(column(one.components, "typeofcomponent"), std::vector<std::string>{"Driver"});
    EXPECT_FALSE(one.self);
    EXPECT_TRUE(log.holds(QStringLiteral("There are no components in inventory report")));
}

TEST_F(CombinedReport, FailedDependenciesKeepTheirReasonsAndSignatureFailuresStandApart)
{
    CZKBXMAdapter& a = adapter(true);
    place(QStringLiteral("BXM_Combined_Report_1.xml"), stageReport());
    // The failed-dependency flag and the inventory results below both draw on this read, so the
    // order of the calls matters.
    ASSERT_EQ(read(a, false).result, 0);
    EXPECT_TRUE(a.getFailedDependencyCompFlag());
    CRIZeredSystemInventoryNS inventory;
    // The failure code does not mean an empty inventory: the members checked below are written all
    // the same, and a caller can still use them.
    EXPECT_EQ(a.getInventoryResults(inventory), RC_COMP_SECURITY_VERIFICATION_FAILED);
    bool ok = false;
    EXPECT_TRUE(inventory.gb(INVENTORY_HAS_FAILED_DEPENDENCIES, ok));
    EXPECT_TRUE(inventory.gb(INVENTORY_HAS_OMITTED_COMPONENTS, ok));
    EXPECT_EQ(inventory.gs(INVENTORY_NODE_STATUS, ok), QStringLiteral("ReadyToDeploy"));
    const Records failed = inventory.ghl(INVENTORY_FAILED_DEPENDENCY_COMPONENTS, ok);
    EXPECT_EQ(column(failed, "ComponentFileName"),
              (std::vector<std::string>{"zkc10006.zip", "zkc10007.zip", "zkc10008.zip"}));
    EXPECT_EQ(column(failed, "ComponentName"),
              (std::vector<std::string>{"Storage tool", "Power meter", "Fan controller"}));
    EXPECT_EQ(column(failed, "VersionInBaseline"), (std::vector<std::string>{"5.0.0", "1.1.0", "3.0.0"}));
    // Several reasons become one text, joined by a comma without a space. A component without a
    // reason keeps its place with an empty text, so the columns stay aligned.
    EXPECT_EQ(column(failed, "ReasonForFailedDependency"),
              (std::vector<std::string>{"Storage library 2.0 or later is required,Kernel module 4 is required", "",
                                        BXM_SIGNATURE_FAILURE_REASON.toUpper().toStdString()}));
    // The signature failure is copied and not moved: zkc10008.zip is in this list and also in the
    // full list of failed dependencies above.
    EXPECT_EQ(column(inventory.ghl(BXM_INVENTORY_VERIFICATION_FAILED_COMPONENTS, ok), "ComponentFileName"),
              std::vector<std::string>{"zkc10008.zip"});

    CZKBXMAdapter& other = adapter(true);
    // Uses the same file name as before, since two matching reports in the folder would make the
    // read fail.
    place(QStringLiteral("BXM_Combined_Report_1.xml"), stageReport(QStringLiteral("Signature checks were skipped.")));
    ASSERT_EQ(read(other, false).result, 0);
    // An inventory of its own, so that the check for a missing member cannot be misled by what an
    // earlier call wrote.
    CRIZeredSystemInventoryNS plain;
    EXPECT_EQ(other.getInventoryResults(plain), RC_SUCCESS) << "another sentence is an ordinary reason";
    EXPECT_FALSE(plain.hasMember(BXM_INVENTORY_VERIFICATION_FAILED_COMPONENTS));

    CZKBXMAdapter& none = adapter(true);
    // This report contains a signature failure too, but its has_failed_dependencies is false. That
    // flag decides whether the section is looked at, so neither the list nor the failure code may
    // appear.
    place(QStringLiteral("BXM_Combined_Report_1.xml"), report("combined_report_one.xml"));
    ASSERT_EQ(read(none, false).result, 0);
    EXPECT_FALSE(none.getFailedDependencyCompFlag());
    CRIZeredSystemInventoryNS without;
    EXPECT_EQ(none.getInventoryResults(without), RC_SUCCESS) << "its signature failure was not read";
    EXPECT_FALSE(without.hasMember(INVENTORY_FAILED_DEPENDENCY_COMPONENTS))
        << "has_failed_dependencies false: the section is not read";
    // The flag itself is still written, as false; only the list is left out.
    EXPECT_FALSE(without.gb(INVENTORY_HAS_FAILED_DEPENDENCIES, ok));
}

TEST_F(CombinedReport, InventoryResultsNeedComponentsAndTheirRebootMember)
{
    struct Case
    {
        const char* name;
        QByteArray needsInstall;
        QStringList members;
        // The -1 means that no count is expected; the check at the end of the loop is then
        // skipped.
        int count;
    };
    // Without components the count 0 is the only member written. If the last component has no
    // reboot_required, nothing is written, even though the first one says Yes. Only when that
    // member is there do all eight members appear.
    const Case cases[] = {
        {"no components", "<needs_install/>", {QStringLiteral("ComponentCount")}, 0},
        {"the last component lacks reboot_required",
         "<needs_install><component><filename>a.zip</filename><reboot_required>Yes</reboot_required></component>"
         "<component><filename>b.zip</filename></component></needs_install>",
         {},
         -1},
        {"both have it",
         "<needs_install><component><filename>a.zip</filename><reboot_required>No</reboot_required></component>"
         "<component><filename>b.zip</filename><reboot_required>No</reboot_required></component></needs_install>",
         {QStringLiteral("HasFailedDependencies"), QStringLiteral("HasOmittedComponents"), QStringLiteral("NodeStatus"),
          QStringLiteral("RebootRequiredAfterDeploy"), QStringLiteral("ComponentCount"),
          QStringLiteral("SoftwareAndDriverComponentCount"), QStringLiteral("FirmwareComponentCount"),
          QStringLiteral("ComponentInventory")},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CZKBXMAdapter& a = adapter(true);
        // The smallest report that resolves: needs_install is found under updatetobeappliedreport
        // and system, and the root may have any name.
        place(QStringLiteral("BXM_Combined_Report_1.xml"),
              "<r><updatetobeappliedreport><system>" + c.needsInstall + "</system></updatetobeappliedreport></r>");
        ASSERT_EQ(read(a, false).result, 0);
        CRIZeredSystemInventoryNS inventory;
        // Success is returned in all three cases, so the code alone does not tell a caller whether
        // the inventory was filled. The member list has to be looked at.
        EXPECT_EQ(a.getInventoryResults(inventory), RC_SUCCESS);
        EXPECT_EQ(inventory.getMemberList(), c.members) << "written in this order";
        bool ok = false;
        if (c.count >= 0) {
            EXPECT_EQ(inventory.gi(INVENTORY_COMPONENT_COUNT, ok), c.count);
        }
    }
}

TEST_F(CombinedReport, TheNeedsInstallSectionDecidesWhetherAnythingIsLeftToInstall)
{
    // One flag is written as true and the other as 1. They stand in the reports whether or not
    // they are expected to be read, so a flag that stays false shows that the read stopped before
    // it.
    const QByteArray failedFlags =
        "<has_failed_dependencies>true</has_failed_dependencies><has_omitted_components>1</has_omitted_components>";
    struct Case
    {
        const char* name;
        QByteArray report;
        bool nothing;
        bool flagsRead;
        const char* log;
    };
    // An empty needs_install section and an empty component list are different outcomes. If the
    // section is missing, blank or cannot be resolved, nothing is left to install and the flags
    // are not read. If the section has content, even a lone attribute or a package that gets
    // filtered out, the read goes on, nothing stays false and the flags are read, although the
    // list is just as empty.
    const Case cases[] = {
        {"no needs_install",
         "<r><updatetobeappliedreport><system>" + failedFlags + "</system></updatetobeappliedreport></r>", true, false,
         "needs to install components is empty in the combined report"},
        {"an empty needs_install",
         "<r><updatetobeappliedreport><system><needs_install>  </needs_install>" + failedFlags
             + "</system></updatetobeappliedreport></r>",
         true, false, "needs to install components is empty in the combined report"},
        {"two system elements do not resolve",
         "<r><updatetobeappliedreport><system><needs_install><component><filename>a.zip</filename></component>"
         "</needs_install></system><system/></updatetobeappliedreport></r>",
         true, false, "needs to install components is empty in the combined report"},
        {"only Krt's earlier package",
         "<r><updatetobeappliedreport><system><needs_install><component><filename>zkc30105.zip</filename>"
         "</component></needs_install>"
             + failedFlags + "</system></updatetobeappliedreport></r>",
         false, true, "There are no needs install components in the combined report"},
        {"a needs_install with an attribute only",
         "<r><updatetobeappliedreport><system><needs_install count=\"0\"/>" + failedFlags
             + "</system></updatetobeappliedreport></r>",
         false, true, "There are no needs install components in the combined report"},
    };
    for (const Case& c : cases) {
        // Both modes have to agree on these reports, in the result as well as in the log.
        for (const bool verifyMode : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (verifyMode ? ", verify" : ", stage"));
            CZKBXMAdapter& a = adapter(true);
            place(QStringLiteral("BXM_Combined_Report_1.xml"), c.report);
            LogCapture log;
            const Read r = read(a, verifyMode);
            // Having nothing to install is no error; callers tell it by the separate flag and not
            // by the return code.
            EXPECT_EQ(r.result, 0);
            EXPECT_TRUE(r.components.isEmpty());
            EXPECT_EQ(r.nothing, c.nothing);
            EXPECT_FALSE(r.self);
            EXPECT_EQ(a.getFailedDependencyCompFlag(), c.flagsRead);
            EXPECT_TRUE(log.holds(QString::fromUtf8(c.log))) << qPrintable(log.records());
        }
    }
}

TEST_F(CombinedReport, OnlyOneReadableReportOfTheEditionIsRead)
{
    // One valid report used for nearly all the cases, so that a failure comes from the file's
    // name, number or kind and not from its content.
    const QByteArray good = report("combined_report_one.xml");
    struct Case
    {
        const char* name;
        bool debranded;
        std::vector<std::pair<const char*, QByteArray>> files; // an empty content makes a folder
        int result;
        const char* log; // TOOL stands for the tool folder
    };
    // clang-format off
    const Case cases[] = {
        {"none", true, {}, 1, "The combined report xml file does not exists in TOOL\n"},
        {"two of them", true, {{"BXM_Combined_Report_1.xml", good}, {"bxm_combined_report_2.XML", good}}, 1,
         "There are multiple reports found, Staging will fail."},
        {"the other edition's", true, {{"ZKBXM_Combined_Report_1.xml", good}}, 1,
         "The combined report xml file does not exists in TOOL\n"},
        {"a folder of that name", false, {{"ZKBXM_Combined_Report_1.xml", QByteArray()}}, 1,
         "The combined report xml file does not exists in TOOL\n"},
        {"no well-formed XML", true, {{"BXM_Combined_Report_1.xml", good.left(good.size() / 2)}}, 1,
         "Error in reading the mapping file TOOL/BXM_Combined_Report_1.xml"},
        {"in other letter case, beside other files", true,
         {{"bxm_combined_report_x.XML", good}, {"BXM_Combined_Report_1.csv", good}, {"stageinputfile.txt", good}}, 0,
         "Reading the report xml file TOOL/bxm_combined_report_x.XML"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The number of matching files is what is tested, so a report left by the case before
        // would turn one into two.
        QDir(staging()).removeRecursively();
        QDir().mkpath(staging());
        for (const auto& [name, content] : c.files) {
            if (content.isEmpty())
                ASSERT_TRUE(QDir().mkpath(staging() + QLatin1Char('/') + QLatin1String(name)));
            else
                place(QLatin1String(name), content);
        }
        CZKBXMAdapter& a = adapter(c.debranded);
        LogCapture log;
        const Read r = read(a, false);
        EXPECT_EQ(r.result, c.result);
        // The helper puts a record into the list before the read. A size of 0 on failure shows
        // that the list is emptied even when no report can be read.
        EXPECT_EQ(r.components.size(), c.result == 0 ? 1 : 0) << "the list is cleared first";
        // The folder is known only at run time, so its path is put in place of TOOL before the
        // comparison.
        EXPECT_TRUE(log.holds(QString::fromUtf8(c.log).replace(QStringLiteral("TOOL"), staging())))
            << qPrintable(log.records());
    }
}

} // namespace
