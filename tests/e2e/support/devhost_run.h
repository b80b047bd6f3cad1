// A command run in a fresh devhost/enter (or any program), with its stdout
// and stderr collected in one stream.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace e2e {

struct Outcome
{
    int status = -1; // exit status, or 128 + signal
    std::string output;
};

struct Started
{
    pid_t pid = -1;
    int fd = -1;
};

// The scales of the moved clock the e2e tests ask for ("--clock-scale", ...):
// kClockScale, a 5 s turn in under a tenth of a second, a 60 s retry in one;
// kHostPaceClockScale where the program waits for what the stand-in host does
// in real time (it notices a virtual medium, a service it starts comes up),
// a 15 s wait in 1.5 s.
extern const char* const kClockScale;
extern const char* const kHostPaceClockScale;

// Starts the program ARGV[0] with ARGV; KRT_BUILD_DIR and the ENV entries
// ("NAME=value") are set for it.
Started startProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});

// Runs the program to its end.
Outcome run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});

// TEXT with the whole path TREE (not the start of a longer name), where a
// shell word cannot carry it unquoted, replaced by ALIAS.
std::string aliased(std::string text, const std::string& tree, const std::string& alias);
// TEXT with the paths of the checkout and the build tree replaced by the
// plain aliases devhost/enter gives them where they hold a blank.
std::string plainTrees(const std::string& text);

// Starts devhost/enter with ARGS, as startProgram does; the arguments after
// "--" name the trees by plainTrees.
Started startEnter(const std::vector<std::string>& args, const std::vector<std::string>& env = {});

// Reads what a started run prints until it ends.
Outcome finish(const Started& started);

Outcome enter(const std::vector<std::string>& args, const std::vector<std::string>& env = {});

// The script is run by /bin/sh inside.
Outcome enterShell(const std::string& script, const std::vector<std::string>& env = {});

// Whether LINE is one whole line of the output.
bool has(const Outcome& outcome, const std::string& line);

// The text's lines, without their line ends.
std::vector<std::string> lines(const std::string& text);

// The output cut at its "@@NAME" lines: NAME -> the lines that follow it.
std::map<std::string, std::string> sections(const std::string& output);

// Whether this process is a test run again inside the stand-in host by
// rerunInHost().
bool inHost();

// Runs the current GoogleTest test again, alone, in a fresh devhost/enter;
// it must pass there.
void rerunInHost();

// TEXT as one word for the POSIX shell.
std::string quoted(const std::string& text);
// Shell text that patches the simulator's document at PATH with JSON, and
// that prints the document.
std::string simPatch(const std::string& path, const std::string& json);
std::string simShow(const std::string& path);

} // namespace e2e

// The first statement of a test whose body runs inside the stand-in host.
#define KRT_IN_HOST()           \
    do {                        \
        if (!e2e::inHost()) {   \
            e2e::rerunInHost(); \
            return;             \
        }                       \
    } while (0)
