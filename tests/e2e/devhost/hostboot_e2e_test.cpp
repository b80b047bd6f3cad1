// The stand-in host's boot cycle (devhost/lib/host-boot.sh) with the installed
// "krt /svc" (a stand-in one where a service must misbehave), and the host
// commands of the esxcli stand-in that the reboot road runs: reboot requests
// and the maintenance mode.
// The waits pass on the moved clock (devhost/enter --clock-scale).
#include "devhost_run.h"
#include "json_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using e2e::has;
using e2e::Outcome;

const std::string kSource = KRT_SOURCE_DIR;
const std::string kSeed = kSource + "/devhost/scenarios/krt.json";
// This is an environment assignment, not a script line: it reaches the host through the second
// argument of inHost, and only the full boot cycle below passes it.
const std::string kBootHost = "KRT_HOST_SCENARIO=" + kSource + "/tests/e2e/devhost/scenarios/boot.host";

// S the stand-ins' state, host-boot.sh sourced; the installed krt is the
// service.
const std::string kPrelude = std::string("set -e; S=/run/devhost; P=") + HOST_PROBE_PATH + R"(
. "$KRT_DEVHOST/lib/host-boot.sh"
)";
// The stand-in "krt /svc" in its place, for services that misbehave.
const std::string kStandIn = std::string("mkdir -p /opt/krt/bin; cp ") + SVC_STANDIN_PATH + " /opt/krt/bin/krt\n";

// The prelude turns on "set -e", so the first failing command ends SCRIPT and its status becomes
// the run's. A script that expects failures has to say "set +e" first or catch them with "||".
Outcome inHost(const std::string& script, const std::vector<std::string>& env = {})
{
    return e2e::enter({"--seed", kSeed, "--clock-scale", e2e::kClockScale, "--", "/bin/sh", "-c", kPrelude + script},
                      env);
}

// Reads the number right after the first TAG: with "boot=1 7300" and the tag "boot=1 " the result
// is 7300, and whatever follows the digits is ignored. A missing tag gives -1, which fails the
// callers' lower bounds; a tag with no number after it makes std::stol throw.
long secondsAfter(const std::string& text, const std::string& tag)
{
    const size_t at = text.find(tag);
    return at == std::string::npos ? -1 : std::stol(text.substr(at + tag.size()));
}

// All rows share one host and one shell run. Each writes a section under its own name, and the
// checks follow once the shell has ended.
TEST(EsxcliHostCommands, RebootRequestsAndMaintenanceModeAsTheirKnobsSay)
{
    struct Row
    {
        // Doubles as the section's tag and stands unquoted in the script, so it must be unique and
        // free of shell syntax.
        std::string name;
        std::string knobs;   // shell run first
        std::string command; // the esxcli arguments
        int status;
        // Empty means that the output is not checked, not that nothing may be printed.
        std::string printed; // a whole line of the output, or empty
        bool recorded;       // a line was added to $S/reboots
    };
    // The shell expands $M, not C++; the quotes around it keep the message a single argument.
    const std::string reboot = "system shutdown reboot -d 0 -r \"$M\"";
    // Order matters for the recorded rows: the end section reads the last line of $S/reboots and
    // expects a delay of 0. That line comes from "reboot allowed by 0"; a recorded row with
    // another delay placed after it would break the check.
    const std::vector<Row> rows = {
        {"reboot", "", reboot, 0, "", true},
        {"reboot after a delay", "", "system shutdown reboot -d 30 -r \"$M\"", 0, "", true},
        {"reboot refused", "echo 3 > $S/esxcli/reboot-exit", reboot, 3, "", false},
        {"reboot allowed by 0", "echo 0 > $S/esxcli/reboot-exit", reboot, 0, "", true},
        {"reboot without a number of seconds", "", "system shutdown reboot -d soon -r \"$M\"", 1, "", false},
        {"reboot without a message", "", "system shutdown reboot -d 0", 1, "", false},
        {"maintenance mode by default", "", "system maintenanceMode get", 0, "Disabled", false},
        {"maintenance mode enabled", "echo Enabled > $S/esxcli/maintenance", "system maintenanceMode get", 0, "Enabled",
         false},
        {"maintenance mode disabled", "echo Disabled > $S/esxcli/maintenance", "system maintenanceMode get", 0,
         "Disabled", false},
        {"maintenance mode unknown", "echo Sometimes > $S/esxcli/maintenance", "system maintenanceMode get", 2, "",
         false},
    };
    // The single quotes store the message verbatim, with double quotes, a command substitution,
    // backticks, a backslash and a real tab in it. If a shell evaluated it on the way, /tmp/x
    // would appear. "set +e" lets the rows with a non-zero status go on to the next one.
    std::string script = "set +e; M='KRT \"update\"; $(touch /tmp/x) `id` \\ tab\tend'\n";
    for (const Row& row : rows) {
        // The knob folder is emptied for each row so that no knob leaks into the next, while
        // $S/reboots keeps growing. Recording is therefore measured as a difference: 1 line before
        // and 2 after print "added=1". The status is echoed straight after esxcli, since another
        // command in between would overwrite $?.
        script += "echo @@" + row.name + "; rm -rf $S/esxcli; mkdir -p $S/esxcli; " + row.knobs + "\n"
                  + "before=$(cat $S/reboots 2>/dev/null | wc -l); esxcli " + row.command
                  + "; echo \"status=$?\"; echo \"added=$(($(cat $S/reboots 2>/dev/null | wc -l) - before))\"\n";
    }
    script += "echo @@end; test -e /tmp/x || echo no-shell-ran; tail -n 1 $S/reboots; printf '%s' \"$M\"\n";
    const Outcome run = inHost(script);
    ASSERT_EQ(run.status, 0) << run.output;
    const auto sections = e2e::sections(run.output);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A section that is missing becomes empty text, so the row fails by its name instead of
        // at() throwing.
        Outcome part{0, sections.count(row.name) ? sections.at(row.name) : ""};
        EXPECT_TRUE(has(part, "status=" + std::to_string(row.status))) << part.output;
        EXPECT_TRUE(has(part, std::string("added=") + (row.recorded ? "1" : "0"))) << part.output;
        if (!row.printed.empty()) {
            EXPECT_TRUE(has(part, row.printed)) << part.output;
        }
    }
    const std::vector<std::string> end = e2e::lines(sections.at("end"));
    ASSERT_GE(end.size(), 3u) << sections.at("end");
    EXPECT_EQ(end[0], "no-shell-ran");
    const Json::Value last = e2e::parseJson(end[1]);
    EXPECT_EQ(last["delay"].asInt(), 0) << end[1];
    EXPECT_EQ(last["message"].asString(), "KRT \"update\"; $(touch /tmp/x) `id` \\ tab\tend") << end[1];
    // The time varies from run to run, so only its length is compared, 20 characters.
    EXPECT_EQ(last["time"].asString().size(), std::string("2024-01-01T00:00:00Z").size()) << end[1];
}

TEST(HostBootCycle, TheServiceStopsTheHostBootsAndTheServiceRunsAgain)
{
    // "set -e" stays on here, but a test followed by "&&" or "||" does not end the shell: it just
    // leaves its line out, which the checks below notice. The volume gets 100 tries before exit 9.
    // Content-Length counts the body before its quotes are escaped for the JSON command, 33
    // characters. The raw string needs the SH delimiter because the script itself contains a
    // parenthesis followed by a quote.
    const Outcome run = inHost(R"SH(
B0=$(cat $S/boottime)
echo @@before; $P boot
service_start
P1=$HOST_SERVICE_PID
mkdir -p /media/local; mount /dev/sr1 /media/local
body='{"Image":"http://depot/boot.iso"}'
vsksimctl --quiet "$(printf '{"cmd":"http","text":"PATCH /redfish/v1/Managers/1/VirtualMedia/2/ HTTP/1.1\\r\\nContent-Length: %d\\r\\n\\r\\n%s"}' ${#body} "$(printf '%s' "$body" | sed 's/"/\\"/g')")"
i=0; until mountpoint -q /vmfs/volumes/boot; do i=$((i + 1)); [ $i -lt 100 ] || exit 9; sleep 0.1; done
mkdir /tmp/ZKBXM
python3 $KRT_DEVHOST/lib/hoststate.py install krt-agent 2.0 --reboot
esxcli system shutdown reboot -d 0 -r "reboot now"
echo @@request; wait_reboot_request
host_reboot
echo @@after; $P boot
B1=$(cat $S/boottime)
[ $((B1 - B0)) -gt 5000000 ] && echo boot-time-moved
[ "$HOST_SERVICE_PID" != "$P1" ] && [ "$(cat /var/run/krtd.pid)" = "$HOST_SERVICE_PID" ] && echo new-service
tr '\0' ' ' < /proc/$HOST_SERVICE_PID/cmdline; echo
kill -0 $P1 2>/dev/null || echo old-service-gone
mountpoint -q /media/local || echo local-medium-unmounted
mountpoint -q /vmfs/volumes/boot || echo volume-gone
test -e /tmp/ZKBXM || echo zkbxm-gone
cat $S/boot-actions
echo "consumed=$(cat $S/reboots.consumed)"
echo @@components; python3 $KRT_DEVHOST/lib/hoststate.py show
echo @@no-request; HOST_REBOOT_WAIT=1 wait_reboot_request 2>&1 || echo "waited=$?"
echo @@stopped; service_stop; test -e /var/run/krtd.pid || echo pid-file-gone
)SH",
                               {kBootHost});
    // Stops here on failure, because the at() calls below throw when a section was never printed.
    ASSERT_EQ(run.status, 0) << run.output;
    const auto s = e2e::sections(run.output);
    EXPECT_GE(secondsAfter(s.at("before"), "boot=1 "), 7200) << s.at("before");
    // The value must drop from at least 7200 before the boot to between 1 and 7199 after it.
    const long after = secondsAfter(s.at("after"), "boot=1 ");
    EXPECT_GE(after, 1) << s.at("after");
    EXPECT_LT(after, 7200) << "the boot time Krt reads moved forward: " << s.at("after");
    EXPECT_EQ(e2e::parseJson(s.at("request"))["message"].asString(), "reboot now") << s.at("request");
    const Outcome a{0, s.at("after")};
    // The blank at the end of "./krt /svc " belongs there: tr turns the NUL that closes the last
    // argument into a space too.
    for (const char* line : {"boot-time-moved", "new-service", "./krt /svc ", "old-service-gone",
                             "local-medium-unmounted", "volume-gone", "zkbxm-gone", "consumed=1"})
        EXPECT_TRUE(has(a, line)) << line << "\n" << a.output;
    // Searched as a substring because the line goes on with a boot time that differs between runs.
    EXPECT_NE(a.output.find("boot action: pid file absent, boot time "), std::string::npos) << a.output;
    const Json::Value components = e2e::parseJson(s.at("components"));
    EXPECT_EQ(components["krt-agent"]["active"].asString(), "2.0") << s.at("components");
    // A missing member would also read as false; the version check above is what shows that the
    // component is there.
    EXPECT_FALSE(components["krt-agent"]["pendingReboot"].asBool()) << s.at("components");
    EXPECT_NE(s.at("no-request").find("host-boot: no reboot request within 1 s"), std::string::npos)
        << s.at("no-request");
    // The earlier request was already consumed by the boot, so this wait runs out and returns 1.
    EXPECT_TRUE(has({0, s.at("no-request")}, "waited=1")) << s.at("no-request");
    EXPECT_TRUE(has({0, s.at("stopped")}, "pid-file-gone")) << s.at("stopped");
}

// Unlike the esxcli rows, each row gets a host of its own, so no service, pid file or changed
// program carries over.
TEST(HostBootCycle, OnlyAServiceIsSignalledAHungOneIsKilledAndFailuresAreLoud)
{
    struct Row
    {
        std::string name;
        std::string script;
        // Each must appear as a whole line; further output is ignored.
        std::vector<std::string> lines; // whole lines of the output
    };
    // Process numbers change with each run, so sed rewrites them first: "pid 4321" becomes "pid
    // P". In the slow start the wrapper sleeps and then uses exec, which keeps the process number
    // while the program behind it changes from the shell to krt.
    const std::vector<Row> rows = {
        {"a hung service is killed after the grace time",
         "export SVC_STANDIN_IGNORE_USR1=1; service_start; P1=$HOST_SERVICE_PID\n"
         "HOST_STOP_GRACE=1 service_stop 2>$S/err; echo \"stop=$?\"; sed 's/pid [0-9]*/pid P/' $S/err\n"
         "kill -0 $P1 2>/dev/null || echo gone",
         {"stop=0", "host-boot: the service (pid P) did not end within 1 s of SIGUSR1: killed", "gone"}},
        {"a pid file naming another process",
         "sleep 300 & L=$!; echo $L > /var/run/krtd.pid\n"
         "service_stop 2>$S/err; echo \"stop=$?\"; sed \"s/$L/L/\" $S/err; kill -0 $L && echo sleep-runs\n"
         "host_reboot; kill -0 $L && echo sleep-runs-after-boot; test -e /var/run/krtd.pid || echo pid-file-removed\n"
         "test -z \"$HOST_SERVICE_PID\" && echo no-service-started",
         {"stop=0", "host-boot: /var/run/krtd.pid names L, no krt /svc: left alone", "sleep-runs",
          "sleep-runs-after-boot", "pid-file-removed", "no-service-started"}},
        {"a service that ends at its start",
         "export SVC_STANDIN_EXIT=3; service_start 2>$S/err || echo \"start=$?\"; sed 's/pid [0-9]*/pid P/' $S/err",
         {"start=1", "host-boot: the service (pid P) ended at its start; /run/devhost/service.log ends with: "}},
        {"a service that is a moment in coming",
         "mkdir /opt/krt/real; mv /opt/krt/bin/krt /opt/krt/real/krt\n"
         "printf '#!/bin/sh\\nsleep 1\\nexec /opt/krt/real/krt \"$@\"\\n' > /opt/krt/bin/krt; chmod +x /opt/krt/bin/krt\n"
         "service_start && echo started",
         {"started"}},
        {"a second start",
         "service_start; service_start 2>$S/err || echo \"start=$?\"; sed 's/pid [0-9]*/pid P/' $S/err",
         {"start=1", "host-boot: the service runs already (pid P)"}},
        {"no service program",
         "rm /opt/krt/bin/krt; service_start 2>$S/err || echo \"start=$?\"; cat $S/err",
         {"start=1", "host-boot: no service program /opt/krt/bin/krt"}},
        {"two boots in a row",
         "B0=$(cat $S/boottime); host_reboot; B1=$(cat $S/boottime); host_reboot; B2=$(cat $S/boottime)\n"
         "[ $((B1 - B0)) -gt 5000000 ] && [ $((B2 - B1)) -gt 5000000 ] && echo each-boot-told-apart",
         {"each-boot-told-apart"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Outcome run = inHost(kStandIn + "set +e\n" + row.script + "\n");
        // This is the status of the row's last command, so a row has to end in one that succeeds.
        EXPECT_EQ(run.status, 0) << run.output;
        for (const std::string& line : row.lines)
            EXPECT_TRUE(has(run, line)) << line << "\n" << run.output;
    }
}

} // namespace
