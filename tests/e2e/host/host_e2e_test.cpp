// Inside devhost/enter the host probes answer from the stand-ins: the
// driver, the boot time, the OS details, the virtual DVD found, mounted and
// unmounted, the pid file; and no outside text reaches a shell.
#include "devhost_run.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kSource = KRT_SOURCE_DIR;
const std::string kProbe = HOST_PROBE_PATH;
const std::string kState = "/run/devhost";

using e2e::has;
using e2e::Outcome;

// Runs the script in a fresh stand-in host laid out from the scenario.
Outcome inHost(const std::string& scenario, const std::string& script)
{
    const std::string setup =
        kSource + "/devhost/lib/host-scenario.sh / " + kSource + "/tests/e2e/host/scenarios/" + scenario;
    // With set -e a failing setup or plain command ends the script with its status, which is why
    // each test asserts status 0 before it reads the output. Commands on the left of || or && are
    // exempt, so the checks written that way may fail without ending the run.
    return e2e::enterShell("set -e; " + setup + "; P=" + kProbe + "; S=" + kState + "; " + script);
}

TEST(HostProbesInHost, VirtualDvdIsFoundMountedAndUnmounted)
{
    // The first five probes share one process, while umount runs in a second one, so the mount has
    // to outlive the process that made it. The cat between them reads through the mount, and under
    // set -e it fails the run if the file is not there.
    const Outcome run = inHost("dvd.host", "$P cdrom vmedia sr1 vmedia sr0 vmedia sr9 mount /dev/sr0; "
                                           "cat /media/zkkrtvmediaiso/README.txt; "
                                           "$P umount /media/zkkrtvmediaiso; "
                                           "test -e /media/zkkrtvmediaiso || echo mount-point-gone; "
                                           "cat $S/calls/mount $S/calls/umount");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(has(run, "cdrom=sr1,sr0")) << run.output;
    EXPECT_TRUE(has(run, "vmedia=1 sr1")) << run.output;
    // Here 0 is the match: sr0 comes back rewritten to the device path /dev/sr0, while sr1 and sr9
    // give 1 and keep the name they were passed.
    EXPECT_TRUE(has(run, "vmedia=0 /dev/sr0")) << run.output;
    EXPECT_TRUE(has(run, "vmedia=1 sr9")) << run.output;
    // The failing scenario prints mount=0 as well, so this line alone does not prove a mount; the
    // file's text checked next does.
    EXPECT_TRUE(has(run, "mount=0")) << run.output;
    EXPECT_TRUE(has(run, "baseline content")) << run.output;
    EXPECT_TRUE(has(run, "umount=1")) << run.output;
    EXPECT_TRUE(has(run, "mount-point-gone")) << run.output;
    EXPECT_TRUE(has(run, "/dev/sr0\t/media/zkkrtvmediaiso")) << run.output;
    EXPECT_TRUE(has(run, "/media/zkkrtvmediaiso")) << run.output;
}

TEST(HostProbesInHost, DriverBootTimeAndOsDetailsComeFromTheStandIns)
{
    // The closing cat gives the script its exit status, so the run fails if uptime.txt does not
    // exist once the probes are done.
    const Outcome run = inHost("dvd.host", "$P driver boot os; cat /var/tmp/krt/uptime.txt");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(has(run, "driver=1")) << run.output;
    EXPECT_TRUE(has(run, "os=1|VMware ESXi|7.0.3")) << run.output;
    const size_t at = run.output.find("boot=1 ");
    ASSERT_NE(at, std::string::npos) << run.output;
    // The prefix "boot=1 " is 7 characters long, so parsing starts at the first digit and stops at
    // the line's end.
    const long seconds = std::stol(run.output.substr(at + 7));
    // The number is the age of the boot in seconds, here two hours. Time spent between laying out
    // the host and probing can only add to it, so 7200 is a firm lower bound and 600 seconds are
    // left for a slow machine.
    EXPECT_GE(seconds, 7200);
    EXPECT_LT(seconds, 7200 + 600);
}

TEST(HostProbesInHost, FailingProgramsGiveNoDriverNoBootTimeAndNoMount)
{
    const Outcome run = inHost("failing.host", "$P driver boot os mount /dev/sr0 umount /media/zkkrtvmediaiso; "
                                               "test -e /media/zkkrtvmediaiso || echo mount-point-gone");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(has(run, "driver=0")) << run.output;
    // "unchanged" means that the failed call left the caller's time as it was. The OS probe
    // differs: it reports failure yet still fills in the name, and only the version keeps its
    // starting value.
    EXPECT_TRUE(has(run, "boot=0 unchanged")) << run.output;
    EXPECT_TRUE(has(run, "os=0|VMware ESXi|none")) << run.output;
    EXPECT_TRUE(has(run, "mount=0")) << run.output;
    EXPECT_TRUE(has(run, "umount=0")) << run.output;
    EXPECT_TRUE(has(run, "mount-point-gone")) << run.output;
}

TEST(HostProbesInHost, OutsideTextReachesProgramsAsOneArgument)
{
    // The script's own shell must not act on these texts: the double quotes keep the semicolon
    // literal, and the escaped dollar reaches the probe as a plain $. A file under /tmp could then
    // only come from a second shell started on the way to mount.
    const Outcome run = inHost("dvd.host", "$P mount \"/dev/sr0;touch /tmp/pwned\" "
                                           "mount \"/dev/sr0 \\$(touch /tmp/pwned2)\"; "
                                           "test -e /tmp/pwned || test -e /tmp/pwned2 || echo no-shell; "
                                           "test -e /media/zkkrtvmediaiso || echo mount-point-gone; "
                                           "cat $S/calls/mount");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(has(run, "no-shell")) << run.output;
    EXPECT_TRUE(has(run, "mount-point-gone")) << run.output;
    // The record separates arguments by a tab, so the whole text before the tab, blanks and
    // semicolon included, arrived as one argument.
    EXPECT_TRUE(has(run, "/dev/sr0;touch /tmp/pwned\t/media/zkkrtvmediaiso")) << run.output;
    EXPECT_TRUE(has(run, "/dev/sr0 $(touch /tmp/pwned2)\t/media/zkkrtvmediaiso")) << run.output;
}

// Only the process the file names removes it.
TEST(HostProbesInHost, PidFileIsReplacedWholeReadAndDeletedByItsOwnProcessOnly)
{
    // The 12 digits written first are longer than a process id, so a write that did not replace
    // the whole file would leave trailing digits behind. Each $P is a process of its own: the
    // second one reads the first one's id and may not delete the file, while the third writes and
    // deletes under the same id.
    const Outcome run = inHost("dvd.host", "printf 123456789012 > /var/run/krtd.pid; $P pid-write; "
                                           "echo \"file=$(cat /var/run/krtd.pid)\"; $P pid-read pid-delete; "
                                           "test -e /var/run/krtd.pid && echo pid-file-kept; $P pid-write pid-delete; "
                                           "test -e /var/run/krtd.pid || echo pid-file-gone; $P pid-read");
    ASSERT_EQ(run.status, 0) << run.output;
    const size_t at = run.output.find("pid-write=1 ");
    ASSERT_NE(at, std::string::npos) << run.output;
    // The prefix "pid-write=1 " has 12 characters; the id runs from there to the line's end. The
    // search finds the first write, whose id the file and the second process must show.
    const std::string pid = run.output.substr(at + 12, run.output.find('\n', at) - at - 12);
    EXPECT_TRUE(has(run, "file=" + pid)) << run.output;
    EXPECT_TRUE(has(run, "pid-read=1 " + pid)) << run.output;
    EXPECT_TRUE(has(run, "pid-file-kept")) << run.output;
    EXPECT_TRUE(has(run, "pid-file-gone")) << run.output;
    EXPECT_TRUE(has(run, "pid-read=0 -1")) << run.output;
}

TEST(HostProbesInHost, ZkbxmFolderIsRemovedOnlyUnderItsExactName)
{
    // A missing folder counts as success, hence the first 1. For a symbolic link only the link
    // goes and its target stays. The lower-case folder at the end gives 0.
    const Outcome run =
        inHost("dvd.host", "$P zkbxm-remove; mkdir -p /tmp/ZKBXM/localhost; touch /tmp/ZKBXM/x; "
                           "$P zkbxm-remove; test -e /tmp/ZKBXM || echo removed; "
                           "mkdir -p /tmp/victim/localhost; ln -s /tmp/victim /tmp/ZKBXM; $P zkbxm-remove; "
                           "test -L /tmp/ZKBXM || echo link-removed; test -d /tmp/victim/localhost && echo kept; "
                           "mkdir /tmp/zkbxm; $P zkbxm-remove");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output,
              "zkbxm-remove=1\nzkbxm-remove=1\nremoved\nzkbxm-remove=1\nlink-removed\nkept\nzkbxm-remove=0\n");
}

// The tool's service has a longer name than the kernel keeps of a process
// name (15 characters); the host's plain ps lists it whole, and the other
// forms of ps are the system's own.
TEST(HostProbesInHost, ToolServiceIsFoundByItsFullName)
{
    // A copy of sleep under the tool's name runs as a process of that name, 17 characters long and
    // cut to zkbxm_service_x. The loop waits up to 100 times 0.05 seconds because the child bears
    // the shell's name until it has started the program. After the kill, wait reaps the child
    // before the last probe, and || true absorbs its non-zero status under set -e.
    const Outcome run = inHost(
        "dvd.host",
        "mkdir /tmp/x64; cp /bin/sleep /tmp/x64/zkbxm_service_x64; $P zkbxm-running; "
        "/tmp/x64/zkbxm_service_x64 30 & T=$!; i=0; "
        "while [ \"$(ps -o comm= -p $T)\" != zkbxm_service_x ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i+1)); done; "
        "ps -o comm= -p $T; ps | grep -qx \" *$T zkbxm_service_x64\" && echo listed-whole; "
        "$P zkbxm-running; kill $T; wait $T 2>/dev/null || true; $P zkbxm-running");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "zkbxm-running=0\nzkbxm_service_x\nlisted-whole\nzkbxm-running=1\nzkbxm-running=0\n");
}

} // namespace
