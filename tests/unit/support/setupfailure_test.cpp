// A set-up that fails must fail the run: GoogleTest prints "[  SKIPPED ]" for
// the tests it then leaves out, which ctest takes for a skip.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <string>

namespace {

struct ProbeRun
{
    int status = -1;
    std::string output;
};

// The probe's output, both streams; run without a shell, as the build tree may
// lie in a path with a blank. SETUP_FAILS is set in the probe only.
ProbeRun probe(bool setUpFails)
{
    ProbeRun run;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return run;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDOUT_FILENO);
        ::dup2(fds[1], STDERR_FILENO);
        if (setUpFails)
            ::setenv("SETUP_FAILS", "1", 1);
        ::execl(SETUP_FAILURE_PROBE, SETUP_FAILURE_PROBE, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    std::array<char, 4096> buffer{};
    ssize_t got = 0;
    while ((got = ::read(fds[0], buffer.data(), buffer.size())) > 0)
        run.output.append(buffer.data(), static_cast<size_t>(got));
    ::close(fds[0]);
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid)
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The probe's output as a failure message: ctest takes a test whose output
// holds GoogleTest's skip mark for skipped, also a failed one.
std::string shown(const ProbeRun& run)
{
    std::string text = run.output;
    for (size_t at = text.find("[  SKIPPED ]"); at != std::string::npos; at = text.find("[  SKIPPED ]", at))
        text.replace(at, 12, "[ (skipped) ]");
    return text;
}

TEST(SetUpFailure, EndsTheBinaryAsFailedAndASkipOfItsOwnStaysASkip)
{
    const ProbeRun failed = probe(true);
    EXPECT_EQ(failed.status, 1) << shown(failed);
    EXPECT_EQ(failed.output.find("[  SKIPPED ]"), std::string::npos) << shown(failed);
    EXPECT_NE(failed.output.find("The test suite's set-up failed, so Unprepared.NeedsTheFixture"), std::string::npos)
        << shown(failed);

    const ProbeRun sound = probe(false);
    EXPECT_EQ(sound.status, 0) << shown(sound);
    EXPECT_NE(sound.output.find("[  SKIPPED ] Sound.SkipsItself"), std::string::npos) << shown(sound);
}

} // namespace
