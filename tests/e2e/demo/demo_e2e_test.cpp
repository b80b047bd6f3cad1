// scripts/demo against the built tree: the update service works through the
// demo queue with one reboot, and settles a run that was killed during an
// installation; "scripts/demo baseline" takes the baseline road to its end.
#include "devhost_run.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Returns the text from the first "from", which is included, up to the next "to", which is not. A
// missing "from" gives an empty text, and the searches in it then fail; a missing "to" gives the
// rest, as for the last section of a run.
std::string between(const std::string& text, const std::string& from, const std::string& to)
{
    const size_t begin = text.find(from);
    if (begin == std::string::npos)
        return std::string();
    // The search starts behind "from", so that a heading does not end its own section when "to" is
    // a general pattern such as the "== " used below.
    const size_t end = text.find(to, begin + from.size());
    return text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// Takes both parts from a single demo run and compares the printed tables letter by letter, column
// spacing included. A change of the report's layout therefore has to be repeated here.
TEST(DemoMustShow, TheServiceWorksThroughTheQueueWithOneRebootAndSettlesAnInterruptedRun)
{
    // With --no-build the script uses the tree named by BUILD_DIR, which is the one this test was
    // built in.
    const e2e::Outcome run =
        e2e::run({KRT_SOURCE_DIR "/scripts/demo", "--no-build"}, {std::string("BUILD_DIR=") + KRT_BINARY_DIR});
    ASSERT_EQ(run.status, 0) << run.output;
    // The two parts are cut apart because both print a task queue and a reboot count: 1 here, 0 in
    // the interrupted run. Searching the whole output could not tell which part a line came from.
    const std::string road = between(run.output, "== The queued update", "== An interrupted run");
    const std::string interrupted = between(run.output, "== An interrupted run", "\n== ");
    EXPECT_NE(road.find("Update task queue:\n"
                        "  1. hostbundle.zip         RuntimeAgent   Complete    SystemResetRequired\n"
                        "  2. hosttool.zip           RuntimeAgent   Complete    Success\n"
                        "  3. Wait                   RuntimeAgent   Complete    Success\n"
                        "  4. ResetServer            RuntimeAgent   Complete    Success\n"
                        "  5. vskfirmware.bin        Bmc            Complete    Success\n"
                        "Reboots: 1\n"
                        "  delay 60 s, message \"Krt demo: rebooting for the queued update\"\n"
                        "Components on the host:\n"
                        "  hostbundle             installed 2.0      active 2.0\n"
                        "MessageID: VskQueuedUpdateCompleted\n"),
              std::string::npos)
        << run.output;
    EXPECT_NE(road.find("queue done after 1 reboot(s)"), std::string::npos) << road;
    EXPECT_NE(interrupted.find("Update task queue:\n"
                               "  1. blocker.zip            RuntimeAgent   Exception   UpdateFailed\n"
                               "  2. secondbundle.zip       RuntimeAgent   Complete    Success\n"
                               "Reboots: 0\n"
                               "Components on the host:\n"
                               "  secondbundle           installed 1.1      active 1.1\n"
                               "MessageID: VskQueuedUpdateCompleted\n"),
              std::string::npos)
        << run.output;
    // The demo ends with the status command's report on the walked queue.
    const size_t status = interrupted.find("$ krt -status\n");
    // The position of the command is the starting point of the next search, so the report has to
    // come after it; a report printed earlier does not count.
    ASSERT_NE(status, std::string::npos) << run.output;
    EXPECT_NE(interrupted.find("[ INVENTORY REPORT ]", status), std::string::npos) << interrupted;
}

// Follows the baseline from the request to its activation, then looks for the same state in the
// status command's own report.
TEST(DemoMustShow, TheBaselineRoadEndsActivatedWithTheStatusReport)
{
    const e2e::Outcome run = e2e::run({KRT_SOURCE_DIR "/scripts/demo", "--no-build", "baseline"},
                                      {std::string("BUILD_DIR=") + KRT_BINARY_DIR, "KRT_DEMO_CLOCK_SCALE=60"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Request: Activated / Success, baseline 2026.01.0 1\n"), std::string::npos) << run.output;
    // The inventory lists one package directly under its heading, so a package put before it would
    // break the match.
    EXPECT_NE(run.output.find("System inventory: NodeStatus Success\n"
                              "  agent-2.0.rpm    Agent                  Success                2.0\n"),
              std::string::npos)
        << "only the package the host needed";
    // Both searches below start here: the state and the exit line must belong to the status
    // command and not to an earlier step.
    const size_t status = run.output.find("$ krt -status\n");
    ASSERT_NE(status, std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Deploy:Activated", status), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("exit=0", status), std::string::npos) << run.output;
}

} // namespace
