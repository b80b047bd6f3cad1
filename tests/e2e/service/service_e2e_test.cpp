// "krt /svc", the installed program, in the stand-in host on krt.json with
// Krt registered: what it publishes, the pid file, what an idle cycle asks of
// the management processor, and how the stop signals end it. The cycles
// after the first come on a moved clock (a 2-minute interval in 2 s); one
// case runs the shipped program, which keeps the real clock.
#include "devhost_run.h"
#include "json_text.h"
#include "seeds.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using e2e::has;
using e2e::Outcome;

const std::string kSource = KRT_SOURCE_DIR;

// The seed: Krt registered, a 2-minute interval, the service published as stopped.
std::string makeSeed(const std::string& folder)
{
    const std::string seed = folder + "/seed.json";
    const Outcome made = e2e::run({"/bin/sh", "-c",
                                   "echo '[]' | \"$0\" --set root.PollingIntervalInMinutes=2 "
                                   "--set root.ServiceState=Stopped - \"$1\"",
                                   kSource + "/devhost/lib/make-queue-seed", seed});
    EXPECT_EQ(made.status, 0) << made.output;
    return seed;
}

// The helpers of the scripts below. A cycle's end shows in the service's log
// as its update-mode record (an empty queue and no request here).
const std::string kHelpers = R"SH(
set -e
F=/var/run/krtd.pid
requests() {
  vsksimctl '{"cmd":"requests","source":"channel"}' | python3 -c '
import json, sys
for r in json.load(sys.stdin)["requests"]:
    print(r["method"], r["path"], r["status"])'
}
state() {
  vsksimctl '{"cmd":"resource","path":"/redfish/v1/systems/1/zkkrt/"}' | python3 -c '
import json, sys
reply = json.load(sys.stdin)
print("ServiceState=" + reply["document"]["ServiceState"])'
}
cycles() { cat /var/tmp/krt/*.log 2>/dev/null | grep -c "request is empty and Vsk queue is empty" || true; }
# Waits until N cycles ended, at most LIMIT seconds, while the service runs.
wait_cycles() {
  n=0
  while [ "$(cycles)" -lt "$1" ]; do
    kill -0 "$P" 2>/dev/null || { echo "the service ended early"; cat /tmp/svc.out; exit 1; }
    n=$((n + 1)); [ $n -le $(($2 * 10)) ] || { echo "no cycle $1 within $2 s"; exit 1; }
    sleep 0.1
  done
  sleep 0.5
}
start() {
  (cd /opt/krt/bin && exec ./krt /svc) >/tmp/svc.out 2>&1 &
  P=$!
  n=0
  until [ -s $F ]; do n=$((n + 1)); [ $n -le 200 ] || { echo "no pid file"; exit 1; }; sleep 0.1; done
}
# Sends the signal and prints how the service ended.
stop() {
  t0=$(date +%s); kill -"$1" "$P"; rc=0; wait "$P" || rc=$?; t1=$(date +%s)
  echo "exit=$rc"; echo "stop-seconds=$((t1 - t0))"
  state
  if [ -e $F ]; then echo "pidfile"; else echo "no-pidfile"; fi
}
)SH";

std::string section(const Outcome& run, const std::string& name)
{
    const auto parts = e2e::sections(run.output);
    return parts.count(name) ? parts.at(name) : std::string();
}

void expectStoppedWithin(const std::string& part, const char* why)
{
    SCOPED_TRACE(why);
    const Outcome stopped{0, part};
    EXPECT_TRUE(has(stopped, "exit=0")) << part;
    EXPECT_TRUE(has(stopped, "ServiceState=Stopped")) << part;
    EXPECT_TRUE(has(stopped, "no-pidfile")) << part;
    // One turn of the wait is a 5 s sleep, which the signal cuts short.
    const size_t at = part.find("stop-seconds=");
    ASSERT_NE(at, std::string::npos) << part;
    EXPECT_LE(std::atoi(part.c_str() + at + 13), 10) << part;
}

TEST(ServiceMustShow, RunningPidFileAnIdleCycleOfFourReadsAndBothStopSignals)
{
    const std::string folder = e2e::makeTempFolder("krt-service-e2e");
    ASSERT_FALSE(folder.empty());
    const std::string seed = makeSeed(folder);
    const Outcome run = e2e::enter({"--seed", seed, "--clock-scale", "60", "--", "/bin/sh", "-c", kHelpers + R"SH(
echo @@before; state
start
echo @@started; state
[ "$(cat $F)" = "$P" ] && echo "pidfile-names-the-service"
wait_cycles 1 30
vsksimctl --quiet '{"cmd":"requests","clear":true}'
wait_cycles 2 30
echo @@idle; requests
echo @@usr1; stop USR1
start
wait_cycles 3 30
echo @@term; stop TERM
echo @@end
)SH"});
    e2e::removeTempFolder(folder);
    ASSERT_EQ(run.status, 0) << run.output;

    EXPECT_TRUE(has(Outcome{0, section(run, "before")}, "ServiceState=Stopped")) << run.output;
    const Outcome started{0, section(run, "started")};
    EXPECT_TRUE(has(started, "ServiceState=Running")) << run.output;
    EXPECT_TRUE(has(started, "pidfile-names-the-service")) << run.output;

    // The root, Settings, the appliance's missing page (which ends the
    // re-read) and the task queue; "Running" is already published.
    const std::vector<std::string> idle = {
        "GET /redfish/v1/systems/1/zkkrt/ 200",
        "GET /redfish/v1/systems/1/zkkrt/settings/ 200",
        "GET /redfish/v1/systems/1/zkserversettings/firmwaredriverbaselinesettings/ 404",
        "GET /redfish/v1/updateService/updatetaskqueue/ 200",
    };
    EXPECT_EQ(e2e::lines(section(run, "idle")), idle) << run.output;

    expectStoppedWithin(section(run, "usr1"), "SIGUSR1");
    expectStoppedWithin(section(run, "term"), "SIGTERM");
}

// The pid file is the service's lock. A folder where it belongs: the service
// cannot be the one service, so it ends with 1 before it publishes anything.
// A link there goes as a name, the file it names untouched.
TEST(ServiceStart, APidFileThatCannotBeTheLockEndsTheServiceAndALinkIsNeverWrittenThrough)
{
    const std::string folder = e2e::makeTempFolder("krt-service-e2e");
    ASSERT_FALSE(folder.empty());
    const std::string seed = makeSeed(folder);
    const Outcome run = e2e::enter({"--seed", seed, "--", "/bin/sh", "-c", kHelpers + R"SH(
echo @@folder; mkdir $F
rc=0; (cd /opt/krt/bin && exec ./krt /svc) >/tmp/svc.out 2>&1 || rc=$?
echo "exit=$rc"; state
[ -d $F ] && echo "folder-left"
cat /var/tmp/krt/*.log | grep -c "cannot be used as the service's lock; the service ends" || true
cat /var/tmp/krt/*.log | grep -c "Service started" || true
rmdir $F
echo @@link; echo victim > /tmp/victim; ln -s /tmp/victim $F
(cd /opt/krt/bin && exec ./krt /svc) >/tmp/svc.out 2>&1 &
P=$!
n=0
until [ ! -L $F ] && [ -s $F ]; do n=$((n + 1)); [ $n -le 200 ] || { echo "no pid file"; exit 1; }; sleep 0.1; done
echo "link-replaced"; [ "$(cat $F)" = "$P" ] && echo "pidfile-names-the-service"; cat /tmp/victim
stop TERM
)SH"});
    e2e::removeTempFolder(folder);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(e2e::lines(section(run, "folder")),
              (std::vector<std::string>{"exit=1", "ServiceState=Stopped", "folder-left", "1", "0"}))
        << run.output;
    const Outcome linked{0, section(run, "link")};
    EXPECT_TRUE(has(linked, "link-replaced")) << run.output;
    EXPECT_TRUE(has(linked, "pidfile-names-the-service")) << run.output;
    EXPECT_TRUE(has(linked, "victim")) << run.output;
    EXPECT_TRUE(has(linked, "no-pidfile")) << run.output;
}

// The shipped program with a scale in its environment: a moved clock would
// bring the next cycle of the 2-minute interval within two seconds; the
// real one only runs the first, and a stop cuts its real 5 s turn short.
TEST(ServiceRealClock, TheShippedProgramReadsNoScaleAndAStopCutsItsTurnShort)
{
    const std::string folder = e2e::makeTempFolder("krt-service-e2e");
    ASSERT_FALSE(folder.empty());
    const std::string seed = folder + "/seed.json";
    const Outcome made = e2e::run({"/bin/sh", "-c", "echo '[]' | \"$0\" --set root.PollingIntervalInMinutes=2 - \"$1\"",
                                   kSource + "/devhost/lib/make-queue-seed", seed});
    ASSERT_EQ(made.status, 0) << made.output;
    const Outcome run = e2e::enter({"--seed", seed, "--", "/bin/sh", "-c", kHelpers + R"SH(
export KRT_CLOCK_SCALE=60
start
wait_cycles 1 30
sleep 3
echo "cycles=$(cycles)"
echo @@usr1; stop USR1
)SH"});
    e2e::removeTempFolder(folder);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(has(run, "cycles=1")) << run.output;
    expectStoppedWithin(section(run, "usr1"), "SIGUSR1");
}

// The management processor refuses the channel (its certificate request
// answered with a non-zero status) from the service's start, for three
// minutes on the moved clock: the service logs the failure and tries again
// every two minutes instead of ending or logging it every turn, and once the
// channel is back its next cycle runs and publishes it as running.
TEST(ServiceStart, AManagementProcessorThatCannotBeReachedAtTheStartLeavesTheServicePolling)
{
    const std::string folder = e2e::makeTempFolder("krt-service-e2e");
    ASSERT_FALSE(folder.empty());
    const std::string seed = makeSeed(folder);
    const Outcome run = e2e::enter({"--seed", seed, "--clock-scale", "60", "--", "/bin/sh", "-c", kHelpers + R"SH(
pki=$(vsksimctl '{"cmd":"security"}' | python3 -c 'import json, sys; print(json.load(sys.stdin)["pki_dir"])')
vsksimctl --quiet '{"cmd":"security","set":{"pki_dir":"/nonexistent"}}'
start
sleep 3
echo "failures=$(cat /var/tmp/krt/*.log | grep -c "Application error: Communication to Vsk failed")"
echo "ended=$(cat /var/tmp/krt/*.log | grep -c "The service ends early")"
vsksimctl --quiet "{\"cmd\":\"security\",\"set\":{\"pki_dir\":\"$pki\"}}"
wait_cycles 1 30
echo @@back; state
echo @@stop; stop USR1
)SH"});
    e2e::removeTempFolder(folder);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(has(run, "ended=0")) << run.output;
    // Two or three tries of a few records each, not one every 5 s turn.
    const size_t at = run.output.find("failures=");
    ASSERT_NE(at, std::string::npos) << run.output;
    const int failures = std::atoi(run.output.c_str() + at + 9);
    EXPECT_GE(failures, 1) << run.output;
    EXPECT_LE(failures, 12) << run.output;
    EXPECT_TRUE(has(Outcome{0, section(run, "back")}, "ServiceState=Running")) << run.output;
    expectStoppedWithin(section(run, "stop"), "SIGUSR1 after the failed start");
}

} // namespace
