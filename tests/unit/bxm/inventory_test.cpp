// The component lists: report records to inventory entries, deploy results
// merged into the staged entries or building them anew, the activation
// update, the package presence test and the removal of Krt's own packages.
#include "adapter_fixture.h"

#include "bxmconstants.h"
#include "constants.h"
#include "crizeredsysteminventoryns.h"
#include "global.h"
#include "logcapture.h"
#include "privatetmp.h"
#include "qtprint.h"

#include <string>
#include <vector>

namespace {

using bxmtest::record;
using bxmtest::Records;
using bxmtest::text;
using bxmtest::writeFile;

// The pointer only gives the registration call a place at namespace scope; googletest owns the
// environment and deletes it.
[[maybe_unused]] const auto* const kPrivateTmp =
    ::testing::AddGlobalTestEnvironment(new krt::test::PrivateTmpEnvironment);

// Builds inventories in memory and compares them by column, that is, one member read across all
// entries in list order. A lost, added or moved entry therefore fails any column comparison.
class ComponentLists : public bxmtest::AdapterTest
{
protected:
    // The ok flag is dropped, so a missing list cannot be told from an empty one here; the test
    // that needs the difference asks hasMember itself.
    static Records entries(CHIntent& inventory)
    {
        bool ok = false;
        return inventory.ghl(INVENTORY_COMPONENTS, ok);
    }

    // Inventory entries of file names and deployment results.
    static CRIZeredSystemInventoryNS inventoryOf(const std::vector<std::pair<const char*, const char*>>& entries)
    {
        CRIZeredSystemInventoryNS inventory;
        Records list;
        for (const auto& [file, result] : entries) {
            list << record({{"ComponentFileName", file},
                            {"ComponentName", "display"},
                            {"ComponentType", "Driver"},
                            {"InstalledVersion", "1.0"}});
            // A null result leaves the member out altogether, which stands for a component that
            // has not been deployed yet.
            if (result)
                list.last()->amm(INVENTORY_DEPLOYMENT_RESULT, QString::fromUtf8(result));
        }
        inventory.amm(INVENTORY_COMPONENTS, list, false);
        return inventory;
    }

    // An entry without the member contributes an empty string, as d.zip does in the activation
    // test.
    static std::vector<std::string> column(CHIntent& inventory, const char* member)
    {
        std::vector<std::string> found;
        for (const QSharedPointer<CHIntent>& entry : entries(inventory))
            found.push_back(text(*entry, member).toStdString());
        return found;
    }
};

// Runs in two parts: the rows check counts, reboot flag and return value, and a single full record
// afterwards checks how report members are mapped to entry members.
TEST_F(ComponentLists, ReportRecordsBecomeEntriesCountedByTypeInAnyCase)
{
    struct Case
    {
        const char* name;
        Records records;
        bool rebootBefore;
        // Both "driver" and "software" count here: the first row has one of each beside a firmware
        // and an unknown type, hence 2 and 1.
        int software;
        int firmware;
        bool reboot;
        // The expected return value. It is false where the last record has no reboot_required,
        // although the earlier record has raised the flag and the firmware is still counted; an
        // empty list gives true.
        bool found;
    };
    // clang-format off
    const Case cases[] = {
        {"types in other letter case; another type counts nowhere",
         {record({{"typeofcomponent", "dRiVeR"}, {"reboot_required", "No"}}),
          record({{"typeofcomponent", "FIRMWARE"}, {"reboot_required", "No"}}),
          record({{"typeofcomponent", "Other"}, {"reboot_required", "No"}}),
          record({{"typeofcomponent", "software"}, {"reboot_required", "No"}})},
         false, 2, 1, false, true},
        {"\"required\" in lower case raises the flag",
         {record({{"typeofcomponent", "Software"}, {"reboot_required", "required"}}),
          record({{"reboot_required", "No"}})},
         false, 1, 0, true, true},
        {"\"YES\" raises it too", {record({{"reboot_required", "YES"}})}, false, 0, 0, true, true},
        {"no other word does",
         {record({{"reboot_required", "no"}}), record({{"reboot_required", "Yes please"}}),
          record({{"reboot_required", ""}})},
         false, 0, 0, false, true},
        {"the flag is never cleared", {record({{"reboot_required", "No"}})}, true, 0, 0, true, true},
        {"the last record lacks reboot_required",
         {record({{"reboot_required", "Yes"}}), record({{"typeofcomponent", "Firmware"}})}, false, 0, 1, true, false},
        {"no records", {}, false, 0, 0, false, true},
    };
    // clang-format on
    CZKBXMAdapter& a = adapter(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One entry stands in the list beforehand, so the size check below can tell appending from
        // replacing.
        Records made{record({{"ComponentFileName", "kept.zip"}})};
        // Starting from 7 shows that the counts are set and not added to: even the row without
        // records expects 0.
        int software = 7;
        int firmware = 7;
        // Goes in and comes out through the same variable; a record saying "No" must leave a true
        // value true.
        bool reboot = c.rebootBefore;
        EXPECT_EQ(a.modifyListToInventoryRISFormat(c.records, made, software, firmware, reboot), c.found);
        EXPECT_EQ(software, c.software);
        EXPECT_EQ(firmware, c.firmware);
        EXPECT_EQ(reboot, c.reboot);
        EXPECT_EQ(made.size(), c.records.size() + 1) << "appended";
    }

    Records made;
    int software = 0;
    int firmware = 0;
    bool reboot = false;
    a.modifyListToInventoryRISFormat({record({{"filename", "zkc10002.zip"},
                                              {"name", "Network driver"},
                                              {"typeofcomponent", "Driver"},
                                              {"version", "2.4.0"},
                                              {"installedversion", ""},
                                              {"reboot_required", "Required"}})},
                                     made, software, firmware, reboot);
    ASSERT_EQ(made.size(), 1);
    // Comparing the whole JSON text fixes the names, order and number of the members. The empty
    // installed version turns into "NotInstalled", while the reboot word is taken over as it
    // stands.
    EXPECT_EQ(made[0]->toJsonFromHIntent(),
              QStringLiteral(R"({"ComponentFileName":"zkc10002.zip","ComponentName":"Network driver",)"
                             R"("ComponentType":"Driver","VersionInBaseline":"2.4.0",)"
                             R"("InstalledVersion":"NotInstalled","RebootRequired":"Required"})"));
}

// Uses the same results three times: merged into staged entries, offered to an inventory without a
// list, and turned into a new list.
TEST_F(ComponentLists, DeployResultsMergeIntoTheStagedEntriesOrReplaceThem)
{
    CZKBXMAdapter& a = adapter(true);
    // Chosen for the edge cases: a.zip needs a reboot and has an empty previous version, x.zip
    // matches no staged entry, and b.zip comes twice, first failed without a version and then
    // successful.
    Records results{
        record({{"ComponentName", "a.zip"},
                {"InstalledVersion", "2.0"},
                {"PreviousVersion", ""},
                {"ComponentReturnCode", "SuccessRebootRequired"},
                {"ResultCode", "1"}}),
        record({{"ComponentName", "x.zip"}, {"InstalledVersion", "9.0"}, {"ComponentReturnCode", "Success"}}),
        record({{"ComponentName", "b.zip"}, {"ComponentReturnCode", "Failed"}}),
        record({{"ComponentName", "b.zip"},
                {"InstalledVersion", "3.0"},
                {"PreviousVersion", "2.9"},
                {"ComponentReturnCode", "Success"},
                {"ResultCode", "0"}}),
    };

    CRIZeredSystemInventoryNS staged = inventoryOf({{"a.zip", nullptr}, {"b.zip", nullptr}, {"c.zip", nullptr}});
    staged.amm(INVENTORY_SOFTWARE_COUNT, 3);
    // False is the good outcome here; the inventory without a list further down returns true.
    EXPECT_FALSE(a.updateExistingComponentDetailsList(results, staged));
    EXPECT_EQ(column(staged, "ComponentFileName"), (std::vector<std::string>{"a.zip", "b.zip", "c.zip"}))
        << "a result without an entry adds none";
    EXPECT_EQ(column(staged, "DeploymentResult"),
              (std::vector<std::string>{"SuccessRebootRequired", "Success", "ComponentNotSelectedForDeploy"}))
        << "the later of two results wins";
    // c.zip has no result, so it keeps the version 1.0 it was staged with, though its deployment
    // result is filled in.
    EXPECT_EQ(column(staged, "InstalledVersion"), (std::vector<std::string>{"2.0", "3.0", "1.0"}));
    // An empty previous version in a result becomes "NotInstalled", whereas c.zip, which no result
    // touches, has no such member and reads as empty.
    EXPECT_EQ(column(staged, "PreviousInstalledVersion"), (std::vector<std::string>{"NotInstalled", "2.9", ""}));
    EXPECT_EQ(column(staged, "ComponentType"), (std::vector<std::string>{"Driver", "Driver", "Driver"}));
    bool ok = false;
    // The count set before the merge must survive it, since merging neither adds nor removes
    // entries.
    EXPECT_EQ(staged.gi(INVENTORY_SOFTWARE_COUNT, ok), 3);

    CRIZeredSystemInventoryNS empty;
    {
        LogCapture log;
        EXPECT_TRUE(a.updateExistingComponentDetailsList(results, empty));
        EXPECT_TRUE(log.has("ERROR", QStringLiteral("Failed to read ComponentInventory from systeminventory")))
            << qPrintable(log.records());
    }
    EXPECT_FALSE(empty.hasMember(INVENTORY_COMPONENTS)) << "nothing written";

    // Holds an entry that no result mentions; it must be gone afterwards, because this call
    // replaces the list instead of merging into it.
    CRIZeredSystemInventoryNS anew = inventoryOf({{"old.zip", "Success"}});
    results[1]->removeMember(QStringLiteral("ResultCode"));
    a.updateComponentDetailsListFromInstallDetails(results, anew);
    // Here each result makes an entry of its own, in the order of the results, so b.zip stands
    // twice and x.zip, left out by the merge, appears.
    EXPECT_EQ(column(anew, "ComponentFileName"), (std::vector<std::string>{"a.zip", "x.zip", "b.zip", "b.zip"}));
    EXPECT_EQ(column(anew, "RebootRequired"), (std::vector<std::string>{"Yes", "No", "No", "No"}))
        << "only ResultCode 1 is a reboot; a missing one is none";
    // The results carry neither a type nor a baseline version, and with no staged entry to take
    // them from both columns stay empty.
    EXPECT_EQ(column(anew, "ComponentType"), (std::vector<std::string>{"", "", "", ""}));
    EXPECT_EQ(column(anew, "VersionInBaseline"), (std::vector<std::string>{"", "", "", ""}));
    EXPECT_EQ(column(anew, "InstalledVersion"), (std::vector<std::string>{"2.0", "9.0", "NotInstalled", "3.0"}));
    EXPECT_EQ(column(anew, "PreviousInstalledVersion"),
              (std::vector<std::string>{"NotInstalled", "NotInstalled", "NotInstalled", "2.9"}));
    EXPECT_EQ(column(anew, "DeploymentResult"),
              (std::vector<std::string>{"SuccessRebootRequired", "Success", "Failed", "Success"}));
}

// Runs the update on entries in several states, with a verify report in the staging folder that
// still lists a.zip. Only the online row without markAll lets that report hold an entry back.
TEST_F(ComponentLists, ActivationTurnsRebootPendingEntriesIntoSuccessUnlessVerifyStillListsThem)
{
    // A verify report that still lists a.zip beside a storage-driver package.
    const QByteArray verifyReport = "<r><updatetobeappliedreport><system><needs_install>"
                                    "<component><filename>a.zip</filename></component>"
                                    "<component><filename>"
                                    + BXM_STORAGE_DRIVER_PACKAGES.first().toUtf8()
                                    + "</filename></component>"
                                      "</needs_install></system></updatetobeappliedreport></r>";
    // Two entries count as pending: the code word and the sentence, the latter in mixed letter
    // case. A failed entry and one without a result must come out unchanged in every row.
    const std::vector<std::pair<const char*, const char*>> pending = {
        {"a.zip", "SuccessRebootRequired"},
        {"b.zip", "success, REBOOT required to activate new version"},
        {"c.zip", "Failed"},
        {"d.zip", nullptr}};
    struct Case
    {
        const char* name;
        bool offline;
        bool markAll;
        std::vector<std::pair<const char*, const char*>> entries;
        std::vector<std::string> results;
        // The expected return value: 1 when there are no entries, and also when markAll finds
        // nothing pending; the online row with nothing pending returns 0.
        int result;
    };
    const Case cases[] = {
        {"online: what verify still lists stays pending",
         false,
         false,
         pending,
         {"SuccessRebootRequired", "Success", "Failed", ""},
         0},
        {"markAll: every pending entry", false, true, pending, {"Success", "Success", "Failed", ""}, 0},
        {"offline: every pending entry", true, false, pending, {"Success", "Success", "Failed", ""}, 0},
        {"markAll with nothing pending",
         false,
         true,
         {{"c.zip", "Failed"}, {"e.zip", "Success"}},
         {"Failed", "Success"},
         1},
        {"online with nothing pending", false, false, {{"c.zip", "Failed"}}, {"Failed"}, 0},
        {"no entries", false, false, {}, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Offline mode is fixed when the adapter is built, so each row needs a new one. The
        // staging folder stays the same, and the report is written again under the same name.
        CZKBXMAdapter& a = adapter(true, false, c.offline);
        ASSERT_TRUE(writeFile(staging() + QStringLiteral("/BXM_Combined_Report_1.xml"), verifyReport));
        Records components;
        bool self = false;
        QString selfFile;
        // Starts as true, so the false expected below has to come from the call.
        bool nothing = true;
        ASSERT_EQ(a.readComponentsfromXML(components, self, selfFile, nothing, true), 0);
        EXPECT_FALSE(nothing) << "two records: the storage-driver test leaves the flag alone";

        CRIZeredSystemInventoryNS inventory = inventoryOf(c.entries);
        inventory.amm(INVENTORY_NODE_STATUS, QStringLiteral("SuccessRebootRequired"));
        LogCapture log;
        EXPECT_EQ(a.updateActivationResults(inventory, c.markAll), c.result);
        EXPECT_EQ(column(inventory, "DeploymentResult"), c.results);
        EXPECT_EQ(column(inventory, "ComponentFileName").size(), c.entries.size());
        bool ok = false;
        // The node status ends as Success in every row, even where a.zip stays pending or the call
        // returns 1.
        EXPECT_EQ(inventory.gs(INVENTORY_NODE_STATUS, ok), QStringLiteral("Success"));
        // Only the empty list is reported as an error; markAll with nothing pending returns 1
        // without this message.
        EXPECT_EQ(log.has("ERROR", QStringLiteral("Failed to read ComponentInventory from systeminventory")),
                  c.entries.empty());
    }
}

// The flag goes up for exactly one component whose file name equals a listed one, letter case
// included; a second component, even another storage-driver package, keeps it down.
TEST_F(ComponentLists, StorageDriverPackagesCountOnlyWhenTheyStandAlone)
{
    struct Case
    {
        const char* name;
        QStringList files;
        bool nothingToInstall;
    };
    // The rows need at least two names in the product's list: mid(0, 2) of a shorter one would
    // repeat the single-package case and contradict the expected false.
    const Case cases[] = {
        {"one storage-driver package", {BXM_STORAGE_DRIVER_PACKAGES.last()}, true},
        {"another single package", {QStringLiteral("a.zip")}, false},
        {"the name in other letter case", {BXM_STORAGE_DRIVER_PACKAGES.first().toUpper()}, false},
        {"two storage-driver packages", BXM_STORAGE_DRIVER_PACKAGES.mid(0, 2), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CZKBXMAdapter& a = adapter(false);
        QByteArray report = "<r><updatetobeappliedreport><system><needs_install>";
        for (const QString& file : c.files)
            report += "<component><filename>" + file.toUtf8() + "</filename></component>";
        report += "</needs_install></system></updatetobeappliedreport></r>";
        // The report's name goes with the edition: ZKBXM_ for this adapter, BXM_ for the debranded
        // one in the activation test. Using one name for all rows replaces the previous report, so
        // only one lies in the folder.
        ASSERT_TRUE(writeFile(staging() + QStringLiteral("/ZKBXM_Combined_Report_1.xml"), report));
        Records components;
        bool self = false;
        QString selfFile;
        bool nothing = false;
        ASSERT_EQ(a.readComponentsfromXML(components, self, selfFile, nothing, true), 0);
        EXPECT_EQ(nothing, c.nothingToInstall);
        // The component is listed even when the flag says there is nothing to install, so a caller
        // cannot go by the list's size alone.
        EXPECT_EQ(components.size(), c.files.size());
    }
}

TEST_F(ComponentLists, EveryListedPackageMustLieInTheToolFolderUnlessSkipped)
{
    CZKBXMAdapter& a = adapter(true);
    // The stored name is upper case and the entry's lower case, so finding it proves that case is
    // ignored. The content does not matter for the test, only that the files exist.
    ASSERT_TRUE(writeFile(staging() + QStringLiteral("/ZKC10002.ZIP"), "x"));
    ASSERT_TRUE(writeFile(staging() + QStringLiteral("/zkc10003.zip"), "x"));
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, const char*>> entries;
        // Names whose absence is accepted. ABSENT.ZIP must cover the entry absent.zip, so this
        // comparison ignores case too.
        QStringList skip;
        // The return value, where true means that something is missing. An inventory without
        // entries also counts as missing.
        bool missing;
        const char* log;
    };
    const Case cases[] = {
        {"present in other letter case, a skipped one absent",
         {{"zkc10002.zip", nullptr}, {"absent.zip", nullptr}, {"zkc10003.zip", nullptr}},
         {QStringLiteral("ABSENT.ZIP")},
         false,
         "all the components are present in staging directory\n"},
        {"one absent",
         {{"zkc10002.zip", nullptr}, {"absent.zip", nullptr}},
         {},
         true,
         "one or more components are missing in staging directory\n"},
        {"no entries", {}, {}, true, "Failed to read ComponentInventory from systeminventory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRIZeredSystemInventoryNS inventory = inventoryOf(c.entries);
        QStringList skip = c.skip;
        LogCapture log;
        EXPECT_EQ(a.compareComponents(inventory, skip), c.missing);
        EXPECT_TRUE(log.holds(QString::fromUtf8(c.log))) << qPrintable(log.records());
    }
}

TEST_F(ComponentLists, KrtsOwnPackagesLeaveTheListAndTheCurrentOneEndsTheScan)
{
    struct Case
    {
        const char* name;
        Records records;
        // The file names that remain, in their order, after the list has been changed in place.
        std::vector<std::string> left;
    };
    // The neighbours in the first row catch a scan that steps past the entry following a removed
    // one. The rpm row shows that file names are matched by release: 2.2.0 and 2.1.0 go while
    // 2.3.0 stays. In the third row zkc30101.zip survives only because the scan has ended before
    // it; the first and fourth rows remove the same file.
    const Case cases[] = {
        {"two listed packages side by side, any case",
         {record({{"filename", "zkc30101.zip"}}), record({{"filename", "ZKC30110.ZIP"}}),
          record({{"filename", "a.zip"}})},
         {"a.zip"}},
        {"rpm packages of earlier releases",
         {record({{"filename", "zkkrt-1.8.0-2.linux.x86_64.rpm"}}),
          record({{"filename", "KRT-2.2.0-5.LINUX.X86_64.RPM"}}),
          record({{"filename", "krt-2.1.0-1.linux.x86_64.rpm"}}),
          record({{"filename", "krt-2.3.0-1.linux.x86_64.rpm"}}),
          record({{"filename", "zkkrt-1.9.0-1.linux.x86_64.rpm"}}),
          record({{"filename", "xkrt-2.0.0-1.linux.x86_64.rpm"}})},
         {"krt-2.3.0-1.linux.x86_64.rpm", "zkkrt-1.9.0-1.linux.x86_64.rpm", "xkrt-2.0.0-1.linux.x86_64.rpm"}},
        {"Krt's own version at its own build goes and ends the scan",
         {record({{"filename", "a.zip"}}),
          record(
              {{"filename", "krt-2.3.6-17.linux.x86_64.rpm"}, {"name", "KRT for the host"}, {"version", "2.3.6-17"}}),
          record({{"filename", "zkc30101.zip"}})},
         {"a.zip", "zkc30101.zip"}},
        {"a newer build of it stays and the scan goes on",
         {record({{"filename", "krt-2.3.6-18.linux.x86_64.rpm"}, {"name", "krt"}, {"version", "2.3.6"}}),
          record({{"filename", "zkc30101.zip"}})},
         {"krt-2.3.6-18.linux.x86_64.rpm"}},
        {"another version of Krt stays",
         {record({{"filename", "krt-2.4.0-1.linux.x86_64.rpm"}, {"name", "Krt"}, {"version", "2.4.0"}}),
          record({{"filename", "zkc30102.zip"}})},
         {"krt-2.4.0-1.linux.x86_64.rpm"}},
        {"no records", {}, {}},
    };
    CZKBXMAdapter& a = adapter(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flag is global, so it is reset before each row and again after the last; no row or
        // later test then starts from what an earlier one left.
        CGlobal::resetKRTRewriteFlag();
        // The rows are const and the call removes from the list it is given, so it works on a
        // copy.
        Records records = c.records;
        a.removeKRTComponents(records);
        std::vector<std::string> left;
        for (const QSharedPointer<CHIntent>& r : records)
            left.push_back(text(*r, "filename").toStdString());
        EXPECT_EQ(left, c.left);
    }
    CGlobal::resetKRTRewriteFlag();
}

} // namespace
