// The REST adapter's external-tool transport in the stand-in host, where the
// tool stands at its fixed path: rest_probe runs the adapter's operations,
// the tool's knobs and vsksim's faults shape the answers, and the tool's calls
// file, vsksim's request log and the probe's log records show what happened.
#include "devhost_run.h"
#include "json_text.h"
#include "logrecords.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// Each test hands rest_probe a flat list of steps, runs it in a fresh host through inHost and
// looks up the JSON line each labelled step printed in a ProbeRun. The tool's calls file goes
// through toolRuns, which swaps payload names, credentials and session ids for fixed words so that
// runs compare with literal text. The values swapped out are kept, and expectNoSecretLogged
// searches the log records for them. Steps run in list order and share the tool, its knobs and its
// calls file, so a change made by one step reaches the later ones.
const std::string kSource = KRT_SOURCE_DIR;
const std::string kSeed = kSource + "/devhost/scenarios/krt.json";
const std::string kTool = "/opt/krt/rest/usr/sbin/vskrest";
const std::string kUser = "krtadmin";
const std::string kPassword = "Krt-Sim-Pass1";
const std::string kSystem = "/redfish/v1/Systems/1/";
const std::string kDvd = "/redfish/v1/Managers/1/VirtualMedia/2/";
const std::string kRetrying = "Retrying zkrest operation";
const std::string kNotRun = "Failed to execute zkrest command";

// Shell lines the probe's "sh" steps use.
const std::string kCalls = "/run/devhost/calls/vskrest";
// A folder with one file per knob, named after it; knob() writes them and kTakeCalls removes them.
const std::string kKnobs = "/run/devhost/vskrest";
// Prints the tool runs since the last use, then empties the file and removes the knobs, so that
// neither runs nor unspent knobs reach the next case. A knob set in the same step has to follow
// this text, or it would be removed at once.
const std::string kTakeCalls = "cat " + kCalls + "; : > " + kCalls + "; rm -f " + kKnobs + "/*";
// The forced link replaces whatever stands at the path, so it works after filteredTool's script as
// well as after the tool was removed.
const std::string kPutToolBack = "ln -sfn " + kSource + "/devhost/bin/vskrest " + kTool;
const std::string kStateFour = "vsksimctl --quiet '{\"cmd\":\"config\",\"set\":{\"security_state\":4}}'";

std::string knob(const std::string& name, const std::string& content)
{
    // The text ends in "; " so that knobs can be chained or put before another command:
    // knob("status", "500 1") writes "500 1" to the file status. The content stands in single
    // quotes and must not hold one.
    return "echo '" + content + "' > " + kKnobs + "/" + name + "; ";
}

// The tool replaced by a script that runs it and passes its output through
// the sed program; the calls file is still the tool's.
std::string filteredTool(const std::string& sedProgram)
{
    // The rm comes first because the path may be a link to the source tool, as kPutToolBack leaves
    // it, and writing would then go through the link. The sed program ends up inside single quotes
    // here and double quotes in the script, so it can hold neither; the token filter below writes
    // dots where the quotes stand. The script's exit status is that of sed, not of the tool.
    return "rm -f " + kTool + "; printf '#!/bin/sh\\n\"%s\" \"$@\" | sed \"%s\"\\n' " + kSource
           + "/devhost/bin/vskrest '" + sedProgram + "' > " + kTool + "; chmod 755 " + kTool + "; ";
}

// One run of the probe: the raw outcome, and the parsed JSON lines by their label.
struct ProbeRun
{
    e2e::Outcome outcome;
    std::map<std::string, Json::Value> steps;

    const Json::Value& step(const std::string& label) const
    {
        // An unknown label gives a shared null value, so chained look-ups stay valid and a test
        // can print its own failure. The reference to a found step lives as long as this ProbeRun.
        static const Json::Value none;
        const auto it = steps.find(label);
        return it == steps.end() ? none : it->second;
    }
};

// Runs the probe with ARGS in a fresh stand-in host on krt.json, after SETUP,
// on the moved clock when SCALE is given.
ProbeRun inHost(const std::string& setup, const std::vector<std::string>& args, const std::string& scale = "")
{
    std::vector<std::string> command{"--seed", kSeed};
    // Without a scale the option is left out altogether, and the host keeps its own clock.
    if (!scale.empty())
        command.insert(command.end(), {"--clock-scale", scale});
    // "sh -c" takes the probe's path as $0 and the steps as "$@", so steps with blanks, quotes or
    // whole shell lines reach the probe without further quoting. The exec makes the probe's exit
    // status that of the run.
    command.insert(command.end(), {"--", "/bin/sh", "-c", setup + "\nexec \"$0\" \"$@\"", REST_PROBE_PATH});
    command.insert(command.end(), args.begin(), args.end());
    ProbeRun run;
    run.outcome = e2e::enter(command);
    for (const std::string& line : e2e::lines(run.outcome.output)) {
        // The output can hold other text between the probe's lines; what does not open with a
        // brace is skipped before parsing.
        if (line.rfind("{", 0) != 0)
            continue;
        const Json::Value step = e2e::parseJson(line);
        // A later step with the same label replaces the earlier one. The session test relies on
        // this: "garbage" and "absent" each name a shell step and then a session step, and the
        // checks read the session's.
        if (step.isMember("label"))
            run.steps[step["label"].asString()] = step;
    }
    return run;
}

// Keeps empty pieces, so "a", tab, tab, "b" gives "a", "" and "b". An empty tool argument thus
// holds its place and toolRuns still pairs each flag with the value after it.
std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
        pieces.push_back(text.substr(start, at - start));
    // The rest after the last separator, or the whole text when there is none, so the result has
    // at least one piece.
    pieces.push_back(text.substr(start));
    return pieces;
}

// The name carries the time of its making and, optionally, an underscore and a number, so it
// differs from run to run and has to be replaced before texts can be compared.
const std::regex kPayload(
    "/opt/krt/bin/JsonPayload_[0-9]{2}-[0-9]{2}-[0-9]{4}_[0-9]{2}-[0-9]{2}-[0-9]{2}-[0-9]{1,3}(_[0-9]+)?\\.txt");

// The tool runs of a calls file, one text each, arguments joined by blanks:
// a payload file is PAYLOAD, the values after -u and -p are U and P, and the
// session ids are T1, T2 ... in the order they first appear.
struct Runs
{
    std::vector<std::string> runs;
    std::set<std::string> secrets; // the encoded credentials and the tokens
};

// Reads one run per line with its arguments separated by tabs. The token names are local to the
// call, so numbering starts again at T1 for each calls file: T1 in two cases need not be the same
// token.
Runs toolRuns(const std::string& callsFile)
{
    Runs found;
    std::map<std::string, std::string> tokens;
    for (const std::string& line : e2e::lines(callsFile)) {
        if (line.empty())
            continue;
        std::string text;
        const std::vector<std::string> argv = split(line, '\t');
        for (size_t i = 0; i < argv.size(); ++i) {
            std::string arg = std::regex_replace(argv[i], kPayload, "PAYLOAD");
            // The flag is looked up in argv, which still holds the original arguments, not in the
            // rewritten text. The value is stored before it is replaced, as the log search needs
            // the real one.
            if (i > 0 && (argv[i - 1] == "-u" || argv[i - 1] == "-p")) {
                found.secrets.insert(arg);
                arg = argv[i - 1] == "-u" ? "U" : "P";
            } else if (arg.rfind("--sessionid=", 0) == 0) {
                // 12 is the length of "--sessionid=", so what remains is the bare token.
                const std::string token = arg.substr(12);
                found.secrets.insert(token);
                // The right side is evaluated before the new key is inserted (the order since
                // C++17), so size() does not count it yet: the first token becomes T1, the second
                // T2. A token seen before keeps its name.
                if (!tokens.count(token))
                    tokens[token] = "T" + std::to_string(tokens.size() + 1);
                arg = "--sessionid=" + tokens[token];
            }
            text += (text.empty() ? "" : " ") + arg;
        }
        found.runs.push_back(text);
    }
    return found;
}

// What the adapter logs of a run: everything before the credentials.
std::string loggedPart(const std::string& run)
{
    // Works on the text toolRuns made, where the values are already U, P and T1: "... --service -u
    // U -p P --enc --sessionid=T1" is cut back to "... --service".
    return std::regex_replace(run, std::regex(" (-u U -p P --enc|--sessionid=T[0-9]+)"), "");
}

// Returns the messages of a log step in order, with all types when TYPE is empty. Payload names
// are replaced as in toolRuns, so a logged command can be compared with an expected run. A step
// without records gives an empty list.
std::vector<std::string> messages(const Json::Value& logStep, const std::string& type = "")
{
    std::vector<std::string> found;
    for (const Json::Value& record : logStep["records"]) {
        if (type.empty() || record["type"].asString() == type)
            found.push_back(std::regex_replace(record["message"].asString(), kPayload, "PAYLOAD"));
    }
    return found;
}

// A message as the probe's log records hold it once cut into lines.
std::string asLogged(const std::string& message)
{
    return LogRecordCapture::asLogged(QString::fromStdString(message)).toStdString();
}

// Counts whole messages equal to TEXT; anyHolds looks for TEXT inside a message instead.
size_t countOf(const std::vector<std::string>& list, const std::string& text)
{
    size_t n = 0;
    for (const std::string& item : list)
        n += item == text ? 1 : 0;
    return n;
}

bool anyHolds(const std::vector<std::string>& list, const std::string& text)
{
    for (const std::string& item : list) {
        if (item.find(text) != std::string::npos)
            return true;
    }
    return false;
}

// Every record of the probe, with the secrets the calls files showed.
void expectNoSecretLogged(const ProbeRun& run, const std::set<std::string>& secrets)
{
    std::vector<std::string> all;
    // Goes through all steps, not just the log steps: those without records add nothing, and a log
    // step added to a test later is covered without a change here.
    for (const auto& [label, step] : run.steps) {
        for (const std::string& m : messages(step))
            all.push_back(m);
    }
    // With no records at all the searches below would find nothing and pass without having tested
    // anything.
    ASSERT_FALSE(all.empty());
    for (const std::string& secret : secrets) {
        // An empty secret would be found in any message and a very short one could match by
        // chance, so such a value is reported as an error of the test itself.
        ASSERT_GE(secret.size(), 8u) << secret;
        EXPECT_FALSE(anyHolds(all, secret)) << secret;
    }
    // The secrets are the encoded values from the tool's arguments, so the plain password is
    // searched for on its own, and so are the flags that would come with a credential or a token.
    EXPECT_FALSE(anyHolds(all, kPassword));
    EXPECT_FALSE(anyHolds(all, "--sessionid"));
    EXPECT_FALSE(anyHolds(all, " -u "));
}

const std::string kRaw = "--getheaders --response --service";
const std::string kCreds = "-u U -p P --enc";
const std::string kProvider = "--providerid=KRT-PROVIDER";
// The login run with credentials held, as toolRuns writes it; without credentials the same run
// ends at --service. The case test searches the expected runs for this text to know whether a new
// login should be logged.
const std::string kSession = "--nologo rawpost PAYLOAD --getheaders --service " + kCreds;

std::string getRun(bool second, const std::string& token)
{
    // A retried run carries "-d" after --nologo: getRun(true, "T2") is the second attempt, made
    // with a session renewed in between.
    return std::string("-v --nologo ") + (second ? "-d " : "") + "rawget " + kSystem + " " + kRaw + " " + kCreds
           + " --sessionid=" + token;
}

// One row of the table behind ResultsRunsAndArgumentsFollowWhatTheToolPrints: what is prepared,
// the operation, and what must be seen afterwards.
struct ToolCase
{
    std::string name;
    std::string setup;  // shell line run first
    std::string onWait; // shell line the virtual clock runs at each wait
    std::string command;
    std::string argument;
    // Passed to the probe as "1" or "0"; the case that sets it expects --binfile among the tool's
    // arguments.
    bool binaryFile;
    int result;
    // The expected runs in order, as toolRuns writes them, including a login made between two
    // attempts.
    std::vector<std::string> runs;
    size_t waits;     // one per retry
    bool notRun;      // "Failed to execute zkrest command" is logged
    bool outputShown; // a failed attempt's output is logged
};

// The cases share one host and run in this order, so some setups repair what an earlier case left:
// "401 twice" puts the tool back after the filtered one, and "rawdelete of nothing" after the
// removal during a wait. Keep that in mind when moving or adding a case. As an example, "expired
// before a retried 500" runs with T1, logs in anew, waits once and runs again with "-d" and T2,
// for a result of 0.
std::vector<ToolCase> toolCases()
{
    // /tmp/eject.json does not have the form of a payload name, so it stays in the text as it is.
    const std::string patchRun =
        "-v --nologo rawpatch /tmp/eject.json " + kRaw + " " + kProvider + " " + kCreds + " --sessionid=T1";
    // The zkgooey runs carry credentials but neither the raw options nor a session id.
    const std::string listRun = "-v --nologo zkgooey --list --namespace tmp " + kCreds;
    // The pieces join into one single-quoted shell argument. The count of 2 covers the first
    // attempt and its retry, so both get "[]" and the case ends in failure after one wait.
    const std::string emptyReply = R"('{"cmd": "fault", "name": "redfish_status", "status": 200, "body": "[]", )"
                                   R"("count": 2, "path": ")"
                                   + kSystem + "\"}'";
    // clang-format off
    return {
        {"75 is final", knob("return_code", "75 1"), "", "rawget", kSystem, false, 99, {getRun(false, "T1")}, 0,
         false, true},
        {"200 without a brace", "vsksimctl --quiet " + emptyReply, "", "rawget",
         kSystem, false, 22, {getRun(false, "T1"), getRun(true, "T1")}, 1, false, true},
        {"zkgooey without its return code", knob("no_return_code", "2"), "", "zkgooey", "--list --namespace tmp",
         false, 31, {listRun, "-v --nologo -d zkgooey --list --namespace tmp " + kCreds}, 1, false, false},
        {"412 is final", knob("status", "412 1"), "", "rawpatch", "/tmp/eject.json", false, 16, {patchRun}, 0, false, true},
        {"expired before a retried 500", knob("expired", "1") + knob("status", "500 1"), "", "rawget", kSystem, false,
         0, {getRun(false, "T1"), kSession, getRun(true, "T2")}, 1, false, true},
        {"EXPIRED in capitals on a final 412",
         filteredTool("s/Current session has expired or is invalid/CURRENT SESSION HAS EXPIRED OR IS INVALID/")
             + knob("expired", "1") + knob("status", "412 1"),
         "", "rawget", kSystem, false, 16, {getRun(false, "T1"), kSession}, 0, false, true},
        {"401 twice", kPutToolBack + "; " + knob("status", "401 2"), "", "rawget", kSystem, false, 21,
         {getRun(false, "T1"), getRun(true, "T1")}, 1, false, true},
        {"the tool gone during the wait", knob("status", "500 1"), "rm -f " + kTool, "rawget", kSystem, false, 17,
         {getRun(false, "T1")}, 1, true, true},
        {"rawdelete of nothing", kPutToolBack, "", "rawdelete", "/redfish/v1/Oem/Krt/", false, 66,
         {"-v --nologo rawdelete /redfish/v1/Oem/Krt/ " + kRaw + " " + kProvider + " " + kCreds + " --sessionid=T1"},
         0, false, true},
        {"downloadcomp", "", "", "downloadcomp", "comp.zip /tmp/comp.zip", false, 0,
         {"-v --nologo downloadcomp comp.zip /tmp/comp.zip " + kCreds}, 0, false, false},
        {"zkgooey with a binary file", "printf 'one\\000two' > /tmp/blob", "", "zkgooey",
         "--write --key biosActuatorZIP1 --namespace tmp -f /tmp/blob", true, 0,
         {"-v --nologo zkgooey --write --key biosActuatorZIP1 --namespace tmp -f /tmp/blob --binfile " + kCreds}, 0,
         false, false},
        {"no tool", "rm -f " + kTool, "", "rawget", kSystem, false, 1, {}, 0, true, false},
    };
    // clang-format on
}

// Each case: the result, every tool run with its arguments, one wait of
// 9 s under the REST lock per retry, what was logged of each run, and a new
// session after an expired one.
TEST(RestTool, ResultsRunsAndArgumentsFollowWhatTheToolPrints)
{
    const std::vector<ToolCase> cases = toolCases();
    // The login comes before the first case, and its run is taken out of the calls file, so the
    // first case shows just its own runs. Its values are still needed for the secret search.
    std::vector<std::string> args{"creds",         kUser, kPassword,     "session",
                                  "first session", "sh",  "first calls", kTakeCalls};
    for (size_t i = 0; i < cases.size(); ++i) {
        const ToolCase& c = cases[i];
        const std::string n = std::to_string(i);
        // The order within a case matters: the log step before the operation keeps earlier records
        // out of "log N", the clock is fake just around the operation so that a wait can run
        // onWait without taking real time, and the last shell step clears the knobs before the
        // next setup.
        args.insert(args.end(), {"sh",
                                 "setup " + n,
                                 c.setup,
                                 "log",
                                 "before " + n,
                                 "clock",
                                 "fake",
                                 c.onWait,
                                 "zkrest",
                                 "run " + n,
                                 c.command,
                                 c.argument,
                                 c.binaryFile ? "1" : "0",
                                 "clock",
                                 "real",
                                 "",
                                 "sh",
                                 "calls " + n,
                                 kTakeCalls,
                                 "log",
                                 "log " + n});
    }
    // /tmp/eject.json holds the path and the body that the rawpatch case sends; it is written
    // once, before the probe starts.
    const std::string setup =
        kStateFour + "; printf '{\"path\":\"" + kDvd + "\",\"body\":{\"Image\":null}}' > /tmp/eject.json";
    const ProbeRun run = inHost(setup, args);
    ASSERT_EQ(run.outcome.status, 0) << run.outcome.output;
    // The cases expect a session to be held already; without one the first of them would show a
    // login it does not list.
    ASSERT_FALSE(run.step("first session")["failed"].asBool()) << run.outcome.output;

    std::set<std::string> secrets = toolRuns(run.step("first calls")["output"].asString()).secrets;
    for (size_t i = 0; i < cases.size(); ++i) {
        const ToolCase& c = cases[i];
        const std::string n = std::to_string(i);
        SCOPED_TRACE(c.name);
        const Json::Value& step = run.step("run " + n);
        // A setup that failed would leave the case testing another situation than its name says.
        ASSERT_EQ(run.step("setup " + n)["status"].asInt(), 0) << run.step("setup " + n);
        EXPECT_EQ(step["result"].asInt(), c.result) << step["output"].asString();

        const Runs calls = toolRuns(run.step("calls " + n)["output"].asString());
        secrets.insert(calls.secrets.begin(), calls.secrets.end());
        EXPECT_EQ(calls.runs, c.runs);

        // Each wait of the fake clock is recorded with the time asked for and whether the REST
        // lock was free, so the 9 s are checked without being spent.
        ASSERT_EQ(step["waits"].size(), c.waits);
        for (const Json::Value& wait : step["waits"]) {
            EXPECT_EQ(wait["ms"].asInt(), 9000);
            EXPECT_FALSE(wait["lockFree"].asBool()) << "the REST lock was let go during the wait";
        }
        const std::vector<std::string> info = messages(run.step("log " + n), "INFO");
        EXPECT_EQ(countOf(info, kRetrying), c.waits);
        EXPECT_EQ(countOf(messages(run.step("log " + n), "WARN"), kNotRun), c.notRun ? 1u : 0u);
        // A retry differs from the first run by its "-d", so each expected text is logged exactly
        // once even when the rest of the command is equal.
        for (const std::string& toolRun : c.runs) {
            EXPECT_EQ(countOf(info, asLogged("Running zkrest command with: " + loggedPart(toolRun))), 1u)
                << loggedPart(toolRun);
        }
        // The login messages are expected exactly in the cases whose runs contain a new login; the
        // session opened before the first case lies outside these logs.
        const bool renewed = std::find(c.runs.begin(), c.runs.end(), kSession) != c.runs.end();
        EXPECT_EQ(countOf(info, "AutoLogin is detected. KRT will now explicitly login to Vsk"), renewed ? 1u : 0u);
        EXPECT_EQ(countOf(info, "Vsk login successful"), renewed ? 1u : 0u);
        EXPECT_EQ(anyHolds(info, "Debug output from zkrest: "), c.outputShown);
    }
    // Done after the loop, when the secrets of all cases are known, so a token that first shows up
    // in a late case is also searched for in the earlier records.
    expectNoSecretLogged(run, secrets);
}

// What the probe left beside the installed program.
const std::string kListPayloads = "ls -A /opt/krt/bin | sed '/^krt$/d'";

Json::Value replyOf(const ProbeRun& run, const std::string& label)
{
    // For shell steps that print one JSON reply of vsksimctl: the reply is text inside the step's
    // output and needs a second parse.
    return e2e::parseJson(run.step(label)["output"].asString());
}

// Without credentials (security state 3): blank session requests, the
// payload file owner-only and gone afterwards whatever the tool did, a
// session reported without a token, and its DELETE by the location's path.
TEST(RestToolSessions, BlankCredentialsPayloadFilesAndDeletionByPath)
{
    // A wrapper that notes the payload file's mode and then becomes the tool. In a login run
    // "--nologo rawpost PAYLOAD ..." the second argument is rawpost and the third the file. The
    // doubled percent signs come out of printf as one.
    const std::string modeTool = "rm -f " + kTool
                                 + "; printf '#!/bin/sh\\n[ \"$2\" = rawpost ] && "
                                   "stat -c %%a \"$3\" > /tmp/mode\\nexec \"%s\" \"$@\"\\n' "
                                 + kSource + "/devhost/bin/vskrest > " + kTool + "; chmod 755 " + kTool;
    // Prints the request log and clears it, so that each reading covers what came after the one
    // before.
    const std::string requests = "vsksimctl '{\"cmd\":\"requests\",\"clear\":true}'";
    const std::string manager = "/redfish/v1/Managers/1/";
    // No "creds" step is given, which is what makes the session requests blank. The "mode seen"
    // step empties the calls file without printing it, so "tokenless calls" starts with the runs
    // of the tokenless tool.
    const ProbeRun run = inHost(requests + " > /dev/null", {"session",
                                                            "blank",
                                                            "sh",
                                                            "blank calls",
                                                            kTakeCalls,
                                                            "sh",
                                                            "blank requests",
                                                            requests,
                                                            "zkrest",
                                                            "get",
                                                            "rawget",
                                                            manager,
                                                            "0",
                                                            "sh",
                                                            "get calls",
                                                            kTakeCalls,
                                                            "sh",
                                                            "mode tool",
                                                            modeTool,
                                                            "session",
                                                            "mode",
                                                            "sh",
                                                            "mode seen",
                                                            "cat /tmp/mode; " + kListPayloads + "; : > " + kCalls,
                                                            "sh",
                                                            "tokenless tool",
                                                            filteredTool("s/.x-auth-token.: .[^,]*, //"),
                                                            "session",
                                                            "tokenless",
                                                            "zkrest",
                                                            "tokenless get",
                                                            "rawget",
                                                            manager,
                                                            "0",
                                                            "sh",
                                                            "tokenless calls",
                                                            kTakeCalls,
                                                            "log",
                                                            "tokenless log",
                                                            "sh",
                                                            "garbage",
                                                            kPutToolBack + "; " + knob("garbage", "1"),
                                                            "session",
                                                            "garbage",
                                                            "sh",
                                                            "after garbage",
                                                            kListPayloads,
                                                            "sh",
                                                            "absent",
                                                            "rm -f " + kTool,
                                                            "session",
                                                            "absent",
                                                            "sh",
                                                            "after absent",
                                                            kListPayloads,
                                                            "log",
                                                            "absent log",
                                                            "sh",
                                                            "back",
                                                            kPutToolBack,
                                                            "session",
                                                            "fresh",
                                                            "log",
                                                            "fresh log",
                                                            "sh",
                                                            "clear",
                                                            requests,
                                                            "delete",
                                                            "delete 1",
                                                            "delete",
                                                            "delete 2",
                                                            "sh",
                                                            "deletes",
                                                            "vsksimctl '{\"cmd\":\"requests\",\"method\":\"DELETE\"}'",
                                                            "sh",
                                                            "sessions after",
                                                            "vsksimctl '{\"cmd\":\"redfish\"}'"});
    ASSERT_EQ(run.outcome.status, 0) << run.outcome.output;

    EXPECT_FALSE(run.step("blank")["failed"].asBool());
    EXPECT_EQ(toolRuns(run.step("blank calls")["output"].asString()).runs,
              std::vector<std::string>{"--nologo rawpost PAYLOAD --getheaders --service"});
    const Json::Value posted = replyOf(run, "blank requests")["requests"];
    ASSERT_EQ(posted.size(), 1u) << posted;
    EXPECT_EQ(posted[0]["path"].asString(), "/redfish/v1/Sessions/");
    // Both sides are parsed, so the order of the members and the spacing do not matter; the name
    // and the password are one blank each, not empty.
    EXPECT_EQ(e2e::parseJson(posted[0]["body"].asString()), e2e::parseJson(R"({"UserName": " ", "Password": " "})"));
    EXPECT_EQ(run.step("get")["result"].asInt(), 0);
    EXPECT_EQ(toolRuns(run.step("get calls")["output"].asString()).runs,
              std::vector<std::string>{"-v --nologo rawget " + manager + " " + kRaw + " --sessionid=T1"});

    // Owner only while the tool reads it, gone after.
    EXPECT_FALSE(run.step("mode")["failed"].asBool());
    // The single line is the noted mode. The step also lists leftover payload files, so one that
    // remained would add a line and fail the comparison.
    EXPECT_EQ(run.step("mode seen")["output"].asString(), "600\n");

    // A location without a token is a session; the next operation, holding
    // no token, asks for one again and then runs without a session id.
    EXPECT_FALSE(run.step("tokenless")["failed"].asBool());
    EXPECT_EQ(run.step("tokenless get")["result"].asInt(), 0);
    EXPECT_EQ(toolRuns(run.step("tokenless calls")["output"].asString()).runs,
              (std::vector<std::string>{"--nologo rawpost PAYLOAD --getheaders --service",
                                        "--nologo rawpost PAYLOAD --getheaders --service",
                                        "-v --nologo rawget " + manager + " " + kRaw}));
    // Two session requests, one by the session step and one by the get, each leave this message.
    EXPECT_EQ(countOf(messages(run.step("tokenless log"), "INFO"), "Setting the m_vsksessionid failed"), 2u);

    EXPECT_TRUE(run.step("garbage")["failed"].asBool());
    EXPECT_EQ(run.step("after garbage")["output"].asString(), "");
    EXPECT_TRUE(run.step("absent")["failed"].asBool());
    EXPECT_EQ(run.step("after absent")["output"].asString(), "");
    // A login that cannot start the tool is expected to say so as INFO, whereas the zkrest
    // operations in the other tests say it as WARN.
    EXPECT_EQ(countOf(messages(run.step("absent log"), "INFO"), kNotRun), 1u);

    // The DELETE names the session's path; a second one is sent again.
    EXPECT_FALSE(run.step("fresh")["failed"].asBool());
    // The path is what follows this prefix in the logged location. If no such message is found the
    // path stays empty, and the pattern check below stops the test.
    const std::string reported = "Session location is : https://127.0.0.1";
    std::string path;
    for (const std::string& message : messages(run.step("fresh log"), "INFO")) {
        if (message.rfind(reported, 0) == 0)
            path = message.substr(reported.size());
    }
    ASSERT_TRUE(std::regex_match(path, std::regex("/redfish/v1/Sessions/[0-9]+/"))) << path;
    EXPECT_EQ(run.step("delete 1")["result"].asInt(), 0);
    // The session is already gone, so the second DELETE is answered with 404 and the operation
    // returns 66, the result "rawdelete of nothing" expects too. That it is sent at all shows that
    // the adapter still holds the location after the first.
    EXPECT_EQ(run.step("delete 2")["result"].asInt(), 66);
    const Json::Value deletes = replyOf(run, "deletes")["requests"];
    ASSERT_EQ(deletes.size(), 2u) << deletes;
    for (Json::ArrayIndex i = 0; i < 2; ++i) {
        EXPECT_EQ(deletes[i]["source"].asString(), "channel");
        EXPECT_EQ(deletes[i]["path"].asString(), path);
        EXPECT_EQ(deletes[i]["status"].asInt(), i == 0 ? 200 : 404);
    }
    const Json::Value after = replyOf(run, "sessions after");
    // Without this check a reply lacking the list would go through the loop zero times and pass.
    ASSERT_TRUE(after.isMember("sessions"));
    for (const Json::Value& session : after["sessions"])
        EXPECT_NE(session["path"].asString(), path);
}

// Security state 4, credentials held: insert an image in-house, eject it with
// the tool, whose first run answers 500, so the adapter waits 9 s in real
// time and runs it again with "-d"; then delete the tool session.
TEST(RestMustShow, AnEjectRetriedAfterARealWaitThenTheSessionIsDeleted)
{
    const std::string media = "vsksimctl '{\"cmd\":\"resource\",\"path\":\"" + kDvd + "\"}'";
    const std::string requests = "vsksimctl '{\"cmd\":\"requests\",\"clear\":true}'";
    // The status knob is set after kTakeCalls in the same step, which would otherwise remove it.
    // The request log is cleared before the eject and again before the delete, so "patches" and
    // "deletes" hold one operation each.
    const ProbeRun run = inHost(kStateFour, {"creds",
                                             kUser,
                                             kPassword,
                                             "mount",
                                             "mount",
                                             "http://127.0.0.1/images/boot.iso",
                                             "dvd",
                                             "sh",
                                             "inserted",
                                             media,
                                             "session",
                                             "session",
                                             "sh",
                                             "session calls",
                                             kTakeCalls + "; " + knob("status", "500 1"),
                                             "sh",
                                             "clear before eject",
                                             requests,
                                             "eject",
                                             "eject",
                                             "dvd",
                                             "sh",
                                             "eject calls",
                                             kTakeCalls,
                                             "sh",
                                             "patches",
                                             "vsksimctl '{\"cmd\":\"requests\",\"method\":\"PATCH\"}'",
                                             "sh",
                                             "ejected",
                                             media,
                                             "sh",
                                             "payloads",
                                             kListPayloads,
                                             "sh",
                                             "clear",
                                             requests,
                                             "delete",
                                             "delete",
                                             "sh",
                                             "deletes",
                                             "vsksimctl '{\"cmd\":\"requests\",\"method\":\"DELETE\"}'",
                                             "sh",
                                             "sessions",
                                             "vsksimctl '{\"cmd\":\"redfish\"}'",
                                             "log",
                                             "log"});
    ASSERT_EQ(run.outcome.status, 0) << run.outcome.output;

    EXPECT_EQ(run.step("mount")["result"].asInt(), 0);
    // Shows that there was an image to eject; otherwise the empty drive seen at the end would
    // prove nothing.
    EXPECT_TRUE(replyOf(run, "inserted")["document"]["Inserted"].asBool()) << run.step("inserted");
    ASSERT_FALSE(run.step("session")["failed"].asBool());
    const Runs session = toolRuns(run.step("session calls")["output"].asString());

    EXPECT_EQ(run.step("eject")["result"].asInt(), 0);
    // No fake clock is set in this test, so the wait takes its full 9000 ms and shows in the
    // measured time.
    EXPECT_GE(run.step("eject")["ms"].asInt(), 9000);
    const Runs eject = toolRuns(run.step("eject calls")["output"].asString());
    // Both runs carry T1: the 500 leads to a retry with the same session, not to a new login.
    EXPECT_EQ(eject.runs,
              (std::vector<std::string>{
                  "-v --nologo rawpatch PAYLOAD " + kRaw + " " + kProvider + " " + kCreds + " --sessionid=T1",
                  "-v --nologo -d rawpatch PAYLOAD " + kRaw + " " + kProvider + " " + kCreds + " --sessionid=T1"}));
    // The tool sent the payload's body, built by the JSON writer, twice.
    const Json::Value patches = replyOf(run, "patches")["requests"];
    ASSERT_EQ(patches.size(), 2u) << patches;
    for (const Json::Value& patch : patches) {
        EXPECT_EQ(patch["source"].asString(), "control");
        EXPECT_EQ(patch["path"].asString(), kDvd);
        EXPECT_EQ(e2e::parseJson(patch["body"].asString()), e2e::parseJson(R"({"Image": null})"));
        EXPECT_EQ(patch["headers"]["X-TRVP-RIS-PROVIDER-ID"].asString(), "KRT-PROVIDER");
    }
    const Json::Value ejected = replyOf(run, "ejected")["document"];
    EXPECT_FALSE(ejected["Inserted"].asBool()) << run.step("ejected");
    EXPECT_TRUE(ejected["Image"].isNull()) << run.step("ejected");
    EXPECT_EQ(run.step("payloads")["output"].asString(), "");

    EXPECT_EQ(run.step("delete")["result"].asInt(), 0);
    const Json::Value deletes = replyOf(run, "deletes")["requests"];
    ASSERT_EQ(deletes.size(), 1u) << deletes;
    EXPECT_TRUE(std::regex_match(deletes[0]["path"].asString(), std::regex("/redfish/v1/Sessions/[0-9]+/")))
        << deletes[0];
    EXPECT_EQ(deletes[0]["status"].asInt(), 200);
    const Json::Value sessions = replyOf(run, "sessions");
    ASSERT_TRUE(sessions.isMember("sessions"));
    // Sessions of other kinds may remain; it is the tool's that must be gone.
    for (const Json::Value& s : sessions["sessions"])
        EXPECT_NE(s["kind"].asString(), "tool") << s;

    // The login run gives the encoded name and password, and the eject runs give the same two and
    // the token. The set drops the repeats, which leaves 2 + 1 = 3.
    std::set<std::string> secrets = session.secrets;
    secrets.insert(eject.secrets.begin(), eject.secrets.end());
    EXPECT_EQ(secrets.size(), 3u) << "the encoded user name and password and one session token";
    expectNoSecretLogged(run, secrets);
    // The plain user name is not among the encoded secrets, so it is searched for separately.
    EXPECT_FALSE(anyHolds(messages(run.step("log")), kUser));
}

// A tool that does not finish: the adapter gives up after its 600 s (10 s on
// a clock moved sixty-fold), once, without a second run, and says so.
TEST(RestTool, AToolRunThatOutlastsItsTimeOutFailsOnceWithoutARetry)
{
    // The knob follows kTakeCalls, which clears the knobs, and comes after the login, so the login
    // itself is not slowed. The scale of 60 turns the 600 s limit into 10 s.
    const ProbeRun run = inHost("", {"creds",   kUser,
                                     kPassword, "session",
                                     "session", "sh",
                                     "knob",    kTakeCalls + "; " + knob("sleep", "700 0 1"),
                                     "log",     "before",
                                     "zkrest",  "slow",
                                     "zkgooey", "--list --namespace tmp",
                                     "0",       "sh",
                                     "calls",   kTakeCalls,
                                     "log",     "log"},
                                "60");
    ASSERT_EQ(run.outcome.status, 0) << run.outcome.output;
    const Json::Value& slow = run.step("slow");
    // The same result as in the "no tool" case: a run that was cut off counts as one that was not
    // carried out.
    EXPECT_EQ(slow["result"].asInt(), 1) << run.outcome.output;
    // The measured time is real time, about 600 / 60 = 10 s, so the bound leaves room for a slow
    // machine.
    EXPECT_LT(slow["ms"].asInt(), 60000) << "the moved 600 s, not the tool's 700 s";
    EXPECT_EQ(toolRuns(run.step("calls")["output"].asString()).runs.size(), 1u) << run.step("calls");
    EXPECT_EQ(countOf(messages(run.step("log"), "WARN"), kNotRun), 1u) << run.step("log");
    // Along with the single run in the calls file, this shows that a time-out ends the operation
    // and does not enter the wait and retry that a 500 gets.
    EXPECT_EQ(countOf(messages(run.step("log"), "INFO"), kRetrying), 0u);
}

} // namespace
