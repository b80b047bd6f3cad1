// The queued-mode status command against vsksim: the status block, then the
// inventory of the update task queue and the component repository, as a
// table of queues; what a failed collection read leaves; and the factory's
// STATUS row, which builds the command exactly in the queued mode.
#include "report_sim_fixture.h"

#include "cardunestatuscommandexecutor.h"
#include "cstatuscommandexecutor.h"
#include "ccommand.h"
#include "ccommandexecutorfactory.h"
#include "logcapture.h"
#include "qtprint.h"

using namespace report_sim;

namespace {

// One component block as printed: the file name, then the other values in
// the printed order (name, reboot, version, state, criticality, updaters).
struct Block
{
    // The table rows fill these fields by position, and as all are strings, a changed order would
    // still compile but put values under the wrong labels.
    std::string file;
    std::string name;
    std::string reboot;
    std::string version;
    std::string state;
    std::string criticality;
    // Several updaters are joined by a comma without a space: ["Bmc", "Uefi"] is printed as
    // "Bmc,Uefi".
    std::string updaters;
};

// The three updater counts need not add up to the entries. One entry for both Bmc and Uefi gives
// entries 1, krt 0, uefi 1, vsk 1.
struct Counts
{
    int entries;
    int krt;
    int uefi;
    int vsk;
    // It is "yes" as soon as one listed component needs a reboot. A component that only a Wait
    // entry names has no say, even if the repository marks it AfterReboot.
    std::string reboot;
};

// The line break is already part of the result, so lines can be joined with a plain +.
std::string line(const std::string& label, const std::string& value)
{
    return reportLine(QString::fromStdString(label), QString::fromStdString(value));
}

// Builds the whole inventory text for an exact comparison, so blank lines, labels and their order
// all matter. With no blocks the text ends after the reboot line.
std::string queuedInventory(const Counts& c, const std::vector<Block>& blocks)
{
    std::string text = "\n--------------------\n[ INVENTORY REPORT ]\n--------------------\n\n";
    text += line("ComponentCountInVskTaskQueue", std::to_string(c.entries))
            + line("KRTUpdateableComponents", std::to_string(c.krt))
            + line("UEFIUpdateableComponents", std::to_string(c.uefi))
            + line("VskUpdateableComponents", std::to_string(c.vsk)) + line("RebootRequiredAfterDeploy", c.reboot);
    int number = 0;
    for (const Block& b : blocks) {
        text += "\nComponent " + std::to_string(++number) + ")\n\n";
        text += line("ComponentFileName", b.file) + line("ComponentName", b.name) + line("RebootRequired", b.reboot)
                + line("VersionInVskTaskQueue", b.version) + line("State", b.state) + line("Criticality", b.criticality)
                + line("UpdatableBy", b.updaters);
    }
    return text;
}

// This is only the fixed start of the record. The log adds ": " and the file name, so the tests
// count records by this text and then look for the full one per file.
const char* kMissing = "The component mentioned in the update queue is not present in the component repository";

class QueuedStatusSim : public ReportSim
{
protected:
    // The command's output on a fresh cache after the update-mode decision
    // (then BEFORE runs); its result must be 0.
    std::string status(CRISAdapter& adapter, bool service = false, bool quiet = false,
                       const std::function<void()>& before = {})
    {
        // A new interface for each run keeps pages cached by an earlier run from hiding what the
        // test has seeded since.
        CRISInterface ris(adapter, false);
        ris.checkUpdateMode();
        // The hook runs after the mode decision, so a failure armed in it meets the command's own
        // reads and not those that settle the mode.
        if (before)
            before();
        CArduneStatusCommandExecutor command(service, quiet, ris, false, false, adapter);
        EXPECT_TRUE(command.isCommandAllowed());
        // Capture starts only here, so the text holds what execute prints and nothing from the
        // setup.
        testing::internal::CaptureStdout();
        const int result = command.execute();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(result, 0) << out;
        return out;
    }
    // The staging layout with queued updates on; the request is Idle, so
    // that outside the queued mode too nothing but the command's own
    // inventory follows the status block.
    void seedQueuedLayout()
    {
        // The layout goes in first because it may write the settings page as well; the patch after
        // it then has the last word on the mode and the request status.
        seedLayout("staging.json");
        patchDocument(kSettings, R"({"EnableVskQueuedUpdates": true, "RequestStatus": "Idle"})");
    }
    void seedRepository(const std::vector<std::string>& components)
    {
        seedCollection(kRepository, "Component Repository", components);
    }
};

} // namespace

// Each row replaces the queue and the repository in the same simulator, runs the command and
// compares the inventory as a whole, then the error records.
TEST_F(QueuedStatusSim, CountsAndBlocksFollowTheQueueAndTheRepository)
{
    struct Row
    {
        const char* name;
        std::vector<std::string> queue;
        std::vector<std::string> repository;
        Counts counts;
        std::vector<Block> blocks;
        std::vector<std::string> missing; // file names of the error records
        // One value is passed for both flags. The row that sets it expects the same full inventory
        // as the others.
        bool serviceAndQuiet;
    };
    // Queue entries supply name, state and updaters; the repository supplies version, criticality
    // and reboot, matched by file name. Where d.zip is queued twice, the counts take both entries
    // (2 in all, 1 krt, 1 uefi), but both blocks show the later one: Second, Complete, Uefi. The
    // updater "runtimeagent" is listed and adds to the entries but not to krt, while "applyupdate"
    // is accepted in any case. AfterReboot and OnReset both give "yes", and Immediately gives "no"
    // in either spelling.
    const std::vector<Row> rows = {
        {"wait and reset entries are neither counted nor listed",
         {R"({"Command": "Wait", "WaitTimeSeconds": 30, "UpdatableBy": ["RuntimeAgent"], "Filename": "w.zip"})",
          R"({"Command": "ResetServer", "UpdatableBy": ["RuntimeAgent"]})"},
         {R"({"Filename": "w.zip", "Activates": "AfterReboot"})"},
         {0, 0, 0, 0, "no"},
         {},
         {},
         false},
        {"one updater text counts, in its own letter case only; the command in any case",
         {R"({"Command": "ApplyUpdate", "UpdatableBy": "RuntimeAgent", "Filename": "a.zip", "Name": "A", "State": "Pending"})",
          R"({"Command": "applyupdate", "UpdatableBy": ["runtimeagent"], "Filename": "b.zip", "Name": "B", "State": "Pending"})"},
         {R"({"Filename": "a.zip", "Version": "1.0", "Criticality": "Optional", "Activates": "immediately"})",
          R"({"Filename": "b.zip", "Version": "2.0", "Criticality": "Critical", "Activates": "Immediately"})"},
         {2, 1, 0, 0, "no"},
         {{"a.zip", "A", "no", "1.0", "Pending", "Optional", "RuntimeAgent"},
          {"b.zip", "B", "no", "2.0", "Pending", "Critical", "runtimeagent"}},
         {},
         false},
        {"an entry for the processor and the firmware counts for both, printed whatever the flags",
         {R"({"Command": "ApplyUpdate", "UpdatableBy": ["Bmc", "Uefi"], "Filename": "rom.bin", "Name": "ROM", "State": "Pending"})"},
         {R"({"Filename": "rom.bin", "Version": "1.52", "Criticality": "Recommended", "Activates": "OnReset"})"},
         {1, 0, 1, 1, "yes"},
         {{"rom.bin", "ROM", "yes", "1.52", "Pending", "Recommended", "Bmc,Uefi"}},
         {},
         true},
        {"a repeated file name prints two blocks of the later entry",
         {R"({"Command": "ApplyUpdate", "UpdatableBy": ["RuntimeAgent"], "Filename": "d.zip", "Name": "First", "State": "Pending"})",
          R"({"Command": "ApplyUpdate", "UpdatableBy": ["Uefi"], "Filename": "d.zip", "Name": "Second", "State": "Complete"})"},
         {R"({"Filename": "d.zip", "Version": "4", "Criticality": "Optional", "Activates": "Immediately"})"},
         {2, 1, 1, 0, "no"},
         {{"d.zip", "Second", "no", "4", "Complete", "Optional", "Uefi"},
          {"d.zip", "Second", "no", "4", "Complete", "Optional", "Uefi"}},
         {},
         false},
        {"a component missing from the repository prints empty values and one error record",
         {R"({"Command": "ApplyUpdate", "UpdatableBy": ["RuntimeAgent"], "Filename": "gone.zip", "Name": "Gone", "State": "Pending"})",
          R"({"Command": "ApplyUpdate", "UpdatableBy": ["RuntimeAgent"], "Filename": "nic.zip", "Name": "NIC", "State": "Pending"})"},
         {R"({"Filename": "other.zip", "Version": "9", "Activates": "AfterReboot"})",
          R"({"Filename": "nic.zip", "Version": "7.1", "Criticality": "Recommended", "Activates": "AfterReboot"})"},
         {2, 2, 0, 0, "yes"},
         {{"gone.zip", "Gone", "", "", "Pending", "", "RuntimeAgent"},
          {"nic.zip", "NIC", "yes", "7.1", "Pending", "Recommended", "RuntimeAgent"}},
         {"gone.zip"},
         false},
    };

    auto a = registered();
    seedQueuedLayout();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        seedQueue(row.queue);
        seedRepository(row.repository);
        // Created inside the loop so that the count below covers this row's records alone.
        LogCapture log;
        const std::string out = status(*a, row.serviceAndQuiet, row.serviceAndQuiet);
        EXPECT_EQ(inventoryPart(out), queuedInventory(row.counts, row.blocks)) << out;
        // The count rules out records for components that were found; the loop after it then ties
        // each expected record to its file.
        EXPECT_EQ(log.count(QString::fromLatin1(kMissing)), static_cast<int>(row.missing.size()))
            << log.records().toStdString();
        for (const std::string& file : row.missing)
            EXPECT_TRUE(log.has("ERROR", QString::fromLatin1(kMissing) + ": " + QString::fromStdString(file)));
    }
}

TEST_F(QueuedStatusSim, ACollectionThatCannotBeReadPrintsAsEmptyAndTheCommandStillSucceeds)
{
    auto a = registered();
    seedQueuedLayout();
    seedQueue(
        {R"({"Command": "ApplyUpdate", "UpdatableBy": ["RuntimeAgent"], "Filename": "nic.zip", "Name": "NIC", "State": "Pending"})"});
    seedRepository(
        {R"({"Filename": "nic.zip", "Version": "7.1", "Criticality": "Recommended", "Activates": "AfterReboot"})"});

    // With the queue unread, the command prints zero counts, "no" for the reboot and no blocks,
    // although nic.zip is queued. The helper still demands a result of 0.
    std::string out = status(*a, false, false, [&] { failNext("GET", kQueueExpanded, 500); });
    EXPECT_EQ(inventoryPart(out), queuedInventory({0, 0, 0, 0, "no"}, {})) << out;

    // Placed after the first run, so only records of the failed repository read are counted.
    LogCapture log;
    // The queue is readable this time, so nic.zip is counted and listed, but the values from the
    // repository stay empty. The summary says "no" for the reboot even though the seeded component
    // has AfterReboot.
    out = status(*a, false, false, [&] { failNext("GET", kRepository + "?$expand=.", 503); });
    EXPECT_EQ(inventoryPart(out),
              queuedInventory({1, 1, 0, 0, "no"}, {{"nic.zip", "NIC", "", "", "Pending", "", "RuntimeAgent"}}))
        << out;
    EXPECT_EQ(log.count(QString::fromLatin1(kMissing)), 0) << "an unread repository says nothing of its components";
}

// Asks the factory for the same command twice on one adapter, before and after the settings page
// turns queued updates on, and tells the results apart by their class.
TEST_F(QueuedStatusSim, TheStatusRowBuildsTheCommandExactlyInTheQueuedMode)
{
    auto a = registered();
    seedLayout("staging.json");
    CCommandExecutorFactory::Parameters parameters;
    {
        CRISInterface ris(*a, false);
        ris.checkUpdateMode();
        ASSERT_FALSE(ris.isArduneMode());
        CCommandExecutorFactory::Options options;
        // The option by itself must not select the queued command: the interface isn't in that
        // mode, so the ordinary status executor is expected.
        options.queuedMode = true;
        CCommandExecutorFactory factory(*a, ris, options);
        CCommandExecutorFactory::Executor executor;
        EXPECT_TRUE(factory.create(CCommand::CMD_STATUS, parameters, executor));
        EXPECT_NE(dynamic_cast<CStatusCommandExecutor*>(executor.data()), nullptr);
    }

    // The mode is decided by checkUpdateMode, so the change needs the new interface below; the one
    // from the block above is already gone.
    patchDocument(kSettings, R"({"EnableVskQueuedUpdates": true})");
    seedQueue(
        {R"({"Command": "ApplyUpdate", "State": "Pending", "UpdatableBy": ["RuntimeAgent"], "Filename": "nic.zip"})"});
    CRISInterface ris(*a, false);
    ris.checkUpdateMode();
    ASSERT_TRUE(ris.isArduneMode());
    // No options are given here, which shows that the interface's mode alone picks the queued
    // command.
    CCommandExecutorFactory factory(*a, ris);
    CCommandExecutorFactory::Executor executor;
    EXPECT_TRUE(factory.create(CCommand::CMD_STATUS, parameters, executor));
    // Must stop the test on failure, since the executor is dereferenced below.
    ASSERT_TRUE(executor);
    EXPECT_NE(dynamic_cast<CArduneStatusCommandExecutor*>(executor.data()), nullptr);
    testing::internal::CaptureStdout();
    EXPECT_EQ(executor->execute(), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    // The compared line includes its line break, so a count of 10 would not pass for 1.
    EXPECT_TRUE(hasLine(out, line("ComponentCountInVskTaskQueue", "1"))) << out;
}
