// The reboot executor inside the stand-in host: admission, the reboot
// actions, the prompt, the esxcli reboot and the maintenance-mode query, in
// both modes, through a probe that runs it with the flags each graph gives.
// The waits pass on the moved clock (devhost/enter --clock-scale).
#include "devhost_run.h"
#include "json_text.h"
#include "logtext.h"
#include "seeds.h"

#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using e2e::Outcome;

const std::string kSource = KRT_SOURCE_DIR;
// The text holds quotes, a semicolon and a command substitution on purpose. If a shell ever
// evaluated it, /tmp/x would appear, and the scripts look for that file at their end.
const std::string kMessage = "KRT \"update\"; $(touch /tmp/x)";

// The same message as above in JSON escaping; the two must change together, since the tests
// compare what reached esxcli with kMessage. The raw string needs its J delimiter because the
// message ends in a parenthesis followed by a quote, which would close a plain raw string early.
const std::string kOptions =
    R"J({"Action":"IfNeeded","DelaySeconds":60,"RebootMessage":"KRT \"update\"; $(touch /tmp/x)"})J";

// A registered Krt, its request waiting for the reboot with MessageID
// "Seeded" and the options above, and the queue ENTRIES (JSON); without
// entries not in the queued mode.
std::string makeSeed(const std::string& folder, const std::string& entries = "[]")
{
    const std::string seed = folder + "/seed.json";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the Python script below reads the file.
    std::ofstream(folder + "/entries.json") << entries;
    // The queued mode is decided by comparing the text with "[]" exactly; an empty list written as
    // "[ ]" would switch it on.
    const Outcome made =
        e2e::run({"/usr/bin/python3", kSource + "/devhost/lib/make-queue-seed", "--set",
                  std::string("settings.EnableVskQueuedUpdates=") + (entries == "[]" ? "false" : "true"), "--set",
                  "settings.RequestStatus=InstalledPendingReboot", "--set", "settings.MessageID=Seeded", "--set",
                  "settings.RebootOptions=" + kOptions, folder + "/entries.json", seed});
    // A function that returns a value cannot use ASSERT, so after a failure the path is still
    // returned and the test goes on to fail in the host run, with this output already recorded.
    EXPECT_EQ(made.status, 0) << made.output;
    return seed;
}

// Gives each test its own temporary folder with a seed that has no queue entries. makeSeed()
// writes to a fixed file name, so a test that calls it again with folder_ replaces the file that
// seed_ names; runs that need the default seed have to come before that.
class ActivateInHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder_ = e2e::makeTempFolder("activate");
        ASSERT_FALSE(folder_.empty());
        seed_ = makeSeed(folder_);
    }
    void TearDown() override { e2e::removeTempFolder(folder_); }

    // The script runs with activate.sh's helpers, on a host booted two hours
    // ago.
    Outcome inHost(const std::string& script) { return inHost(seed_, script); }
    // The prologue sets -e, so a failing helper ends the script and shows up as a nonzero status.
    // Scripts that run commands expected to fail, or that read $? afterwards, have to switch to
    // set +e first.
    Outcome inHost(const std::string& seed, const std::string& script)
    {
        return e2e::enter({"--seed", seed, "--clock-scale", e2e::kClockScale, "--", "/bin/sh", "-c",
                           "set -e; . " + kSource + "/tests/e2e/queued/activate.sh\n" + script},
                          {"KRT_HOST_SCENARIO=" + kSource + "/tests/e2e/queued/activate.host"});
    }

    std::string folder_;
    std::string seed_;
};

// Each row starts from the seed's pages with the request "InstalledPendingReboot",
// LastBootUptime the host's boot time, MessageID "Seeded" and the options
// {IfNeeded, 60 s, the message}; BEFORE then changes what the row is about.
TEST_F(ActivateInHost, AdmissionActionsPromptAndTheRebootAsEachGraphRunsIt)
{
    struct Row
    {
        // Doubles as the section marker in the output, so it has to be unique among the rows, and
        // it is placed inside single quotes in the shell script, so it must not contain one.
        std::string name;
        // Shell text run after reset and before the probe, so it overrides the common starting
        // state for this row alone.
        std::string before;
        std::string words; // the probe's flags
        // Used as the printf format itself: a backslash followed by n becomes a line end, and a
        // percent sign would be taken as a conversion.
        std::string input; // printf text for standard input; empty: none
        // The number the probe prints after "result=", not an exit status. In the table 33 goes
        // with a reboot that was requested, 50 with one that esxcli refused, and 1 with an
        // activation that stopped before asking for it.
        int result;
        std::vector<std::string> printed; // whole lines
        std::vector<std::string> absent;  // texts nowhere in the output
        // How many reboot requests the host recorded during this row alone, taken as a difference;
        // a refused reboot adds none.
        int requests;
        std::string status;
        std::string messageId;
    };
    // The program writes the answer it read right behind the prompt: standard input is a file
    // here, so no terminal echoes it. That is why rows expect the prompt and "YES" as one line.
    const std::string prompt = "Ready to activate need to reboot the server proceed with reboot?[yes/no]:";
    const std::string rebooting = "System is going to be rebooted in 60 seconds";
    const std::string manual = "Manual reboot is required as Operation requestor requested a manual reboot";
    const std::string setAction = "patch $SETTINGS '{\"RebootOptions\":{\"Action\":\"%s\"}}'";
    // Puts the word in place of the only %s. The patch names just the Action, and the row for "No"
    // still expects the 60 second line, so the delay and the message of the seed have to survive
    // it.
    const auto action = [&setAction](const std::string& word) {
        return setAction.substr(0, setAction.find("%s")) + word + setAction.substr(setAction.find("%s") + 2);
    };
    // Admission in the queued mode reads neither member: a request state
    // that would be refused, and no recorded boot time (reading it would throw).
    const std::string queued = "patch $SETTINGS '{\"RequestStatus\":\"Staged\"}'; drop $ROOT LastBootUptime";
    const std::string refuse = "echo 1 > $S/esxcli/reboot-exit";
    // clang-format off
    const std::vector<Row> rows = {
        {"another request state", "patch $SETTINGS '{\"RequestStatus\":\"Staged\"}'", "", "", 1,
         {"Current deploy status is Staged. Activation cannot be performed."}, {rebooting}, 0, "Staged", "Seeded"},
        {"the request state in other letters", "patch $SETTINGS '{\"RequestStatus\":\"installedpendingreboot\"}'",
         "", "", 33, {rebooting}, {}, 1, "Activating", "Success"},
        {"rebooted since the record", "patch $ROOT \"{\\\"LastBootUptime\\\":\\\"$(bootstamp -86400)\\\"}\"", "",
         "", 1, {"Reboot detected. Use -verify command to move the state to activated"}, {rebooting}, 0,
         "InstalledPendingReboot", "Seeded"},
        {"boot time not recorded", "patch $ROOT '{\"LastBootUptime\":\"none\"}'", "", "", 33, {rebooting}, {}, 1,
         "Activating", "Success"},
        {"boot time empty", "patch $ROOT '{\"LastBootUptime\":\"\"}'", "", "", 33, {rebooting}, {}, 1,
         "Activating", "Success"},
        {"action No reboots", action("No"), "", "", 33, {rebooting}, {}, 1, "Activating", "Success"},
        {"action Always after a longer delay",
         "patch $SETTINGS '{\"RebootOptions\":{\"Action\":\"Always\",\"DelaySeconds\":3600}}'", "", "", 33,
         {"System is going to be rebooted in 3600 seconds"}, {}, 1, "Activating", "Success"},
        {"action no", action("no"), "", "", 1, {manual}, {}, 0, "InstalledPendingReboot", "Seeded"},
        {"action always", action("always"), "", "", 1, {manual}, {}, 0, "InstalledPendingReboot", "Seeded"},
        {"action Never", action("Never"), "", "", 1, {manual}, {}, 0, "InstalledPendingReboot", "Seeded"},
        {"answer in capitals", "", "ask", "YES\\n", 33, {prompt + "YES", rebooting}, {}, 1, "Activating", "Success"},
        {"answer with more words", "", "ask", "yes please\\n", 33, {prompt + "yes please", rebooting}, {}, 1,
         "Activating", "Success"},
        {"answer with yes inside a word", "", "ask", "eyes\\n", 33, {rebooting}, {}, 1, "Activating", "Success"},
        {"answer no", "", "ask", "no\\n", 1, {prompt + "no", "Activate aborted"}, {rebooting}, 0,
         "InstalledPendingReboot", "Seeded"},
        {"empty answer", "", "ask", "\\n", 1, {prompt, "Activate aborted"}, {}, 0, "InstalledPendingReboot", "Seeded"},
        {"end of input", "", "ask", "", 1, {prompt, "Activate aborted"}, {}, 0, "InstalledPendingReboot", "Seeded"},
        {"the service never asks", "", "service ask", "no\\n", 33, {}, {"Ready to activate", rebooting}, 1,
         "Activating", "Success"},
        {"quiet still reads a no", "", "quiet ask", "no\\n", 1, {}, {"Ready to activate", "Activate aborted"}, 0,
         "InstalledPendingReboot", "Seeded"},
        {"quiet still reads a yes", "", "quiet ask", "yes\\n", 33, {}, {"Ready to activate", rebooting}, 1,
         "Activating", "Success"},
        {"reboot fails outside maintenance mode", refuse, "", "", 50, {"Reboot Failed"}, {rebooting}, 0,
         "ActivateFailed", "RebootError"},
        {"reboot fails in maintenance mode", refuse + "; echo Enabled > $S/esxcli/maintenance", "", "", 50,
         {"Reboot Failed"}, {}, 0, "ActivateFailed", "RebootError"},
        {"queued mode reboots", queued, "queued", "", 33, {rebooting}, {}, 1, "Staged", "Seeded"},
        {"queued mode reboot fails", queued + "; " + refuse, "queued", "", 50, {"Reboot Failed"}, {}, 0, "Staged",
         "SystemNotInMaintenanceMode"},
        // Settings without reboot options fail their validity rule, so none
        // are read at all: no automatic reboot.
        {"queued mode without reboot options", queued + "; drop $SETTINGS RebootOptions", "queued", "", 1, {manual},
         {}, 0, "Staged", "Seeded"},
    };
    // clang-format on
    std::string script = R"SH(
OPTS=$(doc $SETTINGS | python3 -c 'import json, sys; print(json.dumps(json.load(sys.stdin)["RebootOptions"]))')
root0=$(doc $ROOT); settings0=$(doc $SETTINGS)
reset() {
  setdoc $ROOT "$root0"; setdoc $SETTINGS "$settings0"
  patch $SETTINGS "{\"RequestStatus\":\"InstalledPendingReboot\",\"MessageID\":\"Seeded\",\"RebootOptions\":$OPTS}"
  patch $ROOT "{\"LastBootUptime\":\"$(bootstamp)\"}"
  rm -rf $S/esxcli; mkdir $S/esxcli; rm -f $ST/*; : > $S/calls/esxcli
}
set +e
)SH";
    // All rows go into one script and so share one host run, which is why each must begin with
    // reset: it restores both documents, empties the staging folder and clears the record of
    // esxcli calls. Without it a row would see the Activating state or the log files its
    // predecessor left.
    for (const Row& row : rows) {
        // No input means end of file at once, which is a different case from a row whose input is
        // a line end and which therefore delivers an empty answer.
        const std::string input = row.input.empty() ? "</dev/null" : "< /tmp/input";
        // The request count is taken after the row's own changes and right before the probe, so a
        // counter going from 4 to 5 prints requests=1. The settings and the log get sections of
        // their own, because the settings text is parsed as JSON and must not be mixed with
        // console output.
        script += "echo '@@" + row.name + "'; reset; " + row.before + "\n" + "printf '" + row.input
                  + "' > /tmp/input; before=$(requests)\n" + "REBOOT_PROBE_LOG=/tmp/probe.log " + PROBE_PATH + " "
                  + row.words + " " + input + "\n" + "echo \"requests=$(($(requests) - before))\"; "
                  + "echo \"uptime-calls=$(grep -c uptime $S/calls/esxcli)\"; echo \"files=$(ls $ST | tr '\\n' ' ')\"\n"
                  + "echo '@@" + row.name + ":settings'; doc $SETTINGS\n" + "echo '@@" + row.name
                  + ":log'; cat /tmp/probe.log\n";
    }
    // Runs once after the last row, so the check for /tmp/x covers every message handled before
    // it. The last recorded reboot is the one from the last row that succeeded in rebooting,
    // "queued mode reboots".
    script += "echo @@end; test -e /tmp/x || echo no-shell-ran; tail -n 1 $S/reboots\n";
    const Outcome run = inHost(script);
    ASSERT_EQ(run.status, 0) << run.output;
    const auto s = e2e::sections(run.output);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A missing section ends the test here with the full output; at() below would throw
        // instead.
        ASSERT_TRUE(s.count(row.name) && s.count(row.name + ":settings")) << run.output;
        const Outcome part{0, s.at(row.name)};
        EXPECT_TRUE(e2e::has(part, "result=" + std::to_string(row.result))) << part.output;
        for (const std::string& line : row.printed)
            EXPECT_TRUE(e2e::has(part, line)) << line << "\n" << part.output;
        for (const std::string& text : row.absent)
            EXPECT_EQ(part.output.find(text), std::string::npos) << text << "\n" << part.output;
        EXPECT_TRUE(e2e::has(part, "requests=" + std::to_string(row.requests))) << part.output;
        // Only a request admitted outside the queued mode reads the boot time.
        const bool admitted = row.words.find("queued") == std::string::npos;
        // The expectation follows from the probe's flags alone: rows without "queued" expect
        // exactly one uptime call, those that end in a refusal included. Reset empties the call
        // record, so calls of earlier rows do not count.
        EXPECT_TRUE(e2e::has(part, admitted ? "uptime-calls=1" : "uptime-calls=0")) << part.output;
        const Json::Value settings = e2e::parseJson(s.at(row.name + ":settings"));
        EXPECT_EQ(settings["RequestStatus"].asString(), row.status);
        EXPECT_EQ(settings["MessageID"].asString(), row.messageId);
    }

    // The failed reboot's records and both console logs.
    const std::string failed = "reboot fails outside maintenance mode";
    // The section name is built from the row's name, so renaming that row in the table means
    // changing the string above as well.
    const QString log = QString::fromStdString(s.at(failed + ":log"));
    // The form in which the command is logged, with the message unescaped between quotes; 60 is
    // the DelaySeconds of the seed. It says nothing about how the argument is passed, which the
    // check on the recorded request covers.
    const QString shown = QStringLiteral("esxcli system shutdown reboot -d 60 -r \"%1\" >& "
                                         "/tmp/krt/stagingdirectory/krtsystemreboot.log")
                              .arg(QString::fromStdString(kMessage));
    for (const QString& text :
         {QStringLiteral("Rebooting the system using command (%1)").arg(shown),
          QStringLiteral("Rebooting the system using command (%1) failed").arg(shown),
          QStringLiteral("Console log content for the command is : [Unable to reboot the host"),
          QStringLiteral("Console log content for the command (esxcli system maintenanceMode get >& "
                         "/tmp/krt/stagingdirectory/krtmaintenancemode.log) is : Disabled")})
        EXPECT_GT(recordsHolding(log, text), 0) << text.toStdString() << "\n" << log.toStdString();
    // ls sorts the names and tr turns each line end into a space, hence the order and the trailing
    // space. As reset emptied the folder, both files come from this row, and a third one would
    // fail the comparison.
    EXPECT_TRUE(e2e::has({0, s.at(failed)}, "files=krtmaintenancemode.log krtsystemreboot.log ")) << s.at(failed);

    // The message reached esxcli as one argument, byte for byte, and no
    // shell read it.
    const std::vector<std::string> end = e2e::lines(s.at("end"));
    // Both entries are indexed below, so the count has to be certain first. It is also 2 only if
    // the marker line was printed and a reboot was recorded.
    ASSERT_EQ(end.size(), 2u) << s.at("end");
    EXPECT_EQ(end[0], "no-shell-ran");
    const Json::Value last = e2e::parseJson(end[1]);
    EXPECT_EQ(last["message"].asString(), kMessage) << end[1];
}

// The administrator's activation: krt -activate confirmed on the console,
// and the same request after the host booted.
TEST_F(ActivateInHost, ConfirmedActivationRebootsAndAfterTheBootItIsAVerifyMatter)
{
    // The two documents are saved before the first activation and put back before the host
    // reboots. The request is then pending again while LastBootUptime still names the earlier
    // boot, which is the state the second krt -activate has to recognise. Without the restore it
    // would meet the Activating state left by the first call. In the pipeline $? is the status of
    // krt, not of echo.
    const Outcome run = inHost(R"SH(
. "$KRT_DEVHOST/lib/host-boot.sh"
patch $ROOT "{\"LastBootUptime\":\"$(bootstamp)\"}"
root0=$(doc $ROOT); settings0=$(doc $SETTINGS)
cd /opt/krt/bin
set +e
echo @@activate; echo yes | ./krt -activate; echo "exit=$?"
echo @@request; tail -n 1 $S/reboots
echo @@settings; doc $SETTINGS
echo @@boot; setdoc $ROOT "$root0"; setdoc $SETTINGS "$settings0"
B0=$(cat $S/boottime); host_reboot; echo "boot=$?"; [ "$(cat $S/boottime)" -gt "$B0" ] && echo boot-time-moved
echo @@rebooted; ./krt -activate </dev/null; echo "exit=$?"
echo @@settings-after; doc $SETTINGS
echo @@end; test -e /tmp/x || echo no-shell-ran; echo "requests=$(requests)"
)SH");
    ASSERT_EQ(run.status, 0) << run.output;
    const auto s = e2e::sections(run.output);
    for (const char* name : {"activate", "request", "settings", "boot", "rebooted", "settings-after", "end"})
        ASSERT_TRUE(s.count(name)) << name << "\n" << run.output;

    const Outcome activate{0, s.at("activate")};
    // The program turns the outcome into a plain status: 0 here, where the probe prints 33 for the
    // same case.
    EXPECT_TRUE(e2e::has(activate, "exit=0")) << activate.output;
    EXPECT_TRUE(e2e::has(activate, "Ready to activate need to reboot the server proceed with reboot?[yes/no]:yes"))
        << activate.output;
    EXPECT_TRUE(e2e::has(activate, "System is going to be rebooted in 60 seconds")) << activate.output;
    EXPECT_EQ(e2e::parseJson(s.at("request"))["message"].asString(), kMessage) << s.at("request");
    const Json::Value settings = e2e::parseJson(s.at("settings"));
    EXPECT_EQ(settings["RequestStatus"].asString(), "Activating");
    EXPECT_EQ(settings["MessageID"].asString(), "Success");

    EXPECT_TRUE(e2e::has({0, s.at("boot")}, "boot=0")) << s.at("boot");
    // Without a later boot time the program would have nothing to detect, so this separates a
    // fault of the simulated reboot from a fault of the activation.
    EXPECT_TRUE(e2e::has({0, s.at("boot")}, "boot-time-moved")) << s.at("boot");
    const Outcome rebooted{0, s.at("rebooted")};
    EXPECT_TRUE(e2e::has(rebooted, "Reboot detected. Use -verify command to move the state to activated"))
        << rebooted.output;
    EXPECT_TRUE(e2e::has(rebooted, "exit=1")) << rebooted.output;
    // These are the values restored before the boot, so the refused activation has written neither
    // of them.
    const Json::Value after = e2e::parseJson(s.at("settings-after"));
    EXPECT_EQ(after["RequestStatus"].asString(), "InstalledPendingReboot");
    EXPECT_EQ(after["MessageID"].asString(), "Seeded");
    EXPECT_TRUE(e2e::has({0, s.at("end")}, "no-shell-ran")) << s.at("end");
    // The count covers the whole script: one request from the confirmed activation and none from
    // the one after the boot.
    EXPECT_TRUE(e2e::has({0, s.at("end")}, "requests=1")) << s.at("end");
}

// krt -activate with "force", a refused reboot, and in the queued mode.
TEST_F(ActivateInHost, ForceFailureAndTheQueuedModeThroughTheProgram)
{
    // The "no" on standard input would abort the activation if it were read, so a reboot shows
    // that force skips the prompt. The first activation moves the request on, which is why its
    // state is set back before the second. That one spells the word in capitals and meets an
    // esxcli that refuses.
    const std::string run = R"SH(
patch $ROOT "{\"LastBootUptime\":\"$(bootstamp)\"}"
cd /opt/krt/bin
set +e
echo @@force; echo no | ./krt -activate force; echo "exit=$?"; echo "requests=$(requests)"
patch $SETTINGS '{"RequestStatus":"InstalledPendingReboot"}'; echo 1 > $S/esxcli/reboot-exit
echo @@failed; ./krt -activate FORCE </dev/null; echo "exit=$?"; echo "requests=$(requests)"; ls $ST
echo @@settings; doc $SETTINGS
)SH";
    const Outcome plain = inHost(run);
    ASSERT_EQ(plain.status, 0) << plain.output;
    const auto s = e2e::sections(plain.output);
    ASSERT_TRUE(s.count("force") && s.count("failed") && s.count("settings")) << plain.output;
    const Outcome force{0, s.at("force")};
    for (const char* line : {"System is going to be rebooted in 60 seconds", "exit=0", "requests=1"})
        EXPECT_TRUE(e2e::has(force, line)) << line << "\n" << force.output;
    EXPECT_EQ(force.output.find("Ready to activate"), std::string::npos) << force.output;
    const Outcome failed{0, s.at("failed")};
    // The count is cumulative, so requests=1 is still the reboot of the first call and the refused
    // one added nothing. The exit status is 1, where the probe prints 50.
    for (const char* line : {"Reboot Failed", "exit=1", "requests=1", "krtmaintenancemode.log", "krtsystemreboot.log"})
        EXPECT_TRUE(e2e::has(failed, line)) << line << "\n" << failed.output;
    const Json::Value settings = e2e::parseJson(s.at("settings"));
    EXPECT_EQ(settings["RequestStatus"].asString(), "ActivateFailed");
    EXPECT_EQ(settings["MessageID"].asString(), "RebootError");

    // With a queue the program runs in the queued mode: a request state that
    // would be refused and no recorded boot time, and the boot time is not
    // asked for.
    const Outcome queued = inHost(makeSeed(folder_, R"([{"component": {"filename": "tool.zip"}}])"), R"SH(
patch $SETTINGS '{"RequestStatus":"Staged"}'; drop $ROOT LastBootUptime
set +e
(cd /opt/krt/bin && ./krt -activate force </dev/null); echo "exit=$?"; echo "requests=$(requests)"
grep -c uptime $S/calls/esxcli
echo @@settings; doc $SETTINGS
)SH");
    ASSERT_EQ(queued.status, 0) << queued.output;
    // The script prints its first lines without a marker, so one is put in front to make them
    // reachable as the section "run".
    const auto q = e2e::sections("@@run\n" + queued.output);
    ASSERT_TRUE(q.count("run") && q.count("settings")) << queued.output;
    // The lone "0" is the output of grep -c, the number of uptime calls. grep also exits with 1
    // when it counts none, which the set +e in the script keeps from ending it. This is a new host
    // run, so its single request is its own.
    for (const char* line : {"System is going to be rebooted in 60 seconds", "exit=0", "requests=1", "0"})
        EXPECT_TRUE(e2e::has({0, q.at("run")}, line)) << line << "\n" << q.at("run");
    // The program itself resets the request of the queued mode; the reboot
    // wrote none of its own.
    const Json::Value queuedSettings = e2e::parseJson(q.at("settings"));
    // Only the values the reboot would write outside the queued mode are ruled out; what the
    // program sets instead is left open here.
    EXPECT_NE(queuedSettings["RequestStatus"].asString(), "Activating");
    EXPECT_NE(queuedSettings["MessageID"].asString(), "Success");
}

} // namespace
