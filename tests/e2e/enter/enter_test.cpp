// devhost/enter: what runs inside sees the stand-in host, and the machine
// outside is the same afterwards, also after a failure or a signal.
#include "devhost_run.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using e2e::enter;
using e2e::Outcome;

// Anything the sandbox could have left in this mount namespace.
std::vector<std::string> sandboxMounts()
{
    std::ifstream in("/proc/self/mountinfo");
    std::vector<std::string> found;
    std::string line;
    while (std::getline(in, line)) {
        if (line.find(" /vmfs") != std::string::npos || line.find("krt-root") != std::string::npos
            || line.find("/.oldroot") != std::string::npos)
            found.push_back(line);
    }
    return found;
}

// A process may end between listing and reading, so read errors are skipped.
std::string readCmdline(const std::filesystem::path& dir)
{
    std::string text;
    int fd = ::open((dir / "cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0)
        text.append(buf, static_cast<size_t>(n));
    ::close(fd);
    for (auto& c : text)
        if (c == '\0')
            c = ' ';
    return text;
}

bool processRunning(const std::string& cmdline)
{
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec))
        if (readCmdline(it->path()).rfind(cmdline, 0) == 0)
            return true;
    return false;
}

std::string unique(const std::string& stem)
{
    return stem + "-" + std::to_string(::getpid());
}

bool exists(const std::string& path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace

TEST(Enter, TheCommandSeesTheDevicesAndItsOwnHostFolders)
{
    bool vmfsBefore = exists("/vmfs");
    std::string marker = unique("marker");
    std::string script = "ls /vmfs/devices/char/vmkdriver; touch /opt/krt/" + marker + " /tmp/" + marker
                         + " && ls /opt/krt; echo \"control=$VSKSIM_CONTROL\"; echo \"path=$PATH\"; "
                           "vsksimctl '{\"cmd\":\"ping\"}'";
    Outcome r = enter({"--devices", "3", "--", "/bin/sh", "-c", script});
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* name : {"zkvsk-d0ccb0\n", "zkvsk-d0ccb1\n", "zkvsk-d0ccb2\n"})
        EXPECT_NE(r.output.find(name), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("zkvsk-d0ccb3"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(marker + "\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("control=/"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("path=" + std::string(KRT_SOURCE_DIR) + "/devhost/bin:"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\"ok\":true"), std::string::npos) << r.output;

    EXPECT_FALSE(exists("/opt/krt/" + marker));
    EXPECT_FALSE(exists("/tmp/" + marker));
    EXPECT_EQ(exists("/vmfs"), vmfsBefore);
    EXPECT_TRUE(sandboxMounts().empty());
}

TEST(Enter, SyslogMessagesLandInTheCatchersFile)
{
    std::string script =
        "logger -t auditLog -p local1.info 'one line' && i=0; while [ $i -lt 200 ] && "
        "! grep -q 'one line' \"$KRT_SYSLOG_FILE\"; do sleep 0.05; i=$((i+1)); done; cat \"$KRT_SYSLOG_FILE\"";
    Outcome r = enter({"--", "/bin/sh", "-c", script});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("<142>"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("auditLog"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("one line"), std::string::npos) << r.output;
}

TEST(Enter, TheProductDeviceLayerReachesTheSimulatorAtTheRealPath)
{
    Outcome r = enter({"--devices", "2", "--", ZKCI_PROBE_PATH});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("ping ok"), std::string::npos) << r.output;
}

TEST(Enter, TheSmbiosDeviceHoldsTheFixtureTable)
{
    const std::string fixture = std::string(KRT_SOURCE_DIR) + "/tests/fixtures/smbios/smbios.bin";
    Outcome r = enter({"--", "/usr/bin/cmp", fixture, "/vmfs/devices/char/mem/smbios"});
    EXPECT_EQ(r.status, 0) << r.output;
}

TEST(Enter, AFailingCommandGivesItsStatusAndLeavesNoMount)
{
    std::string marker = unique("failed");
    Outcome r = enter({"--", "/bin/sh", "-c", "touch /tmp/" + marker + "; exit 3"});
    EXPECT_EQ(r.status, 3) << r.output;
    EXPECT_FALSE(exists("/tmp/" + marker));
    EXPECT_TRUE(sandboxMounts().empty());

    Outcome missing = enter({"--", "/nonexistent/command"});
    EXPECT_EQ(missing.status, 127) << missing.output;
    EXPECT_TRUE(sandboxMounts().empty());

    Outcome usage = enter({"--devices", "x", "--", "true"});
    EXPECT_NE(usage.status, 0);
}

TEST(Enter, ASignalEndsTheRunAndNothingStaysBehind)
{
    // Unique to this run: another sandbox on the machine may be sleeping too.
    std::string naps = "31." + std::to_string(::getpid());
    const e2e::Started started = e2e::startEnter({"--", "/bin/sleep", naps});
    ASSERT_GT(started.pid, 0);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!processRunning("/bin/sleep " + naps) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(processRunning("/bin/sleep " + naps));
    ::kill(started.pid, SIGTERM);
    Outcome r = e2e::finish(started);
    EXPECT_EQ(r.status, 128 + SIGTERM) << r.output;
    EXPECT_FALSE(processRunning("/bin/sleep " + naps));
    EXPECT_TRUE(sandboxMounts().empty());
}

// The checkout and the build tree bound at another place in a namespace of
// their own, as a clone there would lie: under /tmp with a blank in the path
// the stand-in host still reaches both, also at plain aliases that scripts
// may name unquoted; at /tmp/krt, which holds Krt's default staging folder,
// what Krt writes there stays in the sandbox; in a folder Krt fills itself it
// is refused, not mixed with the program's files.
TEST(Enter, ATreeUnderTmpWithABlankRunsAndOneInKrtsOwnFolderIsRefused)
{
    const struct
    {
        const char* mountOn;
        const char* source;
        const char* build;
        int status;
        const char* shown;
    } rows[] = {
        {"/tmp", "/tmp/a b/src", "/tmp/a b/build", 0,
         "installed /tmp/a b/src/devhost/bin plain /run/krt-tree/source/devhost\nstaging kept inside"},
        {"/tmp", "/tmp/krt", "/tmp/krt-build", 0,
         "installed /tmp/krt/devhost/bin plain /tmp/krt/devhost\nstaging kept inside"},
        {"/var/tmp", "/var/tmp/krt/src", "/var/tmp/krt/build", 125,
         "lies in /var/tmp/krt, which Krt uses in the stand-in host"},
    };
    // The trees are held on a tmpfs elsewhere while the new one covers their
    // place: a clone under /tmp is itself beneath that tmpfs.
    const std::string script = R"SH(set -e
for hold in /mnt /media /srv /run; do
  case "$4/ $5/" in *"$hold/"*) continue ;; esac
  break
done
mount -t tmpfs krt-test-hold "$hold"
mkdir "$hold/src" "$hold/build"
mount --bind "$4" "$hold/src"
mount --bind "$5" "$hold/build"
mount -t tmpfs krt-test-tree "$1"
mkdir -p "$2"
mount --move "$hold/src" "$2"
mkdir -p "$3"
mount --move "$hold/build" "$3"
umount "$hold"
KRT_BUILD_DIR="$3" "$2/devhost/enter" -- /bin/sh -c \
  'test -x /opt/krt/bin/krt && vsksimctl --quiet "{\"cmd\":\"ping\"}" && test -x $KRT_DEVHOST/enter &&
    { [ ! -d /run/krt-tree ] || test -d /run/krt-tree/build/devhost/installed; } && echo "installed ${PATH%%:*} plain $KRT_DEVHOST" &&
    mkdir -p /tmp/krt/stagingdirectory && : > /tmp/krt/stagingdirectory/mark'
if [ -e /tmp/krt/stagingdirectory/mark ]; then
  rm -rf /tmp/krt/stagingdirectory
  echo "staging reached the tree"
else
  echo "staging kept inside"
fi
)SH";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.source);
        const Outcome r = e2e::run({"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c", script,
                                    "sh", row.mountOn, row.source, row.build, KRT_SOURCE_DIR, KRT_BINARY_DIR});
        EXPECT_EQ(r.status, row.status) << r.output;
        EXPECT_NE(r.output.find(row.shown), std::string::npos) << r.output;
    }
}

// Only when asked is the program on the moved clock installed, and only then
// does its scale reach inside; a scale the caller's environment holds does not.
TEST(Enter, AClockScaleInstallsTheProgramOnTheMovedClockAndItAloneSetsTheScale)
{
    const struct
    {
        std::vector<std::string> options;
        const char* shown;
    } rows[] = {
        {{"--clock-scale", "40"}, "moved scale=40"},
        {{}, "shipped scale="},
    };
    const std::string script =
        "cmp -s /opt/krt/bin/krt \"$KRT_BUILD_DIR/devhost/moved-clock/bin/krt\" && printf moved; "
        "cmp -s /opt/krt/bin/krt \"$KRT_BUILD_DIR/src/krt\" && printf shipped; echo \" scale=${KRT_CLOCK_SCALE:-}\"";
    for (const auto& row : rows) {
        std::vector<std::string> args = row.options;
        args.insert(args.end(), {"--", "/bin/sh", "-c", script});
        const Outcome r = enter(args, {"KRT_CLOCK_SCALE=7"});
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output, std::string(row.shown) + "\n");
    }
    EXPECT_EQ(enter({"--clock-scale", "0", "--", "true"}).status, 125);
}
