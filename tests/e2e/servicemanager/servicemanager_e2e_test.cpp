// The host's service manager in the stand-in host, through servicemanager_probe:
// its status codes over the script, the pid file and its own requests, the
// pid files it refuses to signal, the init script's installation and
// removal, and the systemd method with the systemctl stand-in. "krt /svc"
// is the stand-in service program, copied to /opt/krt/bin/krt.
#include "devhost_run.h"
#include "json_text.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Compile-time path of the source tree. The seed below and the schemas that kPrelude copies are
// both found through it, so the cases do not depend on the folder the test is run from.
const std::string kSource = KRT_SOURCE_DIR;
const std::string kSeed = kSource + "/devhost/scenarios/krt.json";

// $P runs the probe; "waitfor COND" waits (10 s at most) for a test(1)
// condition; "pidof_file" prints the pid file's pid.
const std::string kPrelude = std::string("set -e; P=") + SERVICEMANAGER_PROBE_PATH + "; F=/var/run/krtd.pid; "
                             + "mkdir -p /opt/krt/bin /opt/krt/schemas; cp -n " + kSource
                             + "/schemas/* /opt/krt/schemas/; " + "cp -f " + SVC_STANDIN_PATH + " /opt/krt/bin/krt; "
                             + R"SH(
waitfor() { n=0; while ! test "$@"; do n=$((n + 1)); [ $n -lt 100 ] || { echo "timed out: $*"; exit 9; }; sleep 0.1; done; }
)SH";

// The probe's lines by label.
std::map<std::string, Json::Value> steps(const e2e::Outcome& run)
{
    // Keyed by label, so a label used twice in one script would keep only its later step. Each
    // script therefore gives every step its own label.
    std::map<std::string, Json::Value> found;
    for (const std::string& line : e2e::lines(run.output)) {
        // Only a brace in the first column marks a probe line. The scripts' own markers, such as
        // "sleep-runs", and the output of cat or stat share this output and are passed over.
        if (line.rfind("{", 0) != 0)
            continue;
        const Json::Value step = e2e::parseJson(line);
        found[step["label"].asString()] = step;
    }
    return found;
}

// A step that never ran yields -1, a code no case expects, so it cannot pass for the success code
// 0. The map is not const because operator[] may insert.
int result(std::map<std::string, Json::Value>& s, const std::string& label)
{
    return s.count(label) ? s[label]["result"].asInt() : -1;
}

// The placeholder names the missing step, so a failed comparison tells a step that never ran from
// one that printed nothing.
std::string output(std::map<std::string, Json::Value>& s, const std::string& label)
{
    return s.count(label) ? s[label]["output"].asString() : "<no step " + label + ">";
}

// A missing label needs no check of its own: operator[] inserts a null value, which has no records
// to walk, and the answer is false.
bool logged(std::map<std::string, Json::Value>& s, const std::string& label, const std::string& text)
{
    for (const Json::Value& record : s[label]["records"])
        if (record["message"].asString().find(text) != std::string::npos)
            return true;
    return false;
}

// Prelude and script run as one shell program, so "set -e", $P, $F and waitfor hold throughout. A
// plain command that fails ends the script and shows in the run's status, which each case asserts
// first.
e2e::Outcome inHost(const std::string& script)
{
    return e2e::enter({"--seed", kSeed, "--", "/bin/sh", "-c", kPrelude + script});
}

} // namespace

TEST(ServiceManagerInHost, StatusFollowsTheScriptTheLiveServiceAndThisManagersRequests)
{
    // Commands for the probe's "sh" steps stand in single quotes, so the pid file is read when the
    // step runs and not when the outer shell builds the command line. "fresh" drops the pending
    // request: the status goes from 12 to 9 after the start, and from 13 to 8 after the ignored
    // stop.
    const e2e::Outcome run = inHost(R"SH(
(cd /opt/krt/bin && exec ./krt /svc) & waitfor -s $F
$P status "no script, service running" sh stop-it 'kill -USR1 $(cat /var/run/krtd.pid)'
waitfor ! -e $F
$P install "install"
# A service that ends at once writes no pid file: the start stays pending.
SVC_STANDIN_EXIT=0 $P status "installed" start "start" status "start pending" fresh status "fresh after start"
# Stopping one that ignores the signal: pending for this manager only.
SVC_STANDIN_IGNORE_USR1=1 $P start "start hung" \
  sh "wait" 'n=0; while [ ! -s /var/run/krtd.pid ] && [ $n -lt 100 ]; do n=$((n+1)); sleep 0.1; done' \
  sh "cwd" 'readlink /proc/$(cat /var/run/krtd.pid)/cwd' \
  status "running hung" stop "stop hung" status "stop pending" fresh status "fresh while running" \
  sh "kill it" 'P=$(cat /var/run/krtd.pid); kill -9 $P; while kill -0 $P 2>/dev/null && [ "$(cut -d" " -f3 /proc/$P/stat 2>/dev/null)" != Z ]; do sleep 0.1; done' \
  status "stale pid file" stop "stop of a stale pid file" log "stale log"
rm -f $F
# One started elsewhere that ends on the signal: this manager asked for no start.
(cd /opt/krt/bin && exec ./krt /svc) & waitfor -s $F
$P status "running" stop "stop" \
  sh "gone" 'n=0; while [ -e /var/run/krtd.pid ] && [ $n -lt 100 ]; do n=$((n+1)); sleep 0.1; done; [ ! -e /var/run/krtd.pid ] && echo gone' \
  status "stopped"
)SH");
    ASSERT_EQ(run.status, 0) << run.output;
    auto s = steps(run);
    // In script order: 10 is no script installed, even with a service running; 9 is installed but
    // not running; 8 is running; 12 and 13 are a start and a stop still pending. For start, stop
    // and install, 0 is success and 1 a failure.
    const std::vector<std::pair<std::string, int>> expected = {
        {"no script, service running", 10},
        {"install", 0},
        {"installed", 9},
        {"start", 0},
        {"start pending", 12},
        {"fresh after start", 9},
        {"start hung", 0},
        {"running hung", 8},
        {"stop hung", 0},
        {"stop pending", 13},
        {"fresh while running", 8},
        {"stale pid file", 9},
        {"stop of a stale pid file", 1},
        {"running", 8},
        {"stop", 0},
        {"stopped", 9},
    };
    // EXPECT rather than ASSERT, so one wrong status does not hide the later ones, which help to
    // show where the sequence went astray.
    for (const auto& [label, code] : expected)
        EXPECT_EQ(result(s, label), code) << label << "\n" << run.output;
    EXPECT_TRUE(logged(s, "stale log", "which is not the running KRT service")) << run.output;
    EXPECT_EQ(output(s, "cwd"), "/opt/krt/bin");
    EXPECT_EQ(output(s, "gone"), "gone");
}

TEST(ServiceManagerInHost, APidFileNamingNoServiceIsNeverSignalled)
{
    // To kill(2), 0 means the caller's whole process group and -1 every process it may signal, so
    // passing these on would reach far beyond one service. The empty value leaves a file holding
    // just a newline. The sleep and the shell are live processes with valid pids, but not the
    // service.
    const e2e::Outcome run = inHost(R"SH(
$P install "install"
for v in 0 -1 abc ""; do
  echo "$v" > $F
  $P stop "stop [$v]" status "status [$v]" log "log [$v]"
done
sleep 300 & L=$!
echo $L > $F
$P stop "stop [sleep]" status "status [sleep]" log "log [sleep]"
kill -0 $L && echo sleep-runs
echo $$ > $F
$P stop "stop [this shell]"
echo shell-runs
)SH");
    ASSERT_EQ(run.status, 0) << run.output;
    // A failing test on the left of && does not trip "set -e", so the script would still end with
    // 0 if the sleep had died. Only the missing marker shows it.
    EXPECT_TRUE(e2e::has(run, "sleep-runs")) << run.output;
    EXPECT_TRUE(e2e::has(run, "shell-runs")) << run.output;
    auto s = steps(run);
    // The labels are rebuilt just as the shell loop formed them; the empty value gives "stop []".
    for (const std::string v : {"0", "-1", "abc", ""}) {
        EXPECT_EQ(result(s, "stop [" + v + "]"), 1) << v;
        // 9 and not 10, since the script was installed first: a useless pid file counts as no
        // running service.
        EXPECT_EQ(result(s, "status [" + v + "]"), 9) << v;
        EXPECT_TRUE(logged(s, "log [" + v + "]", "holds no process id")) << v << run.output;
    }
    EXPECT_EQ(result(s, "stop [sleep]"), 1);
    EXPECT_EQ(result(s, "status [sleep]"), 9);
    // A different record from the one above: here the file does hold a process id, but that
    // process is not the service.
    EXPECT_TRUE(logged(s, "log [sleep]", "which is not the running KRT service")) << run.output;
    EXPECT_EQ(result(s, "stop [this shell]"), 1);
}

TEST(ServiceManagerInHost, TheInitScriptIsCopiedRunnableAndRemovedWithItsRunLevelLinks)
{
    // The first uninstall finds a run-level link but no installed script, and must succeed while
    // leaving the link alone. The later one follows a real install and must clear the links in
    // rc3.d, rc5.d and rc6.d, start and kill names alike. /etc/init.d/krtd begins as a dangling
    // link, so a copy written through it would create /nowhere.
    const e2e::Outcome run = inHost(R"SH(
mv /opt/krt/scripts/krtd /tmp/krtd
$P install "install without source"
[ -e /etc/init.d/krtd ] || echo nothing-copied
mv /tmp/krtd /opt/krt/scripts/krtd
ln -s ../../init.d/krtd /etc/rc.d/rc3.d/S99krtd
$P uninstall "uninstall, never installed"
[ -L /etc/rc.d/rc3.d/S99krtd ] && echo link-kept
[ -e /run/devhost/calls/systemctl ] || echo systemctl-never-ran
ln -s /nowhere /etc/init.d/krtd
$P install "install over a link" status "installed"
[ ! -L /etc/init.d/krtd ] && stat -c %a /etc/init.d/krtd && cmp /etc/init.d/krtd /opt/krt/scripts/krtd && echo same-bytes
[ -e /nowhere ] || echo link-target-untouched
ln -s ../../init.d/krtd /etc/rc.d/rc5.d/S99krtd; ln -s ../../init.d/krtd /etc/rc.d/rc6.d/K15krtd
$P uninstall "uninstall" status "removed"
ls -A /etc/init.d /etc/rc.d/rc3.d /etc/rc.d/rc5.d /etc/rc.d/rc6.d | grep krtd || echo all-gone
)SH");
    ASSERT_EQ(run.status, 0) << run.output;
    auto s = steps(run);
    EXPECT_EQ(result(s, "install without source"), 1);
    EXPECT_EQ(result(s, "uninstall, never installed"), 0);
    EXPECT_EQ(result(s, "install over a link"), 0);
    EXPECT_EQ(result(s, "installed"), 9);
    EXPECT_EQ(result(s, "uninstall"), 0);
    EXPECT_EQ(result(s, "removed"), 10);
    // "all-gone" is printed only when grep finds no krtd entry in the listed folders, and "755" is
    // the mode stat reads from the installed script.
    for (const char* line : {"nothing-copied", "link-kept", "systemctl-never-ran", "755", "same-bytes",
                             "link-target-untouched", "all-gone"})
        EXPECT_TRUE(e2e::has(run, line)) << line << "\n" << run.output;
}

TEST(ServiceManagerInHost, TheSystemdMethodCopiesItsFilesAndEnablesAndDisablesTheUnit)
{
    const e2e::Outcome run = inHost(R"SH(
$P --systemd status "not installed" install "install" status "installed"
stat -c '%n %a' /usr/lib/systemd/scripts/krtd /usr/lib/systemd/system/krt.service /usr/lib/tmpfiles.d/krt-tmpfiles.conf
cmp /usr/lib/systemd/system/krt.service /opt/krt/scripts/krt.service && echo same-unit
[ -e /etc/init.d/krtd ] || echo no-init-script
cat /run/devhost/calls/systemctl
$P status "sysv view"
mkdir -p /run/devhost/fail && echo 4 > /run/devhost/fail/systemctl
$P --systemd uninstall "uninstall, systemctl failing" status "removed"
[ -e /usr/lib/systemd/scripts/krtd ] || [ -e /usr/lib/systemd/system/krt.service ] || echo both-gone
[ -e /usr/lib/tmpfiles.d/krt-tmpfiles.conf ] || echo entry-gone
cat /run/devhost/calls/systemctl
rm /opt/krt/scripts/krt.service
$P --systemd install "install without the unit"
[ -e /usr/lib/systemd/scripts/krtd ] || echo nothing-copied
)SH");
    ASSERT_EQ(run.status, 0) << run.output;
    auto s = steps(run);
    EXPECT_EQ(result(s, "not installed"), 10);
    EXPECT_EQ(result(s, "install"), 0);
    EXPECT_EQ(result(s, "installed"), 9);
    EXPECT_EQ(result(s, "sysv view"), 10);
    EXPECT_EQ(result(s, "uninstall, systemctl failing"), 0);
    EXPECT_EQ(result(s, "removed"), 10);
    EXPECT_EQ(result(s, "install without the unit"), 1);
    for (const char* line :
         {"/usr/lib/systemd/scripts/krtd 755", "/usr/lib/systemd/system/krt.service 644",
          "/usr/lib/tmpfiles.d/krt-tmpfiles.conf 644", "same-unit", "no-init-script",
          "enable\t/usr/lib/systemd/system/krt.service", "disable\t/usr/lib/systemd/system/krt.service", "both-gone",
          "entry-gone", "nothing-copied"})
        EXPECT_TRUE(e2e::has(run, line)) << line << "\n" << run.output;
}
