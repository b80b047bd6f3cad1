// The service's init script and unit as the installation lays them out in
// /opt/krt/scripts, the service folders of the stand-in host they are
// installed into, and the systemctl stand-in; "krt /svc" is the stand-in
// service program.
#include "devhost_run.h"
#include "seeds.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using e2e::has;
using e2e::Outcome;

// Runs the init script and the unit inside sandboxes and compares what the shell prints there with
// fixed expectations. The init script tests prepend kPrelude, whose step function turns one call
// of the script into one result line, and stepLines picks those lines out so that a whole sequence
// is compared in order. Each step starts from the state the step before it left, so steps cannot
// be moved or removed alone. The stop test plays systemd's part in shell, taking signal and mode
// from the unit itself. The other tests match the checkout's script and unit as text, let
// systemd-analyze judge the unit, or check which folders a sandbox may write.
const std::string kSource = KRT_SOURCE_DIR;

// K runs the installed init script; "step NAME ARGS" runs it and prints
// "NAME: EXIT pidfile=yes|no services=N", N the live "krt /svc" processes.
const std::string kPrelude =
    std::string("set +e; mkdir -p /opt/krt/bin; cp ") + SVC_STANDIN_PATH + R"SH( /opt/krt/bin/krt
cp /opt/krt/scripts/krtd /etc/init.d/krtd; K="sh /etc/init.d/krtd"; F=/var/run/krtd.pid
services() {
  n=0
  for c in /proc/[0-9]*/cmdline; do [ "$(tr '\0' ' ' < "$c" 2>/dev/null)" = "./krt /svc " ] && n=$((n + 1)); done
  echo $n
}
step() {
  name=$1; shift; $K "$@" >/dev/null 2>&1; rc=$?
  if [ -e $F ]; then f=yes; else f=no; fi
  echo "$name: $rc pidfile=$f services=$(services)"
}
)SH";

// A file that cannot be opened gives an empty string and no error of its own, so the callers
// notice it through their pattern and line checks, which then all fail.
std::string fileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool exists(const std::string& path)
{
    struct stat st
    {};
    // lstat looks at the link itself. The rc folders hold symbolic links such as S99krtd, and with
    // stat a link whose target is missing would count as absent.
    return ::lstat(path.c_str(), &st) == 0;
}

// Keeps the lines printed by step, in their order, and drops the markers such as same-service,
// which carry no " pidfile=" and are looked up separately with has.
std::vector<std::string> stepLines(const Outcome& run)
{
    std::vector<std::string> found;
    for (const std::string& line : e2e::lines(run.output))
        if (line.find(" pidfile=") != std::string::npos)
            found.push_back(line);
    return found;
}

// Walks one sandbox through stopped, running, stale and foreign pid files, and a missing program.
// From status, 0 means running, 3 means neither service nor pid file, and 1 means a pid file
// without a service behind it. From reload, 3 comes in both states, and the running service keeps
// its pid.
TEST(InitScriptMustShow, EachActionInEachStateGivesItsExitCode)
{
    // The fourth field after the closing parenthesis in /proc/PID/stat is the session, so a value
    // equal to the pid shows a session leader. The stale pid belongs to a child already waited
    // for, so no process is left behind it. As signal targets, 0 means the caller's process group
    // and -1 every process it may signal; the background sleep would be hit by either, which is
    // why it must still run after that loop.
    const Outcome run = e2e::enterShell(kPrelude + R"SH(
step "status" status
step "start" start
P1=$(cat $F)
step "start again" start
[ "$(cat $F)" = "$P1" ] && echo same-service
readlink /proc/$P1/cwd; readlink /proc/$P1/fd/1
[ "$(sed 's/.*) //' /proc/$P1/stat | cut -d' ' -f4)" = "$P1" ] && echo own-session
step "status running" status
step "stop" stop
kill -0 $P1 2>/dev/null || echo stopped-service-gone
step "status stopped" status
step "restart stopped" restart
P2=$(cat $F)
step "restart running" restart
[ "$(cat $F)" != "$P2" ] && echo restart-made-a-new-service
step "stop again" stop
step "try-restart stopped" try-restart
step "force-reload stopped" force-reload
P3=$(cat $F)
step "reload running" reload
[ "$(cat $F)" = "$P3" ] && echo reload-kept-the-service
step "try-restart running" try-restart
[ "$(cat $F)" != "$P3" ] && echo try-restart-made-a-new-service
P4=$(cat $F)
step "force-reload running" force-reload
[ "$(cat $F)" != "$P4" ] && echo force-reload-made-a-new-service
step "stop after the reloads" stop
step "reload stopped" reload
sh -c 'exit 0' & D=$!; wait $D; echo $D > $F
step "status with a stale pid file" status
step "start over a stale pid file" start
step "stop over it" stop
sleep 300 & L=$!; echo $L > $F
step "status naming a sleep" status
step "stop naming a sleep" stop
kill -0 $L && echo sleep-runs
for v in 0 -1 abc ""; do
  echo "$v" > $F
  step "status of pid [$v]" status
  step "stop of pid [$v]" stop
done
kill -0 $L && echo sleep-still-runs
rm -f $F
export SVC_STANDIN_EXIT=3
step "start of a service that ends at once" start
unset SVC_STANDIN_EXIT
rm /opt/krt/bin/krt
step "start without the program" start
step "bogus" bogus
step "no word"
)SH");
    // The prelude's "set +e" keeps failing steps from ending the shell, and step ends with an
    // echo, so status 0 says only that the sequence ran to its end. The script's own exit codes
    // are in the step lines.
    ASSERT_EQ(run.status, 0) << run.output;
    // In "stop naming a sleep: 0 pidfile=yes services=0" the pid is alive but not the service's:
    // stop succeeds, leaves the file and signals nothing. services is 0 there because the count
    // takes only processes whose command line is exactly "./krt /svc", which also means that the
    // script has to start the program by that relative path.
    const std::vector<std::string> expected = {
        "status: 3 pidfile=no services=0",
        "start: 0 pidfile=yes services=1",
        "start again: 0 pidfile=yes services=1",
        "status running: 0 pidfile=yes services=1",
        "stop: 0 pidfile=no services=0",
        "status stopped: 3 pidfile=no services=0",
        "restart stopped: 0 pidfile=yes services=1",
        "restart running: 0 pidfile=yes services=1",
        "stop again: 0 pidfile=no services=0",
        "try-restart stopped: 0 pidfile=no services=0",
        "force-reload stopped: 0 pidfile=yes services=1",
        "reload running: 3 pidfile=yes services=1",
        "try-restart running: 0 pidfile=yes services=1",
        "force-reload running: 0 pidfile=yes services=1",
        "stop after the reloads: 0 pidfile=no services=0",
        "reload stopped: 3 pidfile=no services=0",
        "status with a stale pid file: 1 pidfile=yes services=0",
        "start over a stale pid file: 0 pidfile=yes services=1",
        "stop over it: 0 pidfile=no services=0",
        "status naming a sleep: 1 pidfile=yes services=0",
        "stop naming a sleep: 0 pidfile=yes services=0",
        "status of pid [0]: 1 pidfile=yes services=0",
        "stop of pid [0]: 0 pidfile=yes services=0",
        "status of pid [-1]: 1 pidfile=yes services=0",
        "stop of pid [-1]: 0 pidfile=yes services=0",
        "status of pid [abc]: 1 pidfile=yes services=0",
        "stop of pid [abc]: 0 pidfile=yes services=0",
        "status of pid []: 1 pidfile=yes services=0",
        "stop of pid []: 0 pidfile=yes services=0",
        "start of a service that ends at once: 1 pidfile=no services=0",
        "start without the program: 5 pidfile=no services=0",
        "bogus: 2 pidfile=no services=0",
        "no word: 2 pidfile=no services=0",
    };
    // Comparing the whole list makes a missing, additional or reordered step fail, not only a
    // wrong code.
    EXPECT_EQ(stepLines(run), expected) << run.output;
    // The markers show what a step line cannot: whether the pid stayed or changed, and that the
    // service runs in /opt/krt/bin, with its output on /dev/null, in a session of its own.
    for (const char* line : {"same-service", "/opt/krt/bin", "/dev/null", "own-session", "stopped-service-gone",
                             "restart-made-a-new-service", "reload-kept-the-service", "try-restart-made-a-new-service",
                             "force-reload-made-a-new-service", "sleep-runs", "sleep-still-runs"})
        EXPECT_TRUE(has(run, line)) << line << "\n" << run.output;
}

// The same script over the installed program: Krt's own service loop writes
// the pid file, ends on SIGUSR1 and removes it.
TEST(InitScriptMustShow, TheInstalledProgramStartsAndStopsAsTheService)
{
    std::string prelude = kPrelude;
    prelude.replace(prelude.find("mkdir -p /opt/krt/bin; cp "), std::string("mkdir -p /opt/krt/bin; cp ").size(),
                    "[ -x /opt/krt/bin/krt ] || exit 7; : ");
    const Outcome run =
        e2e::enter({"--seed", kSource + "/devhost/scenarios/krt.json", "--", "/bin/sh", "-c", prelude + R"SH(
step "status" status
step "start" start
step "start again" start
step "status running" status
step "stop" stop
step "status stopped" status
step "restart" restart
step "stop after the restart" stop
sh -c 'exit 0' & D=$!; wait $D; echo $D > $F
step "status with a stale pid file" status
step "bogus" bogus
)SH"});
    // A status of 7 here comes from the changed prelude and means that the sandbox had no
    // executable /opt/krt/bin/krt.
    ASSERT_EQ(run.status, 0) << run.output;
    // The last line has pidfile=yes, unlike "bogus" in the test above, because the stale pid file
    // written for the status step is still there: neither status nor an unknown word removes it.
    const std::vector<std::string> expected = {
        "status: 3 pidfile=no services=0",
        "start: 0 pidfile=yes services=1",
        "start again: 0 pidfile=yes services=1",
        "status running: 0 pidfile=yes services=1",
        "stop: 0 pidfile=no services=0",
        "status stopped: 3 pidfile=no services=0",
        "restart: 0 pidfile=yes services=1",
        "stop after the restart: 0 pidfile=no services=0",
        "status with a stale pid file: 1 pidfile=yes services=0",
        "bogus: 2 pidfile=yes services=0",
    };
    EXPECT_EQ(stepLines(run), expected) << run.output;
}

TEST(InitScriptFiles, TheHeaderAndTheUnitSayWhatTheServiceIs)
{
    const std::string script = fileText(kSource + "/scripts/krtd");
    // Each pattern is searched on its own, so the order of the header lines is not checked. " +"
    // accepts any padding after the colon, and the escaped dollar matches the literal one in names
    // such as $network.
    for (const char* pattern : {"^#!/bin/sh\n", "\n### BEGIN INIT INFO\n", "\n# Provides: +krtd\n",
                                "\n# Required-Start: +\\$network \\$syslog \\$remote_fs\n",
                                "\n# Default-Start: +2 3 4 5\n", "\n# Default-Stop: +0 1 6\n", "\n### END INIT INFO\n"})
        EXPECT_TRUE(std::regex_search(script, std::regex(pattern))) << pattern;
    const std::vector<std::string> unit = e2e::lines(fileText(kSource + "/scripts/krt.service"));
    // Lines are compared whole, but not which section they stand in. SIGUSR1 has to agree with the
    // signal that ends Krt's service loop, and mixed sends it to the main process alone, so a
    // running component is not hit by it. 3720 seconds are the 3600 of that hour and 120 more.
    for (const char* line : {"Documentation=file:/opt/krt/doc/OnDemandHelp.txt", "After=network-online.target",
                             "Wants=network-online.target", "[Service]", "Type=simple", "WorkingDirectory=/opt/krt/bin",
                             "ExecStart=/opt/krt/bin/krt /svc", "KillSignal=SIGUSR1", "KillMode=mixed",
                             // An installation under way may take the hour Krt
                             // waits for a component, and its result's write.
                             "TimeoutStopSec=3720", "[Install]", "WantedBy=multi-user.target"})
        EXPECT_NE(std::find(unit.begin(), unit.end(), line), unit.end()) << line;
}

TEST(ServiceUnit, VerifiesCleanlyWithTheProgramInPlace)
{
    // The program is copied into place first because verify complains about an ExecStart whose
    // program does not exist. Without the analyzer the shell ends with 0, so that the test reaches
    // its skip instead of failing at the status.
    const Outcome run =
        e2e::enterShell(std::string("command -v systemd-analyze >/dev/null || { echo no-analyzer; exit 0; }\n"
                                    "mkdir -p /opt/krt/bin; cp ")
                        + SVC_STANDIN_PATH + " /opt/krt/bin/krt\n"
                        + "systemd-analyze verify /opt/krt/scripts/krt.service; echo \"verify=$?\"");
    ASSERT_EQ(run.status, 0) << run.output;
    if (has(run, "no-analyzer"))
        GTEST_SKIP() << "systemd-analyze is not installed: the unit is not verified";
    // The whole output is compared, so a warning fails the test even when verify itself exits with
    // 0.
    EXPECT_EQ(run.output, "verify=0\n") << "no complaint at all";
}

// systemd's stop of the installed unit, played in the stand-in host: the
// service runs in a session of its own, as a unit runs in its own control
// group; the stop sends the unit's KillSignal as its KillMode says (to every
// process of the group, or to the main process alone), waits for the main
// process and then kills what is left. The queue holds one component that
// runs until it is released, a few seconds after the stop.
const std::string kSystemdStop = R"SH(
set -u
S=/run/devhost; U=/opt/krt/scripts/krt.service; F=/var/run/krtd.pid
key() { sed -n "s/^$1=//p" "$U" | tail -n 1; }
signal=$(key KillSignal); signal=${signal:-SIGTERM}; signal=${signal#SIG}
mode=$(key KillMode); mode=${mode:-control-group}
members() {
  for s in /proc/[0-9]*/stat; do
    [ "$(sed 's/.*) //' "$s" 2>/dev/null | cut -d' ' -f4)" = "$P" ] || continue
    p=${s#/proc/}; echo "${p%/stat}"
  done
}
# bounded SECONDS WHAT COMMAND...
bounded() {
  n=$(($1 * 10)); what=$2; shift 2
  until "$@"; do n=$((n - 1)); [ $n -gt 0 ] || { echo "no $what"; cat /tmp/svc.out; exit 1; }; sleep 0.1; done
}
component_runs() { grep -q '"pid"' $S/vmexe/calls 2>/dev/null; }
service_gone() { st=$(sed 's/.*) //' /proc/$P/stat 2>/dev/null | cut -c1); [ -z "$st" ] || [ "$st" = Z ]; }
(cd "$(key WorkingDirectory)" && exec setsid $(key ExecStart)) </dev/null >/tmp/svc.out 2>&1 &
P=$!
bounded 60 "component started by the service" component_runs
C=$(tail -n 1 $S/vmexe/calls | python3 -c 'import json, sys; print(json.load(sys.stdin)["pid"])')
echo "stop: $mode $signal"
case $mode in
  control-group) for p in $(members); do kill -s "$signal" "$p" 2>/dev/null; done ;;
  none) ;;
  *) kill -s "$signal" "$P" ;;
esac
sleep 2
kill -0 "$C" 2>/dev/null && echo component-ran-on
touch $S/vmexe/release
bounded 60 "end of the service" service_gone
wait "$P"; echo "service-exit=$?"
[ "$mode" = process ] || [ "$mode" = none ] || for p in $(members); do kill -KILL "$p" 2>/dev/null; done
[ -e $F ] && echo pidfile-left
vsksimctl '{"cmd":"resource","path":"/redfish/v1/UpdateService/UpdateTaskQueue/1/"}' '{"cmd":"resource","path":"/redfish/v1/systems/1/zkkrt/"}' | python3 -c '
import json, sys
entry, root = (json.loads(line)["document"] for line in sys.stdin)
print("entry=%s/%s" % (entry["State"], entry.get("Result", {}).get("MessageId")))
print("ServiceState=" + root["ServiceState"])'
echo "error-records=$(cat /var/tmp/krt/krtservice_*.log | grep -c '^\[ERROR\]')"
echo "symbol-notes=$(cat /var/tmp/krt/krtservice_*.log | grep -c '^\[INFO\].*Unable to find symbol')"
)SH";

// Runs kSystemdStop against a seeded queue. setsid makes the service's pid $P also its session
// number, which is how members finds the processes that stand for the control group. key takes the
// last value of a setting, and SIGTERM and control-group stand in for absent ones, as in systemd.
// Each bounded wait polls every 0.1 seconds, so 60 means 600 tries before it prints the service's
// output and gives up.
TEST(ServiceUnit, StoppedAsSystemdStopsItDuringAnInstallationTheEntryCompletes)
{
    const std::string folder = e2e::makeTempFolder("unitstop");
    ASSERT_FALSE(folder.empty());
    const std::string entries = folder + "/entries.json";
    {
        // The inner block closes the stream, which puts the text on disk before make-queue-seed
        // reads it.
        std::ofstream out(entries);
        // "--block" holds the component until the script touches the release file, so the stop
        // surely falls into a running installation. Then it exits with 0, which the entry should
        // show as Success.
        out << R"([{"name": "Long tool", "component": {"filename": "longtool.zip", "version": "1.0",
                   "make": ["--layout", "vmexe", "--block", "--exit", "0"]}}])";
    }
    const std::string seed = folder + "/seed.json";
    const Outcome made =
        e2e::run({kSource + "/devhost/lib/make-queue-seed", "--set", "root.Mode=AutoDeploy", "--set",
                  "root.OperationRequestor=OS Administrator", "--set", "root.ServiceState=Stopped", entries, seed});
    ASSERT_EQ(made.status, 0) << made.output;
    const Outcome run = e2e::enter({"--seed", seed, "--", "/bin/sh", "-c", kSystemdStop});
    // The folder goes before the status is checked, since a failed ASSERT returns from the test at
    // once. The sandbox has ended by then and no longer needs the seed.
    e2e::removeTempFolder(folder);
    ASSERT_EQ(run.status, 0) << run.output;
    // "stop: mixed USR1" shows that the values were read from the unit. component-ran-on is
    // printed two seconds after the signal, and Complete/Success shows that the service still
    // waited for the component and wrote its result before it ended with 0.
    for (const char* line :
         {"stop: mixed USR1", "component-ran-on", "service-exit=0", "entry=Complete/Success", "ServiceState=Stopped"})
        EXPECT_TRUE(has(run, line)) << line << "\n" << run.output;
    // The script looks for the pid file only after the service's end, so its presence would mean
    // that the service did not remove it.
    EXPECT_FALSE(has(run, "pidfile-left")) << run.output;
    // A normal run: nothing went wrong, and nothing was noted that is not news.
    EXPECT_TRUE(has(run, "error-records=0")) << run.output;
    EXPECT_TRUE(has(run, "symbol-notes=0")) << run.output;
}

// The first entry of the machine's /etc/init.d, or empty.
std::string machineInitScript()
{
    std::string found;
    if (DIR* dir = ::opendir("/etc/init.d")) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            // readdir promises no order, so any other script will do. krtd is passed over because
            // the test writes that name itself. The result stays empty when the folder is missing
            // or has nothing else, and the test then leaves out the machine-script checks.
            if (name != "." && name != ".." && name != "krtd") {
                found = name;
                break;
            }
        }
        ::closedir(dir);
    }
    return found;
}

// The first sandbox writes the service folders and removes one of the machine's scripts, the
// second looks for leftovers, and the machine itself is checked last.
TEST(ServiceFolders, WritableInEachSandboxAloneWhileTheSystemStaysReadOnly)
{
    const std::vector<std::string> written = {"/etc/init.d/krtd",
                                              "/etc/rc.d/rc3.d/S99krtd",
                                              "/etc/rc.d/rc5.d/S99krtd",
                                              "/etc/rc.d/rc6.d/K15krtd",
                                              "/usr/lib/systemd/system/krt.service",
                                              "/usr/lib/systemd/scripts/krtd"};
    // Recorded before any sandbox runs, because a machine may have some of these files already:
    // the last loop asks for no change, not for absence.
    std::vector<bool> before;
    for (const std::string& path : written)
        before.push_back(exists(path));
    const std::string machine = machineInitScript();
    // Under "set -e" an unexpected failure ends the shell, while the probes that must fail carry
    // "|| echo", which turns the failure into a marker. The 4 written to the fail file becomes the
    // exit code of the next systemctl call, hence disable=4, and the calls file lists both calls
    // with tabs between the words.
    const Outcome first = e2e::enterShell(
        R"SH(
set -e
stat -c '%a %n' /opt/krt/scripts/krtd /opt/krt/scripts/krt.service
cmp /opt/krt/scripts/krtd )SH"
        + kSource + R"SH(/scripts/krtd && cmp /opt/krt/scripts/krt.service )SH" + kSource
        + R"SH(/scripts/krt.service && echo installed-as-in-the-checkout
cp /opt/krt/scripts/krtd /etc/init.d/krtd
for n in 3 5; do ln -s ../../init.d/krtd /etc/rc.d/rc$n.d/S99krtd; done
ln -s ../../init.d/krtd /etc/rc.d/rc6.d/K15krtd
mkdir -p /usr/lib/systemd/scripts /usr/lib/systemd/system
cp /opt/krt/scripts/krtd /usr/lib/systemd/scripts/krtd; cp /opt/krt/scripts/krt.service /usr/lib/systemd/system/
echo service-folders-written
M=")SH" + machine
        + R"SH("; if [ -n "$M" ]; then test -e "/etc/init.d/$M" && rm "/etc/init.d/$M" && echo machine-script-hidden; fi
touch /etc/krt-probe 2>/dev/null || echo etc-read-only
touch /usr/krt-probe 2>/dev/null || echo usr-read-only
systemctl enable /usr/lib/systemd/system/krt.service
echo 4 > /run/devhost/fail/systemctl
systemctl disable /usr/lib/systemd/system/krt.service 2>/dev/null || echo "disable=$?"
cat /run/devhost/calls/systemctl
)SH");
    ASSERT_EQ(first.status, 0) << first.output;
    for (const char* line :
         {"755 /opt/krt/scripts/krtd", "644 /opt/krt/scripts/krt.service", "installed-as-in-the-checkout",
          "service-folders-written", "etc-read-only", "usr-read-only", "disable=4",
          "enable\t/usr/lib/systemd/system/krt.service", "disable\t/usr/lib/systemd/system/krt.service"})
        EXPECT_TRUE(has(first, line)) << line << "\n" << first.output;
    if (!machine.empty()) {
        EXPECT_TRUE(has(first, "machine-script-hidden")) << first.output;
        // Checked from the test process, outside the sandbox, where the script removed inside must
        // still be.
        EXPECT_TRUE(exists("/etc/init.d/" + machine)) << "removed inside the sandbox only";
    }
    std::string check;
    for (const std::string& path : written)
        check += "test -e " + path + " && echo \"left: " + path + "\"; ";
    // Each path found would add a "left:" line, so the output is exactly "checked" only when none
    // is there. The closing echo also keeps the last failed test from becoming the exit code.
    const Outcome second = e2e::enterShell(check + "echo checked");
    EXPECT_EQ(second.output, "checked\n") << "a sandbox sees nothing of another's";
    for (size_t i = 0; i < written.size(); ++i)
        EXPECT_EQ(exists(written[i]), before[i]) << written[i] << " on the machine";
}

} // namespace
