#include "devhost_run.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace e2e {

const char* const kClockScale = "60";
const char* const kHostPaceClockScale = "10";

namespace {

const std::string kEnter = std::string(KRT_SOURCE_DIR) + "/devhost/enter";
// devhost/enter's TREE_ALIAS folders.
const std::string kSourceAlias = "/run/krt-tree/source";
const std::string kBuildAlias = "/run/krt-tree/build";
const char kPlainPathCharacters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._+,@%:=-";
const char kNameCharacters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-";
const char kInHost[] = "KRT_TEST_IN_HOST";

void putEnvironment(const std::vector<std::string>& env)
{
    ::setenv("KRT_BUILD_DIR", KRT_BINARY_DIR, 1);
    for (const std::string& entry : env) {
        const size_t at = entry.find('=');
        ::setenv(entry.substr(0, at).c_str(), entry.substr(at + 1).c_str(), 1);
    }
}

} // namespace

std::string aliased(std::string text, const std::string& tree, const std::string& alias)
{
    if (tree.find_first_not_of(kPlainPathCharacters) == std::string::npos)
        return text;
    for (size_t at = text.find(tree); at != std::string::npos; at = text.find(tree, at)) {
        const size_t end = at + tree.size();
        if (end < text.size() && std::strchr(kNameCharacters, text[end]) != nullptr) {
            at = end; // a longer name that begins alike
            continue;
        }
        text.replace(at, tree.size(), alias);
        at += alias.size();
    }
    return text;
}

// The tests' scripts write the checkout's and the build tree's paths as
// shell words without quotes; where such a path holds a blank, devhost/enter
// also shows the tree at a plain alias, which the script then names.
std::string plainTrees(const std::string& text)
{
    return aliased(aliased(text, KRT_BINARY_DIR, kBuildAlias), KRT_SOURCE_DIR, kSourceAlias);
}

Started startProgram(const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    Started started;
    int fds[2];
    // Close-on-exec: a run started meanwhile must not hold this one's pipe.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return started;
    const pid_t pid = ::fork();
    if (pid == 0) {
        putEnvironment(env);
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        ::close(fds[0]);
        ::close(fds[1]);
        std::vector<char*> argv;
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        return started;
    }
    started.pid = pid;
    started.fd = fds[0];
    return started;
}

Started startEnter(const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    std::vector<std::string> argv{kEnter};
    bool command = false;
    for (const std::string& arg : args) {
        argv.push_back(command ? plainTrees(arg) : arg);
        command = command || arg == "--";
    }
    return startProgram(argv, env);
}

Outcome finish(const Started& started)
{
    Outcome outcome;
    if (started.pid < 0)
        return outcome;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(started.fd, buffer, sizeof buffer)) > 0)
        outcome.output.append(buffer, static_cast<size_t>(n));
    ::close(started.fd);
    int status = 0;
    ::waitpid(started.pid, &status, 0);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

Outcome run(const std::vector<std::string>& argv, const std::vector<std::string>& env)
{
    return finish(startProgram(argv, env));
}

Outcome enter(const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    return finish(startEnter(args, env));
}

Outcome enterShell(const std::string& script, const std::vector<std::string>& env)
{
    return enter({"--", "/bin/sh", "-c", script}, env);
}

bool has(const Outcome& outcome, const std::string& line)
{
    return ("\n" + outcome.output).find("\n" + line + "\n") != std::string::npos;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        found.push_back(line);
    return found;
}

std::map<std::string, std::string> sections(const std::string& output)
{
    std::map<std::string, std::string> found;
    std::istringstream in(output);
    std::string line;
    std::string* current = nullptr;
    while (std::getline(in, line)) {
        if (line.rfind("@@", 0) == 0)
            current = &found[line.substr(2)];
        else if (current)
            *current += line + "\n";
    }
    return found;
}

bool inHost()
{
    return std::getenv(kInHost) != nullptr;
}

void rerunInHost()
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string(info->test_suite_name()) + "." + info->name();
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    const Outcome outcome =
        enter({"--", "env", std::string(kInHost) + "=1", std::string(self), "--gtest_filter=" + filter});
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_NE(outcome.output.find("[  PASSED  ] 1 test."), std::string::npos) << outcome.output;
}

std::string quoted(const std::string& text)
{
    std::string word = "'";
    for (const char c : text)
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return word + "'";
}

std::string simPatch(const std::string& path, const std::string& json)
{
    return "vsksimctl --quiet " + quoted("{\"cmd\":\"resource\",\"path\":\"" + path + "\",\"patch\":" + json + "}")
           + "; ";
}

std::string simShow(const std::string& path)
{
    return "vsksimctl " + quoted("{\"cmd\":\"resource\",\"path\":\"" + path + "\"}") + "; ";
}

} // namespace e2e
