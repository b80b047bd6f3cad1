// REGISTER, START and STOP as an administrator runs them: the installed krt
// in the stand-in host, on seeds with Krt registered, the real "krt /svc" it
// starts and signals, and ServiceState as vsksim holds it. The waits (5 s
// after the installation, 20 s after a start or a stop signal) pass on the
// moved clock, at a tenth: the service they wait for starts in real time.
#include "devhost_run.h"
#include "json_text.h"
#include "seedsuite.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string kSource = KRT_SOURCE_DIR;

// STATE prints the root's ServiceState; "service" prints "live" when the pid
// file names a live krt /svc, with its folder.
const std::string kPrelude = R"SH(
set -e; cd /tmp; F=/var/run/krtd.pid
state() { vsksimctl '{"cmd":"resource","path":"/redfish/v1/systems/1/zkkrt/"}' | sed 's/.*"ServiceState":"\([^"]*\)".*/state=\1/'; }
service() {
  if [ -s $F ] && [ "$(tr '\0' ' ' < /proc/$(cat $F)/cmdline)" = "/opt/krt/bin/krt /svc " ]; then
    echo "service=live cwd=$(readlink /proc/$(cat $F)/cwd)"
  else
    echo "service=none pidfile=$([ -e $F ] && echo yes || echo no)"
  fi
}
)SH";

class ServiceCommands : public e2e::SeedSuite<ServiceCommands>
{
protected:
    static void SetUpTestSuite()
    {
        makeFolder("krt-service-e2e");
        makeSeed({"--set", "root.Mode=AutoStage"}, "autostage.json");
        makeSeed({"--set", "root.Mode=AutoStage", "--set", "settings.RequestStatus=Staging"}, "staging.json");
    }

    // MOVED: the program on a clock moved sixty-fold.
    static e2e::Outcome inHost(const std::string& seed, const std::string& script, bool moved = false)
    {
        return enterOn(seed, moved ? e2e::kClockScale : e2e::kHostPaceClockScale, kPrelude + script);
    }
};

} // namespace

TEST_F(ServiceCommands, RegisterInstallsAndStartsTheOneServiceAndStopEndsIt)
{
    const e2e::Outcome run = inHost("autostage.json", R"SH(
echo @@register; krt -register && echo "exit=0" || echo "exit=$?"
echo @@registered; [ -x /etc/init.d/krtd ] && echo script=installed; service; state
echo @@second; P1=$(cat $F); rc=0; (cd /opt/krt/bin && exec timeout 20 ./krt /svc) >/dev/null 2>&1 || rc=$?; echo "exit=$rc"
[ "$(cat $F)" = "$P1" ] && echo pidfile=first; service; state
cat /var/tmp/krt/krtservice_*.log | grep -c "Another KRT service holds /var/run/krtd.pid; this one ends" || true
echo @@start; krt -start && echo "exit=0" || echo "exit=$?"
echo @@stop; krt -stop && echo "exit=0" || echo "exit=$?"
echo @@stopped; service; state
echo @@stop-again; krt -stop && echo "exit=0" || echo "exit=$?"
)SH");
    ASSERT_EQ(run.status, 0) << run.output;
    auto sections = e2e::sections(run.output);
    EXPECT_EQ(e2e::lines(sections["register"]),
              (std::vector<std::string>{"KRT Service started successfully", "Registration successful", "exit=0"}))
        << run.output;
    EXPECT_EQ(e2e::lines(sections["registered"]),
              (std::vector<std::string>{"script=installed", "service=live cwd=/opt/krt/bin", "state=Running"}))
        << run.output;
    // A second service ends at once and leaves the first, its pid file and
    // its published state alone.
    EXPECT_EQ(
        e2e::lines(sections["second"]),
        (std::vector<std::string>{"exit=1", "pidfile=first", "service=live cwd=/opt/krt/bin", "state=Running", "1"}))
        << run.output;
    EXPECT_EQ(e2e::lines(sections["start"]), (std::vector<std::string>{"KRT Service is already running", "exit=0"}));
    EXPECT_EQ(
        e2e::lines(sections["stop"]),
        (std::vector<std::string>{"KRT Service accepted the stop request successfully",
                                  "KRT Service is running; stopping it", "KRT Service stopped successfully", "exit=0"}))
        << run.output;
    EXPECT_EQ(e2e::lines(sections["stopped"]), (std::vector<std::string>{"service=none pidfile=no", "state=Stopped"}));
    EXPECT_EQ(e2e::lines(sections["stop-again"]),
              (std::vector<std::string>{"KRT Service accepted the stop request successfully",
                                        "KRT is not running as a service", "exit=0"}));
}

TEST_F(ServiceCommands, StopNeverSignalsAProcessThatIsNotTheService)
{
    const e2e::Outcome run = inHost("autostage.json", R"SH(
cp /opt/krt/scripts/krtd /etc/init.d/krtd
sleep 300 & L=$!; echo $L > $F
echo @@stop; krt -stop && echo "exit=0" || echo "exit=$?"
echo @@after; kill -0 $L && echo sleep-runs; state
)SH");
    ASSERT_EQ(run.status, 0) << run.output;
    auto sections = e2e::sections(run.output);
    EXPECT_EQ(e2e::lines(sections["stop"]),
              (std::vector<std::string>{
                  "KRT Service accepted the stop request successfully", "KRT is not running as a service",
                  "The KRT service pid file /var/run/krtd.pid names no running KRT service", "exit=0"}))
        << run.output;
    EXPECT_EQ(e2e::lines(sections["after"]), (std::vector<std::string>{"sleep-runs", "state=Stopped"}));
}

TEST_F(ServiceCommands, ARunningRequestRefusesTheStopAndTheRegistration)
{
    const e2e::Outcome run = inHost("staging.json", R"SH(
echo @@stop; krt -stop && echo "exit=0" || echo "exit=failed"
echo @@register; krt -register && echo "exit=0" || echo "exit=failed"
echo @@start; krt -start && echo "exit=0" || echo "exit=failed"
echo @@after; [ -e /etc/init.d/krtd ] || echo script=none; service
)SH");
    ASSERT_EQ(run.status, 0) << run.output;
    auto sections = e2e::sections(run.output);
    EXPECT_EQ(
        e2e::lines(sections["stop"]),
        (std::vector<std::string>{"Current deploy status is Staging. stop command is not allowed", "exit=failed"}))
        << run.output;
    EXPECT_EQ(
        e2e::lines(sections["register"]),
        (std::vector<std::string>{"Current deploy status is Staging. Register command is not allowed", "exit=failed"}))
        << run.output;
    EXPECT_EQ(
        e2e::lines(sections["start"]),
        (std::vector<std::string>{"Current deploy status is Staging. start command is not allowed", "exit=failed"}))
        << run.output;
    EXPECT_EQ(e2e::lines(sections["after"]), (std::vector<std::string>{"script=none", "service=none pidfile=no"}));
}

namespace {

// A service that takes longer than the stop's 20 s: held with SIGSTOP until
// the stop command shows its wait, it then ends and the stop's next look
// finds it gone. The service is held between its cycles, once the first has
// ended: held amid a request it would keep the REST lock the stop waits for.
// The clock moves at the host's pace, not faster: the stop gives up 300 clock
// seconds after its first wait, and the test must let the held service go
// within them also on a loaded machine.
TEST_F(ServiceCommands, AStopThatOutlastsItsFirstWaitPollsUntilTheServiceHasEnded)
{
    const e2e::Outcome run = inHost("autostage.json", R"SH(
cp /opt/krt/scripts/krtd /etc/init.d/krtd
(cd /opt/krt/bin && exec /opt/krt/bin/krt /svc) >/tmp/svc.out 2>&1 & P=$!
n=0; until grep -qs "PollingIntervalInMinutes=" /var/tmp/krt/krtservice_*.log; do
  n=$((n + 1)); [ $n -le 600 ] || { echo "no first cycle"; exit 1; }; sleep 0.1
done
kill -STOP $P
(krt -stop; echo "exit=$?") >/tmp/stop.out 2>&1 & S=$!
n=0; until grep -q "Waiting for KRT Service to stop" /tmp/stop.out; do
  n=$((n + 1)); [ $n -le 600 ] || { echo "no wait shown"; cat /tmp/stop.out; exit 1; }; sleep 0.1
done
echo @@held; service
kill -CONT $P
wait $S
echo @@stop; cat /tmp/stop.out
echo @@after; service; state
)SH",
                                    false);
    ASSERT_EQ(run.status, 0) << run.output;
    auto sections = e2e::sections(run.output);
    EXPECT_EQ(e2e::lines(sections["held"]), (std::vector<std::string>{"service=live cwd=/opt/krt/bin"})) << run.output;
    EXPECT_EQ(e2e::lines(sections["stop"]),
              (std::vector<std::string>{"KRT Service accepted the stop request successfully",
                                        "KRT Service is running; stopping it", "Waiting for KRT Service to stop",
                                        "KRT Service stopped successfully", "exit=0"}))
        << run.output;
    EXPECT_EQ(e2e::lines(sections["after"]), (std::vector<std::string>{"service=none pidfile=no", "state=Stopped"}));
}

} // namespace
