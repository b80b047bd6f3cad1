// The private /tmp and /run of the test binaries: fresh, yet what a test
// needs below the machine's /tmp (a checkout, a build tree, TMPDIR) is still
// there. Each
// case runs in a child that first gives itself a /tmp standing for the
// machine's, so nothing here touches the real one.
#include "privatetmp.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

using krt::test::enterPrivateTmp;

// Runs BODY in a forked child; what it returns (empty: all held) comes back.
std::string inChild(const std::function<std::string()>& body)
{
    int fds[2];
    // With O_CLOEXEC a program started by the body does not inherit the write end, which would
    // keep the parent's read loop waiting.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // The body runs in the child only, so what it does to the environment and the process ends
        // with it and the next case starts unchanged.
        const std::string result = body();
        const ssize_t written = ::write(fds[1], result.data(), result.size());
        ::_exit(written == static_cast<ssize_t>(result.size()) ? 0 : 1);
    }
    ::close(fds[1]);
    std::string result;
    char buffer[512];
    // The loop ends when the last write end is closed, which is why the parent closes its own
    // first. Reading comes before waitpid, as a child blocked on a full pipe would never exit.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A crash or a short write must not pass for the empty result that means success, so the raw
    // wait status is turned into a failure text.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the child ended with status " + std::to_string(status) + ": " + result;
    return result;
}

// stat follows links, so a dangling link counts as absent, as does a path that cannot be looked
// up.
bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// A /tmp standing for the machine's, holding FILES (folders made as needed).
std::string machineTmpWith(const std::vector<std::string>& files)
{
    // This first call keeps no folder by name and only sets the scene. The call under test is the
    // second one, made by the test body on top of it.
    const std::string failure = enterPrivateTmp();
    if (!failure.empty())
        return "no stand-in for the machine's /tmp: " + failure;
    for (const std::string& file : files) {
        // Everything before the last slash is the folder: "/tmp/tree/a b/f" needs "/tmp/tree/a b".
        // The files named must therefore hold a slash.
        if (!krt::test::makeFolders(file.substr(0, file.rfind('/'))))
            return "cannot make the folder of " + file;
        std::ofstream(file) << "here\n";
    }
    return std::string();
}

// Gathers every mismatch instead of stopping at the first; an empty text means all held, which is
// what inChild passes back.
std::string expectFiles(const std::vector<std::string>& present, const std::vector<std::string>& absent)
{
    std::string wrong;
    for (const std::string& file : present)
        if (!exists(file))
            wrong += " missing " + file + ";";
    for (const std::string& file : absent)
        if (exists(file))
            wrong += " still seen " + file + ";";
    return wrong;
}

TEST(PrivateTmp, TheFoldersKeptStayAtTheirPathsAndNothingElseOfTheOldTmpIsSeen)
{
    // In the first row /tmp/tree has to exist to carry the kept checkout, yet its other child must
    // not show through. In the last row /tmp/link/build leads to "/tmp/tree/a b/build", so that
    // folder is kept while the file f in its parent is gone.
    const struct
    {
        const char* what;
        std::vector<std::string> keep;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    } rows[] = {
        {"a blank in the path, a build tree inside the checkout, a sibling",
         {"/tmp/tree/a b", "/tmp/tree/a b/build", "/tmp/elsewhere"},
         {"/tmp/tree/a b/f", "/tmp/tree/a b/build/f", "/tmp/elsewhere/f"},
         {"/tmp/stray", "/tmp/tree/other/f"}},
        {"/tmp itself, a folder that is gone and one outside /tmp are no reason to keep anything",
         {"/tmp", "/tmp/gone", "/proc"},
         {},
         {"/tmp/stray", "/tmp/tree/a b/f"}},
        {"a path through a link is kept where the link leads",
         {"/tmp/link/build"},
         {"/tmp/tree/a b/build/f"},
         {"/tmp/stray", "/tmp/tree/a b/f"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string outcome = inChild([&row]() {
            std::string failure = machineTmpWith(
                {"/tmp/tree/a b/f", "/tmp/tree/a b/build/f", "/tmp/elsewhere/f", "/tmp/stray", "/tmp/tree/other/f"});
            // The link has to be made between the two calls, so that it belongs to the old /tmp
            // when enterPrivateTmp resolves the kept paths.
            if (failure.empty() && ::symlink("/tmp/tree/a b", "/tmp/link") != 0)
                failure = "no link";
            if (failure.empty())
                failure = enterPrivateTmp(row.keep);
            if (!failure.empty())
                return failure;
            return expectFiles(row.present, row.absent);
        });
        EXPECT_EQ(outcome, "");
    }
}

TEST(PrivateTmp, ATmpdirBelowTmpStaysWritableTheNewTmpIsOpenToAllAndRunIsFreshToo)
{
    const std::string outcome = inChild([]() {
        // /run/krt/stray is written after the first enterPrivateTmp, so it serves as old content
        // that the second call must hide.
        std::string failure = machineTmpWith({"/tmp/own/f", "/tmp/stray", "/run/krt/stray"});
        ::setenv("TMPDIR", "/tmp/own", 1);
        // No folder is passed here, so only TMPDIR can be the reason that /tmp/own survives.
        if (failure.empty())
            failure = enterPrivateTmp();
        if (!failure.empty())
            return failure;
        // A failed open goes unnoticed here, but the file is then reported as missing by
        // expectFiles below.
        std::ofstream("/tmp/own/written") << "x\n";
        struct stat st;
        // The mask 07777 keeps the sticky bit in the comparison: 01777 lets everyone create files
        // but not delete those of others.
        if (::stat("/tmp", &st) != 0 || (st.st_mode & 07777) != 01777)
            return std::string("the new /tmp is not mode 1777");
        if (::stat("/run", &st) != 0 || (st.st_mode & 07777) != 0755)
            return std::string("the new /run is not mode 0755");
        return expectFiles({"/tmp/own/f", "/tmp/own/written"}, {"/tmp/stray", "/run/krt/stray"});
    });
    EXPECT_EQ(outcome, "");
}

} // namespace
