// A set-up that fails must fail the run: GoogleTest prints "[  SKIPPED ]" for
// the tests it then leaves out, which ctest takes for a skip.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace {

struct ProbeRun {
    int status = -1;
    std::string output;
};

ProbeRun probe(const std::string& environment)
{
    ProbeRun run;
    const std::string command = environment + " " SETUP_FAILURE_PROBE " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return run;
    std::array<char, 4096> buffer{};
    size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        run.output.append(buffer.data(), got);
    const int status = ::pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(SetUpFailure, EndsTheBinaryAsFailedAndASkipOfItsOwnStaysASkip)
{
    const ProbeRun failed = probe("SETUP_FAILS=1");
    EXPECT_EQ(failed.status, 1) << failed.output;
    EXPECT_EQ(failed.output.find("[  SKIPPED ]"), std::string::npos) << failed.output;
    EXPECT_NE(failed.output.find("The test suite's set-up failed, so Unprepared.NeedsTheFixture"), std::string::npos)
        << failed.output;

    const ProbeRun sound = probe("");
    EXPECT_EQ(sound.status, 0) << sound.output;
    EXPECT_NE(sound.output.find("[  SKIPPED ] Sound.SkipsItself"), std::string::npos) << sound.output;
}

} // namespace
