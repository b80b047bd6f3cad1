// The installed krt program in the stand-in host: what each command line
// prints, its exit code and whether it reached the management processor,
// with the recovery marker, the installer's lock, the generation check and
// credentials given on the line. Rows of one seed share a sandbox; each row
// starts with an empty request log.
// The waits pass on the moved clock (devhost/enter --clock-scale).
#include "devhost_run.h"
#include "seeds.h"
#include "json_text.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// The build must define this macro; the scenarios, the seed tool and the older host's description
// are all found below it.
const std::string kSource = KRT_SOURCE_DIR;
const std::string kPlainSeed = kSource + "/devhost/scenarios/krt.json";

// The expected texts are compared as whole lines with ==. A changed full stop breaks the rows that
// use them, and so does a lost blank at the end of the security mode line.
const std::string kInvalid =
    "Command or parameter(s) is invalid or out-of-range. Use krt /help to get available commands and syntax.";
const std::string kUnsupported = "Failed to initialize command execution object; unsupported command";
const std::string kMarkerRefusal = "KRT initialization is in progress, please retry the command later.";
const std::string kNoAction = "No action needed, firmware deployment request and Vsk task queue both are empty.";
const std::string kLegacy = "Firmware update request is not supported";
const std::string kInstalling = "KRT installation is in progress, please retry the command later.";
const std::string kBanner = "Krt update agent. Copyright (c) 2024 The Krt developers. All rights reserved.";
const std::string kNoStaging = "Clear staging: Staging directory /tmp/krt/stagingdirectory does not exist";
// Compared with == against the logged path, so letter case and the closing slash count. A GET of
// exactly this path is what tells Sent::Preparation from Sent::Some.
const std::string kQueue = "/redfish/v1/updateService/updatetaskqueue/";
// The last line of the status report on these seeds.
const std::string kReported = "Vsk Security Mode.......................: Production                              ";
const std::string kOfflineAdvice = "User Action Needed......................: Mode is recognised as Offline, but "
                                   "the Environment is Online. \"stage\", \"deploy\" and \"deployreboot\" commands "
                                   "are not allowed.";
// The quotation marks belong to the printed text. A new program version needs a new value here.
const std::string kShortVersion = "2.3.6.0 \"17\"";
const std::string kNoCredentials = "Unable to remove Vsk credentials from database.";
// The seed's queued updates on again, after a provider registration wrote
// the pages afresh.
const std::string kQueuedOn = "vsksimctl --quiet '{\"cmd\":\"resource\",\"path\":\"/redfish/v1/systems/1/zkkrt/"
                              "settings/\",\"patch\":{\"EnableVskQueuedUpdates\":true}}'";
const std::string kKeysFailed = "The Import of public keys has failed. Check Logs for more details.";
// The answer to -deploy offlinehighsecurity while KESTREL is not set. With KESTREL=1 the same
// command gets past this point and fails on the missing floppy instead.
const std::string kOnlineOffline = "This command is not supported; it is supported only in offline mode";

// What a row sent to the management processor: nothing at all, the
// preparation (whose last read is the update task queue's), or something.
enum class Sent { Nothing, Preparation, Some };

// One command line and what it must cause. Rows are filled by position, so one that wants
// onlyReads must first give alsoSays and mustSend, if only as "", and a field added in the middle
// would shift the values behind it.
struct Row
{
    // Also the key of the row's section in the output; the requests are looked up under the same
    // name with " log" added. Two rows of one script must therefore not share a name.
    std::string name;
    // Runs in a subshell: an exit ends the row alone and its variables are lost, while the files
    // it leaves, such as $M, $L or /tmp/pki, are still there for the rows after it.
    std::string shell; // the row, as shell text; M is the recovery marker
    std::string says;  // one whole line of what it printed ("" checks none)
    // The status of the subshell, thus of its last command. Rows that do more after krt keep its
    // status with s=$? and end with exit $s.
    int exitCode;
    Sent sent;
    std::string alsoSays = "";
    // Compared exactly, for example "DELETE /redfish/v1/Providers/1/". Neither this field nor
    // onlyReads is looked at when sent is Nothing.
    std::string mustSend = ""; // "METHOD PATH" among the requests
    bool onlyReads = false;    // no request but GET
    // A start-up switch that ends with 1 and prints nothing by its rule;
    // every other run that ends non-zero prints what failed.
    bool silentSwitch = false;
};

// "row NAME" starts a row's section with an empty request log; "done NAME
// STATUS" ends it with the exit status and the requests the row caused.
const std::string kPrelude = R"SH(M=/usr/local/krt/krt_recovery.dat; L=/tmp/installer.lock
row() { vsksimctl --quiet '{"cmd":"requests","clear":true}'; echo "@@$1"; }
J() { find /var/tmp/krt -type f -exec cat {} + | tr -d '\n'; }
done_row() { echo "exit=$2"; echo "@@$1 log"; vsksimctl '{"cmd":"requests"}'; }
)SH";

using e2e::quoted;

// Quoting aside, the row "status" becomes: row status; (krt -status) 2>&1; done_row status $?. The
// shell expands $? before done_row starts, so it is still the subshell's status, and 2>&1 brings
// the error output into the section, where hasLine can find it.
std::string scriptOf(const std::vector<Row>& rows)
{
    std::string script = kPrelude;
    for (const Row& row : rows)
        script += "row " + quoted(row.name) + "; (" + row.shell + ") 2>&1; done_row " + quoted(row.name) + " $?\n";
    return script;
}

// Compares entire lines because a search within the text would find "exit=1" in "exit=127" as
// well.
bool hasLine(const std::string& text, const std::string& line)
{
    for (const std::string& got : e2e::lines(text))
        if (got == line)
            return true;
    return false;
}

// Checks each row against its two sections, the printed text and the request log. The EXPECT
// checks let the remaining checks run; a failed ASSERT leaves this function, so the rows after it
// are not examined. That happens when a section is missing, in which case the whole output is
// shown, or when an expected request log is empty.
void expectRows(const std::vector<Row>& rows, const e2e::Outcome& run)
{
    const auto sections = e2e::sections(run.output);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto printed = sections.find(row.name);
        ASSERT_NE(printed, sections.end()) << run.output;
        const std::string& text = printed->second;
        EXPECT_TRUE(hasLine(text, "exit=" + std::to_string(row.exitCode))) << text;
        // The section holds the exit= line in any case, so a command that printed nothing leaves
        // exactly one line. Hence more than one is asked for.
        if (row.exitCode != 0 && !row.silentSwitch) {
            EXPECT_GT(e2e::lines(text).size(), 1u) << "a failure that says nothing";
        }
        // The two lines are looked for separately: their order and whatever is printed between
        // them do not matter.
        for (const std::string& line : {row.says, row.alsoSays}) {
            if (!line.empty()) {
                EXPECT_TRUE(hasLine(text, line)) << text;
            }
        }
        const auto log = sections.find(row.name + " log");
        ASSERT_NE(log, sections.end());
        const Json::Value requests = e2e::parseJson(log->second)["requests"];
        if (row.sent == Sent::Nothing) {
            EXPECT_EQ(requests.size(), 0u) << requests.toStyledString();
            continue;
        }
        // Needed before the loop: with no requests it would not run once, and the onlyReads check
        // would pass without having looked at anything.
        ASSERT_GT(requests.size(), 0u);
        bool queueRead = false;
        // Starts as true when the row names no request, so that the check after the loop holds for
        // it; otherwise one exact match anywhere in the log is enough.
        bool sent = row.mustSend.empty();
        for (const Json::Value& request : requests) {
            const std::string method = request["method"].asString();
            const std::string path = request["path"].asString();
            queueRead = queueRead || (method == "GET" && path == kQueue);
            sent = sent || method + " " + path == row.mustSend;
            if (row.onlyReads) {
                EXPECT_EQ(method, "GET") << path;
            }
        }
        EXPECT_TRUE(sent) << row.mustSend << requests.toStyledString();
        if (row.sent == Sent::Preparation) {
            EXPECT_TRUE(queueRead) << requests.toStyledString();
        }
    }
}

// Holds the seed files that the tests share. They are made once for the suite, and a test picks
// one by name through seed().
class KrtProgram : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_folder = e2e::makeTempFolder("krt-app-e2e");
        ASSERT_FALSE(s_folder.empty());
        // Krt registered with the queued updates on and an empty queue: mode
        // 74; the same with them off: mode 75.
        makeSeed({}, "queued-empty.json");
        makeSeed({"--set", "settings.EnableVskQueuedUpdates=false"}, "legacy.json");
        // This is the mode stored in the settings page. The environment is a separate matter, set
        // per row with the KESTREL variable, so one seed serves both the matching case and the
        // contradiction that kOfflineAdvice reports.
        makeSeed({"--set", "settings.OperationMode=Offline"}, "offline-mode.json");
        // Registered by another version: its provider names older types.
        const e2e::Outcome copied = e2e::makeOlderSchemas(s_folder);
        // The older schemas must be there before the next seed is made, because its options point
        // at their folder.
        ASSERT_EQ(copied.status, 0) << copied.output;
        makeSeed({"--schemas", s_folder + "/old-schemas"}, "other-version.json");
    }

    static void TearDownTestSuite() { e2e::removeTempFolder(s_folder); }

    // An ASSERT here leaves this function alone, so SetUpTestSuite goes on to the next seed after
    // a failed one.
    static void makeSeed(std::vector<std::string> options, const std::string& name)
    {
        const e2e::Outcome made = e2e::makeQueueSeed(s_folder, options, name);
        ASSERT_EQ(made.status, 0) << made.output;
    }

    static std::string seed(const std::string& name) { return s_folder + "/" + name; }

    // Runs all rows as one script in one shell and one sandbox, so their order in the vector is
    // part of the test: a row finds the files, pages and settings that the rows before it left.
    // The env entries have the form NAME=value.
    static e2e::Outcome runRows(const std::string& seedFile, const std::vector<Row>& rows,
                                const std::vector<std::string>& env = {})
    {
        return e2e::enter(
            {"--seed", seedFile, "--clock-scale", e2e::kClockScale, "--", "/bin/sh", "-c", scriptOf(rows)}, env);
    }

    // Static because SetUpTestSuite fills it before the first fixture object exists.
    static std::string s_folder;
};

std::string KrtProgram::s_folder;

// Every command word refused with a parameter it does not take, and in its
// accepted form routed as the on-demand path says (mode 74).
TEST_F(KrtProgram, EachWordIsRefusedOrRoutedAsTheOnDemandPathSays)
{
    struct Word
    {
        // Both forms are pasted behind "krt " as shell text. That is why '-?' carries its own
        // quotes: bare, the question mark would be a file name pattern to the shell.
        std::string refused;
        std::string accepted;
        std::string says;
        int exitCode;
        Sent sent;
    };
    // An exit code of 1 does not always mean a fault here: -isselfupdate answers "no" with 1, and
    // -stage and -deploy end with 1 when nothing is queued. /etc/hostname serves as a file that
    // exists and can be read but holds no settings, so its row shows that the content was looked
    // at and not just the path.
    const std::vector<Word> words = {
        {"-help x", "-help", kBanner, 0, Sent::Nothing},
        {"'-?' x", "'-?'", kBanner, 0, Sent::Nothing},
        {"-status bogus", "-status", kReported, 0, Sent::Preparation},
        {"-stage bogus", "-stage", kNoAction, 1, Sent::Preparation},
        {"-deploy bogus", "-deploy", kNoAction, 1, Sent::Preparation},
        {"-deployreboot simulate", "-deployreboot", kNoAction, 1, Sent::Preparation},
        {"-set nokey=1", "-set mode=OnDemand", "Mode already set to OnDemand", 0, Sent::Preparation},
        {"-importconfig /no/such/file", "-importconfig /etc/hostname",
         "Error while reading config file /etc/hostname: Parameter followed by multiple values", 1, Sent::Preparation},
        {"-exportconfig /proc/no/such/folder/x.json", "-exportconfig /tmp/out/x.json",
         "Exported to /tmp/out/x.json successfully", 0, Sent::Preparation},
        // The registration makes the staging directory; the clear-staging row wants none.
        {"-register x", "-register; s=$?; rm -rf /tmp/krt/stagingdirectory; (exit $s)", "Registration successful", 0,
         Sent::Some},
        {"-clearstaging x", "-clearstaging", kNoStaging, 0, Sent::Preparation},
        {"-activate x", "-activate force", "Reboot Failed", 1, Sent::Preparation},
        {"-stop x", "-stop", "This operation is not allowed as the mode is onDemand", 1, Sent::Preparation},
        {"-start x", "-start", "This operation is not allowed as the mode is onDemand", 1, Sent::Preparation},
        {"-version long", "-version short", kShortVersion, 0, Sent::Nothing},
        // Without the recovery file no initialisation is due: only reads.
        {"-deployfinish x=1", "-deployfinish krtreturncode=0", "There is no deployment to finish: the request is Idle",
         0, Sent::Some},
        {"-verify x", "-verify", "Current deploy status is Idle. Verify command is not allowed", 1, Sent::Preparation},
        {"-isselfupdate x", "-isselfupdate", "no", 1, Sent::Preparation},
        {"-configure options=none", "-configure options=bios",
         "Configure Command, Mode is recognised as Online. Will not continue", 1, Sent::Preparation},
        {"-importkeys dir=/no/such/file", "-importkeys dir=/etc/hostname", kKeysFailed, 1, Sent::Preparation},
        // Quiet otherwise: its refusal outside a self-update.
        {"-importconfigfromqlb x", "-importconfigfromqlb",
         "Current deploy status is Idle. ImportConfig command is not allowed", 1, Sent::Preparation},
        {"-clearvskcreds x", "-clearvskcreds", kNoCredentials, 1, Sent::Some},
    };
    std::vector<Row> rows;
    for (const Word& word : words) {
        // A refused form must cause no request at all, which shows that the parameters are judged
        // before the management processor is contacted.
        rows.push_back({"refused " + word.refused, "krt " + word.refused, kInvalid, 1, Sent::Nothing});
        rows.push_back({"accepted " + word.accepted, "krt " + word.accepted, word.says, word.exitCode, word.sent});
    }
    // Shows two things at once: a slash works in place of the dash, and the word is taken without
    // regard to case.
    rows.push_back({"slash form", "krt /STATUS", kReported, 0, Sent::Preparation});
    rows.push_back({"no argument", "krt", kInvalid, 1, Sent::Nothing});
    // One --silent is taken off the line and -deploy runs as usual. In the row after this a second
    // one is left over, and the line is refused without a request.
    rows.push_back({"--silent is dropped once", "krt --silent -deploy", kNoAction, 1, Sent::Preparation});
    rows.push_back({"a second --silent stays", "krt --silent --silent -deploy", kInvalid, 1, Sent::Nothing});
    // Without the appliance's pages the summary is empty.
    rows.push_back(
        {"serversettings skips the preparation", "krt -status serversettings", "", 0, Sent::Some, "", "", true});
    rows.push_back({"offlinehighsecurity skips the preparation", "krt -deploy offlinehighsecurity", kOnlineOffline, 1,
                    Sent::Nothing});
    // Behind -deploy, /svc counts as a parameter that the command does not take.
    rows.push_back({"only the first argument picks the service", "krt -deploy /svc", kInvalid, 1, Sent::Nothing});
    // Last, as it takes the provider away: the service was never registered
    // here, so its step fails and that code stays while the provider goes.
    rows.push_back({"refused -deregister x", "krt -deregister x", kInvalid, 1, Sent::Nothing});
    rows.push_back({"accepted -deregister", "krt -deregister", "Failed to stop service. Service deregistration failed",
                    1, Sent::Some, "Successfully removed KRT RIS Provider"});
    expectRows(rows, runRows(seed("queued-empty.json"), rows));
}

// Each failure names what actually happened, in one line of its own, and the
// run ends with 1.
TEST_F(KrtProgram, MustShowEachFailureSaysWhatFailed)
{
    const std::string settings = "/redfish/v1/systems/1/zkkrt/settings/";
    // Builds the shell text that changes a page directly in the simulated management processor,
    // past krt's own checks; this is how a DelaySeconds of 0 gets there. The members are JSON text
    // such as {"Mode":"AutoDeploy"}. The whole argument stands in single quotes, so neither page
    // nor members may contain one.
    const auto patch = [](const std::string& page, const std::string& members) {
        return "vsksimctl --quiet '{\"cmd\":\"resource\",\"path\":\"" + page + "\",\"patch\":" + members + "}'";
    };
    const std::string root = "/redfish/v1/systems/1/zkkrt/";
    // The first delay row plants the 0, and it stays for the activate and deploy rows. The set
    // command still prints this line, since it meets the old value before it writes 300, which is
    // why its row expects both lines. The status row after it shows that the complaint is gone.
    const std::string delayLine = "The Krt settings page holds RebootOptions.DelaySeconds 0; allowed 60 to 3600. "
                                  "Correct it with krt -set rebootdelay=...";
    // The deployfinish row fills this file with 1100000 characters, more than the 1048576 bytes
    // that the settings imports read, so the import must fail on any content.
    const std::string userSettings = "/usr/local/krt/krt_cfg.dat";
    // Rows that disturb the shared state put it back before they end. The deployfinish row removes
    // the marker and the settings file and turns the queued updates on again; the pid file row
    // returns Mode to OnDemand. Without that, the later rows would run in another mode or meet the
    // marker's refusal. The import rows also differ in timing: a missing file is refused before
    // any request, a folder or a device only after the preparation.
    const std::vector<Row> rows = {
        {"a staging folder of the system", "krt -set stagingdirectory=/etc savelogs=true",
         "Failed to set StagingDirectory: the staging directory /etc is, holds or lies in a system or Krt folder", 1,
         Sent::Preparation, "Set SaveLogs: True"},
        {"the root folder as staging folder", "krt -set stagingdirectory=/",
         "Failed to set StagingDirectory: Target directory cannot be the root directory", 1, Sent::Preparation},
        {"importconfig of a missing file", "krt -importconfig /root/nonexistent.cfg",
         "Config file /root/nonexistent.cfg does not exist", 1, Sent::Nothing},
        {"importconfig of a folder", "krt -importconfig /tmp", "Config file /tmp is a folder, not a file", 1,
         Sent::Preparation},
        {"importconfig of a device", "krt -importconfig /dev/zero", "Config file /dev/zero is not a regular file", 1,
         Sent::Preparation},
        {"the offline deploy without its floppy", "KESTREL=1 krt -deploy offlinehighsecurity",
         "Unable to detect floppy mount location", 1, Sent::Nothing},
        {"deployfinish with a user settings file no import reads",
         "touch $M; head -c 1100000 /dev/zero | tr '\\0' '#' > " + userSettings + "; krt -deployfinish; s=$?; rm -f $M "
             + userSettings + "; " + kQueuedOn + "; exit $s",
         "Completing the installation failed: the settings file " + userSettings
             + " could not be imported; it stays for the next attempt",
         1, Sent::Some},
        {"stop in the on-demand mode", "krt -stop", "This operation is not allowed as the mode is onDemand", 1,
         Sent::Preparation},
        {"stop with a junk pid file and no service",
         patch(root, "{\"Mode\":\"AutoDeploy\"}")
             + "; echo junk > /var/run/krtd.pid; krt -stop; s=$?; "
               "rm /var/run/krtd.pid; "
             + patch(root, "{\"Mode\":\"OnDemand\"}") + "; exit $s",
         "KRT is not registered as a service; there is no service to stop", 1, Sent::Preparation,
         "The KRT service pid file /var/run/krtd.pid names no running KRT service"},
        {"status with a reboot delay of 0",
         patch(settings, "{\"RebootOptions\":{\"DelaySeconds\":0}}") + "; krt -status", delayLine, 1, Sent::Some},
        {"activate with it", "echo yes | krt -activate", delayLine, 1, Sent::Some},
        {"deploy with it", "krt -deploy", delayLine, 1, Sent::Some},
        {"the set command corrects it", "krt -set rebootdelay=300", "Set RebootDelay: 300", 0, Sent::Some, delayLine},
        {"status after it", "krt -status", kReported, 0, Sent::Preparation},
    };
    // The outcome is kept because the output is examined twice: expectRows checks only that lines
    // are present, the loops below that certain texts are absent.
    const e2e::Outcome run = runRows(seed("queued-empty.json"), rows);
    expectRows(rows, run);
    const auto sections = e2e::sections(run.output);
    // The refusal alone would not be enough: a stop that fails must not report success in another
    // line as well.
    for (const char* row : {"stop in the on-demand mode", "stop with a junk pid file and no service"})
        EXPECT_FALSE(hasLine(sections.at(row), "KRT Service accepted the stop request successfully")) << row;
    // Searches within the lines, unlike hasLine, because the sentence may go on after the full
    // stop. It catches a message whose status word came out empty.
    for (const char* row : {"activate with it", "deploy with it"})
        EXPECT_EQ(sections.at(row).find("Current deploy status is ."), std::string::npos) << row;
}

// A management processor that refuses the channel's security ends a command
// at once with the communication line, instead of a minute's reset loop per
// request.
TEST_F(KrtProgram, MustShowARefusedCertificateEndsTheCommandWithTheCommunicationLine)
{
    const std::string communication = "Communication to Vsk failed. If Vsk is configured in any of the higher "
                                      "security modes, then use krt -set vskusername=<username> "
                                      "vskpassword=<password> to set the Vsk credentials.";
    // Reads the folder that the simulator currently takes its certificates from. The first row
    // saves the answer in /tmp/pki before it changes the setting, so that the third can restore
    // it.
    const std::string pkiDir = "vsksimctl '{\"cmd\":\"security\"}' | python3 -c 'import json, sys; "
                               "print(json.load(sys.stdin)[\"pki_dir\"])'";
    // Uses double quotes for the shell, with the JSON's own quotes escaped, because the third row
    // passes $(cat /tmp/pki) as the folder. Inside single quotes the shell would hand that text on
    // unexpanded.
    const auto setPki = [](const std::string& dir) {
        return "vsksimctl --quiet \"{\\\"cmd\\\":\\\"security\\\",\\\"set\\\":{\\\"pki_dir\\\":\\\"" + dir + "\\\"}}\"";
    };
    // The order matters. The first row points the simulator at a folder that does not exist and
    // the second relies on it still being set. The third restores the real folder and then
    // switches on the fault, so that it tests the certificate without an RSA key and not the
    // missing folder again. No request may appear in the log in any of them, as the channel fails
    // before one is sent.
    const std::vector<Row> rows = {
        {"status, the certificate request refused", pkiDir + " > /tmp/pki; " + setPki("/nonexistent") + "; krt -status",
         communication, 1, Sent::Nothing},
        {"set, the same", "krt -set rebootdelay=69", communication, 1, Sent::Nothing},
        {"status, a certificate without an RSA key",
         setPki("$(cat /tmp/pki)")
             + "; vsksimctl --quiet '{\"cmd\":\"fault\",\"name\":"
               "\"security_non_rsa_certificate\"}'; krt -status",
         communication, 1, Sent::Nothing},
    };
    expectRows(rows, runRows(seed("queued-empty.json"), rows));
}

TEST_F(KrtProgram, TheRecoveryMarkerRefusesAllButItsExceptions)
{
    // The first row creates the marker and it stays in place up to the deployfinish row, so a row
    // that needs it must stand before that one. Plain -status is refused while -status
    // serversettings goes through, so the exception hangs on the parameter too. The deployfinish
    // row turns the queued updates on again for the final status row.
    const std::vector<Row> rows = {
        {"status", "touch $M; krt -status", kMarkerRefusal, 1, Sent::Nothing},
        {"deploy", "krt -deploy", kMarkerRefusal, 1, Sent::Nothing},
        {"register", "krt -register", kMarkerRefusal, 1, Sent::Nothing},
        {"help", "krt -help", kBanner, 0, Sent::Nothing},
        {"version", "krt -version", kBanner, 0, Sent::Nothing},
        {"clearvskcreds", "krt -clearvskcreds", kNoCredentials, 1, Sent::Some},
        {"serversettings", "krt -status serversettings", "", 0, Sent::Some, "", "", true},
        {"offlinehighsecurity", "krt -deploy offlinehighsecurity", kOnlineOffline, 1, Sent::Nothing},
        // It completes the initialisation and removes the marker.
        {"deployfinish", "krt -deployfinish; s=$?; [ -e $M ] || echo marker-removed; " + kQueuedOn + "; exit $s",
         "marker-removed", 0, Sent::Some},
        {"marker gone", "krt -status", kReported, 0, Sent::Preparation},
    };
    expectRows(rows, runRows(seed("queued-empty.json"), rows));
}

// The queue's expanded read failing (mode 1): a deployment goes down the
// baseline graph only when the Settings hold a baseline request.
TEST_F(KrtProgram, AnUnreadQueueTakesOnlyABaselineRequestsDeployToTheBaselineGraph)
{
    // The stream is a temporary and is closed at the end of this statement, so the content is on
    // disk before the seed tool reads it.
    std::ofstream(s_folder + "/one-entry-queue.json") << "[{}]";
    const e2e::Outcome made = e2e::run(
        {kSource + "/devhost/lib/make-queue-seed", s_folder + "/one-entry-queue.json", s_folder + "/one-entry.json"});
    ASSERT_EQ(made.status, 0) << made.output;
    // The answer has status 200 and a body that is not JSON, so the read fails in parsing and not
    // by its HTTP status. The path names only the expanded form of the queue. The single quotes
    // keep the shell from replacing $expand with a variable's value.
    const std::string unread = "vsksimctl --quiet '{\"cmd\":\"fault\",\"name\":\"redfish_status\",\"status\":200,"
                               "\"body\":\"{not json\",\"method\":\"GET\",\"path\":"
                               "\"/redfish/v1/UpdateService/UpdateTaskQueue/?$expand=.\"}'; ";
    // Makes the Settings hold a baseline request: a RequestStatus of Staged together with a
    // UriBaseline. That the deploy then took the baseline path shows in its different failure, the
    // missing staging directory instead of the unread queue.
    const std::string staged = "vsksimctl --quiet '{\"cmd\":\"resource\",\"path\":\"/redfish/v1/systems/1/zkkrt/"
                               "settings/\",\"patch\":{\"RequestStatus\":\"Staged\",\"UriBaseline\":"
                               "\"http://media.example/b.iso\"}}'; ";
    const std::vector<Row> rows = {
        {"no baseline request: refused", unread + "krt -deploy",
         "Not able to determine the update mode: the management processor's task queue could not be read", 1,
         Sent::Some},
        {"a staged baseline: the baseline deploy", staged + "krt -deploy",
         "Staging directory does not exists; deploy failed", 1, Sent::Some},
    };
    expectRows(rows, runRows(seed("one-entry.json"), rows));
}

TEST_F(KrtProgram, StageAndDeployAreRefusedInModes74And75)
{
    for (const std::string& seedName : {std::string("queued-empty.json"), std::string("legacy.json")}) {
        SCOPED_TRACE(seedName);
        const bool legacy = seedName == "legacy.json";
        const std::string says = legacy ? kLegacy : kNoAction;
        // The refusal of mode 75 is a failure: its cause is logged as a warning.
        const std::string warned =
            "J | grep -q '\\[WARN\\] :: [^[]*:: \\[[^]]*\\] :: A legacy update is initiated on a "
            "VMWare system. Skipping the request: Vsk queued updates are not enabled' && "
            "echo cause-warned";
        // The deploy row deletes the logs first, so that a warning found afterwards comes from
        // this deploy and not from the stage row before it. The search runs for both seeds, but
        // only the one with queued updates off must print cause-warned; for the other alsoSays is
        // empty and nothing is asked. J drops the line ends, so a record that was cut into several
        // lines still matches the pattern.
        const std::vector<Row> rows = {
            {"stage", "krt -stage", says, 1, Sent::Preparation},
            {"deploy", "rm -f /var/tmp/krt/krt_*.log; krt -deploy; s=$?; " + warned + "; exit $s", says, 1,
             Sent::Preparation, legacy ? "cause-warned" : ""},
            {"deployreboot", "krt -deployreboot", says, 1, Sent::Preparation},
            {"status runs", "krt -status", kReported, 0, Sent::Preparation},
        };
        expectRows(rows, runRows(seed(seedName), rows));
    }
}

TEST_F(KrtProgram, StartUpRefusalsAndSwitches)
{
    // The lock made by the first row holds for the three after it: -installer gets past it as the
    // first argument but not as the last, and -migratedb ends with 1 without a word, hence its
    // silentSwitch. The next row puts a file owned by user 65534 in its place, which must be
    // ignored. The KESTREL rows read the request log without clearing it, so done_row still finds
    // the same requests. The value 01 counts as offline, the word true does not.
    const std::vector<Row> rows = {
        {"installer lock", "touch $L; krt -status", kInstalling, 1, Sent::Nothing},
        {"-installer elsewhere does not help", "krt -status -installer", kInstalling, 1, Sent::Nothing},
        {"-installer first", "krt -installer -deploy", kNoAction, 1, Sent::Preparation},
        {"-migratedb under the lock", "krt -migratedb", "", 1, Sent::Nothing, "", "", false, true},
        // Any user may make the name in /tmp: only the installer's own holds.
        {"another user's installer lock",
         "rm $L; install -o 65534 -g 65534 /dev/null $L; krt -deploy; s=$?; "
         "J | grep -aqF 'Ignoring /tmp/installer.lock: not a file of the installer' && echo ignored; exit $s",
         kNoAction, 1, Sent::Preparation, "ignored"},
        {"lock gone, the details logged",
         "rm $L; krt -deploy; s=$?; J | grep -qF '|          VSK Type: Vsk5' && echo details-logged; exit $s",
         kNoAction, 1, Sent::Preparation, "details-logged"},
        {"/waitforupgrade", "krt /waitforupgrade; s=$?; [ -z \"$(krt /waitforupgrade)\" ] && echo silent; exit $s",
         "silent", 1, Sent::Nothing},
        {"KESTREL=01 is offline: the appliance's task list is read",
         "KESTREL=01 krt -deploy; s=$?; vsksimctl '{\"cmd\":\"requests\"}' | grep -q "
         "'zkserversettings/tasksettings/' && echo task-list-read; exit $s",
         kNoAction, 1, Sent::Preparation, "task-list-read"},
        {"KESTREL=true is not",
         "KESTREL=true krt -deploy; s=$?; vsksimctl '{\"cmd\":\"requests\"}' | grep -q "
         "'zkserversettings/tasksettings/' || echo task-list-not-read; exit $s",
         kNoAction, 1, Sent::Preparation, "task-list-not-read"},
        // Another user's REST lock, held for as long as that user likes: root
        // takes the name back and the run goes on (a wait would end in the
        // time-out's 124); the planted file's lock keeps nobody out.
        {"a REST lock another user planted and holds",
         "rm -f /tmp/vskrest.lock; install -m 0644 -o 65534 -g 65534 /dev/null /tmp/vskrest.lock; "
         "setpriv --reuid=65534 --regid=65534 --clear-groups flock -o /tmp/vskrest.lock sleep 300 & H=$!; "
         "n=0; while flock -n /tmp/vskrest.lock true; do n=$((n + 1)); "
         "[ $n -le 600 ] || { echo 'the planted lock was never held'; exit 9; }; sleep 0.05; done; "
         "timeout 20 krt -status >/dev/null; s=$?; kill $H; stat -c 'lock of %U' /tmp/vskrest.lock; exit $s",
         "lock of root", 0, Sent::Preparation},
    };
    // The last row must not start krt before the planted lock is really held. It therefore tries
    // the lock itself until that fails, at most 600 times with a pause of 0.05 seconds, about 30
    // seconds in all, and gives up with exit code 9, which the row does not expect.
    expectRows(rows, runRows(seed("queued-empty.json"), rows));
}

TEST_F(KrtProgram, AnOlderManagementProcessorIsRefusedBeforeAnythingStarts)
{
    // The host description reaches the sandbox through the environment variable KRT_HOST_SCENARIO.
    // The row uses -help because elsewhere it works without a single request and even under the
    // recovery marker; if it is refused here, the check comes before the command is looked at. The
    // absent work directory shows that logging had not begun either.
    const std::string host = kSource + "/tests/e2e/app/older-vsk.host";
    const std::vector<Row> rows = {
        {"refused", "krt -help; s=$?; [ -e /var/tmp/krt ] || echo no-work-directory; exit $s",
         "KRT is not supported on pre-Lyn10(Lyn9/Lyn8) systems.", 1, Sent::Nothing, "no-work-directory"},
    };
    expectRows(rows, runRows(kPlainSeed, rows, {"KRT_HOST_SCENARIO=" + host}));
}

// The password never reaches a log record; only credentials that opened a
// session are stored.
TEST_F(KrtProgram, CredentialsFromTheLine)
{
    // The log's records are cut into lines: J is every file of the work
    // directory with its line ends dropped.
    const auto noSecret = [](const std::string& password) {
        // Goes directly behind the krt call, whose status it saves first and ends with. If another
        // command comes in between, the row has to bring the status back with (exit $s), as the
        // masking row does. The -a option makes grep treat the logs as text whatever they contain,
        // and -F takes the password literally and not as a pattern.
        return "; s=$?; if J | grep -aqF '" + password + "'; then echo secret-logged; else echo no-secret; fi; exit $s";
    };
    // In the first row the password comes from standard input. Its expected line is the bare
    // prompt with the blank at its end, so an echoed password on that line would break the match.
    // In the masking row -installer stands first and is missing from the logged line, which begins
    // with -deploy and shows asterisks where the password was.
    const std::vector<Row> rows = {
        {"the password is prompted for without echo",
         "echo Krt-Sim-Pass1 | krt -deploy VSKUSERNAME=krtadmin" + noSecret("Krt-Sim-Pass1"),
         "Provide Vsk password for Vsk username: ", 1, Sent::Preparation, "no-secret"},
        {"a logged line masks the password",
         "krt -installer -deploy VSKUSERNAME=krtadmin VSKPASSWORD=Krt-Sim-Pass1; s=$?; J | grep -qF 'truncating it "
         "to -deploy VSKUSERNAME=krtadmin VSKPASSWORD=<********>' && echo masked; (exit $s)"
             + noSecret("Krt-Sim-Pass1"),
         "no-secret", 1, Sent::Preparation, "masked"},
        {"wrong credentials are not saved",
         "krt -set VSKUSERNAME=krtadmin VSKPASSWORD=S3cret-Pw" + noSecret("S3cret-Pw"),
         "Vsk cannot be accessed with the username and password supplied.", 1, Sent::Nothing, "no-secret"},
        {"working credentials are saved", "krt -set VSKUSERNAME=krtadmin VSKPASSWORD=Krt-Sim-Pass1",
         "Successfully saved Vsk credentials. Use the command krt -clearvskcreds to clear stored Vsk credentials.", 0,
         Sent::Preparation},
    };
    expectRows(rows, runRows(seed("queued-empty.json"), rows));
}

// The settings imports need the import command, which is not built yet:
// they end in its refusal, after the steps shown here; the other rows end in
// the status report.
TEST_F(KrtProgram, ProviderMigrationAndTheSettingsBackups)
{
    const std::string installing = "/opt/krt/config/backup_cfg_installing.dat";
    const std::string backup = "/var/tmp/krt/backup_cfg.dat";
    const std::string logged = "; s=$?; J | grep -qF '%s' && echo logged; exit $s";
    // Copies the template because replace changes the string it works on. The text lands between
    // single quotes behind grep -F, so it must not contain a quote itself and is matched
    // literally. The fragment prints "logged" when the log holds the text and ends with the status
    // of the command before it.
    const auto logs = [&logged](const std::string& text) {
        std::string fragment = logged;
        return fragment.replace(fragment.find("%s"), 2, text);
    };
    // An empty installation backup is enough for the second row, because with the namespace
    // present the file is deleted unread. The third row deletes the namespace page and supplies a
    // file that no import accepts: the file stays, and -status still ends with 0, so a failed
    // import does not fail the command. The last row works on that same kept file with mode 664
    // and must neither use nor delete it.
    const std::vector<Row> current = {
        {"current and online: nothing migrated", "krt -status", kReported, 0, Sent::Preparation, "", "", true},
        {"installation backup with the namespace there: deleted, no import",
         "touch " + installing + "; krt -status; s=$?; [ -e " + installing
             + " ] || echo deleted; J | grep -qF 'Importing' || echo no-import; exit $s",
         "deleted", 0, Sent::Preparation, "no-import", "", true},
        {"installation backup, the namespace gone and the import failing: kept for the next attempt",
         "printf 'not a settings file\\n' > " + installing
             + "; vsksimctl --quiet '{\"cmd\":\"resource\",\"path\":\"/redfish/v1/systems/1/zkkrt/\",\"delete\":true}'"
             + "; krt -status; s=$?; [ -e " + installing + " ] && echo kept" + logs("Keeping " + installing),
         "kept", 0, Sent::Some, "logged"},
        {"a group-writable installation backup counts as none",
         "touch " + installing + "; chmod 664 " + installing + "; krt -status; s=$?; [ -e " + installing
             + " ] && echo kept; J | grep -qF 'Ignoring settings backup " + installing + "' && echo logged; exit $s",
         "kept", 0, Sent::Preparation, "logged", "", true},
    };
    expectRows(current, runRows(seed("queued-empty.json"), current));

    // The DELETE among the requests proves that the old provider was removed; the log line shows
    // that the settings backup was looked for and not found.
    const std::vector<Row> other = {
        {"another version's provider is removed; for its missing settings backup the export of its pages is imported",
         "krt -status" + logs("Config file " + backup + " does not exist"), kReported, 0, Sent::Some, "logged",
         "DELETE /redfish/v1/Providers/1/"},
    };
    expectRows(other, runRows(seed("other-version.json"), other));

    // In the second row krt's output goes through grep, so the saved status is grep's: 0 means
    // that the advice line was printed, not that krt ended with 0. The third row takes over the
    // faulty backup which the second left and only changes its owner. Now no import is tried, and
    // the PUT shows that the first pages were written instead.
    const std::vector<Row> offline = {
        {"offline mode in the offline environment: nothing", "KESTREL=1 krt -status", kReported, 0, Sent::Preparation,
         "", "", true},
        {"offline mode with a faulty backup: its import fails and the mode stays",
         "mkdir -p /var/tmp/krt; echo x > " + backup + "; krt -status | grep -F 'Mode is recognised as Offline'"
             + logs("Error while reading config file " + backup),
         kOfflineAdvice, 0, Sent::Some, "logged", "", true},
        {"a foreign-owned backup counts as none: the first pages are written again",
         "chown 1000 " + backup + "; krt -status" + logs("Ignoring settings backup " + backup), kReported, 0,
         Sent::Preparation, "logged", "PUT /redfish/v1/systems/1/zkkrt/"},
    };
    expectRows(offline, runRows(seed("offline-mode.json"), offline));
}

} // namespace
