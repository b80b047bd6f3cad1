// The simulator's host hook runs its program in the background, one call
// after the other, each after its delay; stopping drops what has not started.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "host_hook.h"

namespace {

// Gives each test its own folder with a shell script as the hook's program. The script appends a
// start and an end line with its two arguments to a log, and the tests judge order, overlap and
// dropped calls from that log alone.
class HostHookTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X in place, so it needs a writable string, and the folder's
        // name is read back from it.
        std::string pattern = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/hookXXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        program = dir + "/hook";
        // Each call sleeps a little, so overlapping calls would interleave.
        std::ofstream(program) << "#!/bin/sh\necho \"start $1|$2\" >>'" << dir << "/log'\nsleep 0.2\n"
                               << "echo \"end $1|$2\" >>'" << dir << "/log'\n";
        // The unnamed stream is closed at the end of its statement, so the script is complete
        // before it is made executable.
        chmod(program.c_str(), 0755);
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    std::string log() const
    {
        // Before the first call there is no log file; the stream then fails to open and the result
        // is an empty string.
        std::ifstream in(dir + "/log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Waits until the log holds N lines (at most 10 s).
    void waitForLines(size_t n) const
    {
        // 1000 rounds of 10 ms make the 10 s. Running out of time is not reported here, so the
        // caller's own check of the log has to fail.
        for (int i = 0; i < 1000; ++i) {
            std::string text = log();
            if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= n)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::string dir, program;
};

TEST_F(HostHookTest, CallsRunInOrderOneAfterTheOtherAfterTheirDelay)
{
    vsksim::HostHook hook(program);
    // Taken before the first post, so the measured time covers the whole delay of 300 ms.
    auto posted = std::chrono::steady_clock::now();
    hook.post({"CD,DVD", "http://h/a.iso"}, 300);
    // With no delay of its own this call would log first if delays ran side by side; it has to
    // wait for the call before it.
    hook.post({"CD,DVD", ""}, 0);
    EXPECT_EQ(log(), "") << "post does not wait, and the first call waits for its delay";
    waitForLines(4);
    EXPECT_GE(std::chrono::steady_clock::now() - posted, std::chrono::milliseconds(300));
    EXPECT_EQ(log(), "start CD,DVD|http://h/a.iso\nend CD,DVD|http://h/a.iso\nstart CD,DVD|\nend CD,DVD|\n");
}

TEST_F(HostHookTest, StopWaitsForTheRunningCallAndDropsTheRest)
{
    vsksim::HostHook hook(program);
    hook.post({"Floppy", "one"}, 0);
    hook.post({"Floppy", "two"}, 0);
    // One line means the first call has started and is in its 0.2 s sleep, so stop meets a running
    // call. The end line in the log then proves that stop waited.
    waitForLines(1);
    hook.stop();
    EXPECT_EQ(log(), "start Floppy|one\nend Floppy|one\n");
    hook.post({"Floppy", "three"}, 0);
    // Longer than the script's own sleep, to give a call that was wrongly accepted time to show in
    // the log.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(log(), "start Floppy|one\nend Floppy|one\n") << "a stopped hook runs nothing";
}

} // namespace
