// The external REST tool's stand-in in the stand-in host, run with the command
// lines Krt builds and credentials from Krt's own encoder: what it prints, what
// reaches vsksim's request log, its knobs and the BLOB commands.
#include "devhost_run.h"
#include "json_text.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

using e2e::lines;

const std::string kSource = KRT_SOURCE_DIR;
const std::string kSeed = kSource + "/devhost/scenarios/krt.json";
// Together with kAutoLogin this tells how the tool got past a refused session: both lines appear
// when it also had credentials, this one alone when it had none, and kAutoLogin alone when no
// session was given.
const std::string kExpired = "Current session has expired or is invalid";
const std::string kAutoLogin = "AutoLogin";
// Says that the tool finished, not that the server agreed: cases below expect it after [401] and
// [404] as well.
const std::string kDone = "VSKREST return code: 0";

// Shell functions and files every script below starts with: T the tool, K its
// knob folder, D a folder of payload files (some with blanks in their names),
// U and W the account's encoded user name and password, X a copy of U with one
// character changed. "step NAME ARGS" runs the tool and prints its output as
// section NAME and the requests it caused as section "NAME log".
const std::string kPrelude = std::string("set -e; P=") + CRYPTO_PROBE_PATH + R"(
T=/opt/krt/rest/usr/sbin/vskrest K=/run/devhost/vskrest D=/tmp/vskrest
mkdir -p "$D/out"; cd /opt/krt/rest/usr/sbin
U=$($P encode krtadmin); W=$($P encode Krt-Sim-Pass1)
X=$(python3 -c 'import sys; s = sys.argv[1]; print(("B" if s[0] == "A" else "A") + s[1:])' "$U")
session() { printf '{"path":"/redfish/v1/Sessions/","body":{"UserName":"%s","Password":"%s"}}' "$1" "$2"; }
session "$U" "$W" > "$D/session payload.txt"
session ' ' ' ' > "$D/blank session.txt"
session "$X" "$W" > "$D/changed session.txt"
printf '{ "path":"/redfish/v1/Managers/1/VirtualMedia/2/", "body":{ "Image": null } }' > "$D/eject payload.txt"
printf '{"path":"/redfish/v1/Oem/Krt/","body":{"Name":"Krt"}}' > "$D/put.txt"
printf '{"path":"/redfish/v1/Providers/","body":{"Resources":[{"href":"/redfish/v1/Systems/1/zkkrt/","Type":"KRT.v1_0_0.KRT"}]}}' > "$D/post.txt"
step() { name=$1; shift; echo "@@$name"; "$T" "$@"; echo "@@$name log"; vsksimctl '{"cmd":"requests","clear":true}'; }
token() { tail -n 1 | python3 -c 'import json, sys; print(json.load(sys.stdin)["x-auth-token"])'; }
)";

struct ToolRun
{
    e2e::Outcome outcome;
    std::map<std::string, std::string> sections;

    // A section the script never reached reads as empty text, so a script that ended early shows
    // up as a failed expectation. The static string keeps the returned reference valid after the
    // call.
    const std::string& section(const std::string& name) const
    {
        static const std::string none;
        const auto it = sections.find(name);
        return it == sections.end() ? none : it->second;
    }
};

// Steps of one script share the host's state and the shell's variables; the prelude is put in
// front on each call. Its "set -e" also covers the tool inside step, so a non-zero exit of the
// tool would end the script there. A status of 0 for the whole script therefore demands that the
// tool exits with 0 even where it prints return code 1, 2 or 75.
ToolRun inHost(const std::string& script, const std::vector<std::string>& env = {})
{
    ToolRun run;
    run.outcome = e2e::enter({"--seed", kSeed, "--", "/bin/sh", "-c", kPrelude + script}, env);
    run.sections = e2e::sections(run.outcome.output);
    return run;
}

// step clears vsksim's log as it prints it, so this holds what was logged since the step before.
// Requests made between two steps count for the later one unless the script clears the log itself.
Json::Value requestsOf(const ToolRun& run, const std::string& step)
{
    return e2e::parseJson(run.section(step + " log"))["requests"];
}

// Matches whole lines only. The line break put in front lets the first line match too: "[200]\n"
// becomes "\n[200]\n". A last line that has no line break after it is not found.
bool hasLine(const std::string& text, const std::string& line)
{
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// A "*" in the pattern stands for one path segment.
bool pathMatches(const std::string& pattern, const std::string& path)
{
    const size_t star = pattern.find('*');
    if (star == std::string::npos)
        return pattern == path;
    const std::string head = pattern.substr(0, star), tail = pattern.substr(star + 1);
    if (path.size() < head.size() + tail.size() + 1 || path.compare(0, head.size(), head) != 0
        || path.compare(path.size() - tail.size(), tail.size(), tail) != 0)
        return false;
    // What the star covers may hold no slash, so "/redfish/v1/Sessions/7/x/" fails on its middle
    // part "7/x".
    return path.substr(head.size(), path.size() - head.size() - tail.size()).find('/') == std::string::npos;
}

// A request as vsksim logged it. Token: "none", "session" (the one the script
// made), "bad" (the made-up one) or "own" (a session the tool opened itself).
struct Sent
{
    std::string method;
    std::string path;
    std::string token;
    // True demands the provider header with the value KRT-PROVIDER, false demands that the header
    // is missing.
    bool provider;
    int status;
    // Left empty it matches whatever body was logged, as an empty text is found at position 0.
    std::string bodyHas = "";
};

// Compares the log with the expectation in order and in full, so an extra, missing or swapped
// request fails. The session argument is the token the script obtained, known only after the run.
void expectSent(const std::vector<Sent>& expected, const Json::Value& requests, const std::string& session)
{
    // Keeps expected[i] in range below. It leaves only this function, so the caller's checks go on
    // after a mismatch.
    ASSERT_EQ(requests.size(), expected.size()) << requests.toStyledString();
    for (Json::ArrayIndex i = 0; i < requests.size(); ++i) {
        const Sent& want = expected[i];
        const Json::Value& got = requests[i];
        const Json::Value& headers = got["headers"];
        SCOPED_TRACE(got.toStyledString());
        EXPECT_EQ(got["source"].asString(), "control");
        EXPECT_EQ(got["method"].asString(), want.method);
        EXPECT_TRUE(pathMatches(want.path, got["path"].asString()));
        EXPECT_EQ(got["status"].asInt(), want.status);
        // Tested apart from the value because the default of get would make a missing header look
        // like an empty one.
        EXPECT_EQ(headers.isMember("X-TRVP-RIS-PROVIDER-ID"), want.provider);
        EXPECT_EQ(headers.get("X-TRVP-RIS-PROVIDER-ID", "").asString(), want.provider ? "KRT-PROVIDER" : "");
        const std::string token = headers.get("X-Auth-Token", "").asString();
        // The kind "own" is judged by exclusion in the last branch: the test cannot know the token
        // of a session the tool opened itself, so it asks only for one that is neither empty nor
        // the script's.
        if (want.token == "none")
            EXPECT_FALSE(headers.isMember("X-Auth-Token"));
        else if (want.token == "session")
            EXPECT_EQ(token, session);
        else if (want.token == "bad")
            EXPECT_EQ(token, "nonsense-token");
        else
            EXPECT_TRUE(!token.empty() && token != session) << token;
        EXPECT_NE(got["body"].asString().find(want.bodyHas), std::string::npos);
    }
}

// One call of the tool in the shared script, with what it must print and send. lines must match
// whole lines, texts may stand anywhere, and absent must not occur at all in the output.
struct ToolCase
{
    // Names the output section and stands in single quotes in the script, so it has to be unique
    // and free of single quotes.
    std::string name;
    std::string before; // shell run first
    std::string args;   // the tool's arguments, as shell words
    std::vector<std::string> lines;
    std::vector<std::string> texts;
    std::vector<std::string> absent;
    std::string last; // the last line begins with it
    // In the order sent; an empty list demands that the call sent nothing.
    std::vector<Sent> sent;
};

const std::string kRaw = "--getheaders --response --service";
const std::string kCreds = "-u \"$U\" -p \"$W\" --enc";
// The shell fills in TOKEN when the script runs, so a script has to set it before the first step
// that uses this.
const std::string kSession = "--sessionid=\"$TOKEN\"";
const std::string kProvider = "--providerid=KRT-PROVIDER";
// The payload file carries the password in encoded form, so finding this text in the logged body
// shows that the tool decoded it before sending. The blank after the colon is not in the payload
// either, which pins the form in which the tool writes the body.
const std::string kClearPassword = "\"Password\": \"Krt-Sim-Pass1\"";
const std::string kUsage = "VSKREST return code: 2";

// The order of the cases matters, as they run one after another on one host. The case "rawget of
// what was deleted" expects 404 only because rawdelete ran before it. Security state 4 is set by
// the first "state 4" case and never set back, so a case that relies on state 3 must stand above
// it. The usage cases, the missing payload file and the credentials that do not decode have empty
// request lists: the tool has to turn them down before it talks to the server.
std::vector<ToolCase> toolCases()
{
    const std::string get = "-v --nologo rawget /redfish/v1/Managers/1/ " + kRaw;
    const std::string manager = "/redfish/v1/Managers/1/";
    const std::string sessions = "/redfish/v1/Sessions/";
    const std::string create = "--nologo rawpost \"$D/session payload.txt\" --getheaders --service " + kCreds;
    // What a login by the tool itself leaves in the log: it opens a session, uses it for the one
    // GET and deletes it again. The star stands for the session's number, which the test does not
    // know.
    const std::vector<Sent> autoLogin = {{"POST", sessions, "none", false, 201, kClearPassword},
                                         {"GET", manager, "own", false, 200},
                                         {"DELETE", sessions + "*/", "own", false, 200}};
    // The refused attempt comes first, then the same three requests as a plain login, four in
    // total.
    std::vector<Sent> expiredThenLogin = {{"GET", manager, "bad", false, 401}};
    expiredThenLogin.insert(expiredThenLogin.end(), autoLogin.begin(), autoLogin.end());
    // From here blank credentials and a request without a token get 401, where the earlier cases
    // at state 3 got 201 and 200.
    const std::string setState4 = "vsksimctl --quiet '{\"cmd\":\"config\",\"set\":{\"security_state\":4}}'";
    // clang-format off
    return {
        {"session, encoded credentials", "", create, {"[201]", kDone},
         {"Location: https://127.0.0.1/redfish/v1/Sessions/"}, {}, "{\"x-auth-token\": \"",
         {{"POST", sessions, "none", false, 201, kClearPassword}}},
        {"session, blank credentials at state 3", "",
         "--nologo rawpost \"$D/blank session.txt\" --getheaders --service", {"[201]", kDone}, {}, {},
         "{\"x-auth-token\": \"", {{"POST", sessions, "none", false, 201, "\"UserName\": \" \""}}},
        {"session, a changed credential", "",
         "--nologo rawpost \"$D/changed session.txt\" --getheaders --service " + kCreds, {"[401]"}, {}, {"{"},
         kDone, {}},
        {"session, a credential that is no Base64", "",
         "--nologo rawpost \"$D/session payload.txt\" --getheaders --service -u 'not base64!' -p \"$W\" --enc",
         {"[401]"}, {}, {"{"}, kDone, {}},
        {"rawget with the session", "", get + " " + kCreds + " " + kSession, {"[200]", kDone},
         {"\"FirmwareVersion\":\"Vsk 5 v2.10\""}, {kExpired, kAutoLogin}, kDone,
         {{"GET", manager, "session", false, 200}}},
        {"rawpatch of an eject payload, second attempt", "",
         "-v --nologo -d rawpatch \"$D/eject payload.txt\" " + kRaw + " " + kProvider + " " + kCreds + " " + kSession,
         {"[200]", kDone}, {"\"Inserted\":false"}, {}, kDone,
         {{"PATCH", "/redfish/v1/Managers/1/VirtualMedia/2/", "session", true, 200, "\"Image\": null"}}},
        {"rawput", "", "-v --nologo rawput \"$D/put.txt\" " + kRaw + " " + kProvider + " " + kSession,
         {"[200]", kDone}, {}, {}, kDone, {{"PUT", "/redfish/v1/Oem/Krt/", "session", true, 200, "\"Krt\""}}},
        {"rawpost", "", "-v --nologo rawpost \"$D/post.txt\" " + kRaw + " " + kProvider + " " + kSession,
         {"[201]", "Location: https://127.0.0.1/redfish/v1/Providers/1/", kDone}, {}, {}, kDone,
         {{"POST", "/redfish/v1/Providers/", "session", true, 201, "zkkrt"}}},
        {"rawdelete", "", "-v --nologo rawdelete /redfish/v1/Oem/Krt/ " + kRaw + " " + kProvider + " " + kSession,
         {"[200]", kDone}, {}, {}, kDone, {{"DELETE", "/redfish/v1/Oem/Krt/", "session", true, 200}}},
        {"rawget of what was deleted", "", "-v --nologo rawget /redfish/v1/Oem/Krt/ " + kRaw + " " + kSession,
         {"[404]", kDone}, {}, {}, kDone, {{"GET", "/redfish/v1/Oem/Krt/", "session", false, 404}}},
        {"an unknown session with credentials", "", get + " " + kCreds + " --sessionid=nonsense-token",
         {kExpired, kAutoLogin, "[200]", kDone}, {}, {}, kDone, expiredThenLogin},
        {"an unknown session without credentials", "", get + " --sessionid=nonsense-token",
         {kExpired, "[200]", kDone}, {}, {kAutoLogin}, kDone,
         {{"GET", manager, "bad", false, 401}, {"GET", manager, "none", false, 200}}},
        {"credentials without a session", "", get + " " + kCreds, {kAutoLogin, "[200]", kDone}, {}, {kExpired},
         kDone, autoLogin},
        {"downloadcomp", "", "-v --nologo downloadcomp comp.zip /tmp/comp.zip " + kCreds, {kDone}, {}, {}, kDone,
         {}},
        {"a missing payload file", "",
         "-v --nologo rawpatch \"$D/missing.txt\" " + kRaw + " " + kProvider + " " + kSession,
         {"VSKREST return code: 1"}, {}, {kDone}, "VSKREST return code: 1", {}},
        {"usage: no --response", "", "-v --nologo rawget /redfish/v1/ --getheaders --service", {kUsage}, {}, {},
         kUsage, {}},
        {"usage: an unknown word", "", "-v --nologo rawfetch /redfish/v1/ " + kRaw, {kUsage}, {}, {}, kUsage, {}},
        {"usage: no -v", "", "--nologo rawget /redfish/v1/ " + kRaw, {kUsage}, {}, {}, kUsage, {}},
        {"usage: the session form aimed elsewhere", "",
         "--nologo rawpost \"$D/eject payload.txt\" --getheaders --service", {kUsage}, {}, {}, kUsage, {}},
        {"usage: an empty session id", "", get + " --sessionid=", {kUsage}, {}, {}, kUsage, {}},
        {"usage: a session id with a blank", "", get + " '--sessionid=bad token'", {kUsage}, {}, {}, kUsage, {}},
        {"usage: -u without -p", "", get + " -u \"$U\" --enc", {kUsage}, {}, {}, kUsage, {}},
        {"usage: a BLOB list without a namespace", "", "-v --nologo zkgooey --list", {kUsage}, {}, {}, kUsage, {}},
        {"usage: a BLOB read with an empty piece", "",
         "-v --nologo zkgooey --read --key k '' --namespace tmp -f /tmp/k --binfile", {kUsage}, {}, {}, kUsage, {}},
        {"state 4: blank credentials refused", setState4,
         "--nologo rawpost \"$D/blank session.txt\" --getheaders --service", {"[401]", kDone}, {}, {}, kDone,
         {{"POST", sessions, "none", false, 401}}},
        {"state 4: encoded credentials", "", create, {"[201]", kDone}, {}, {}, "{\"x-auth-token\": \"",
         {{"POST", sessions, "none", false, 201, kClearPassword}}},
        {"state 4: neither session nor credentials", "", get, {"[401]", kDone}, {}, {}, kDone,
         {{"GET", manager, "none", false, 401}}},
        {"state 4: the session", "", get + " " + kSession, {"[200]", kDone}, {}, {}, kDone,
         {{"GET", manager, "session", false, 200}}},
    };
    // clang-format on
}

// Runs the whole table as one script in one host, then checks each case against its own section. A
// failed expectation names its case through SCOPED_TRACE, and the remaining cases are still
// checked.
TEST(VskrestCommandLines, EachFormPrintsItsLinesAndLogsItsRequests)
{
    const std::vector<ToolCase> cases = toolCases();
    // The token is taken from the last line the tool prints for a session. Clearing the log
    // afterwards keeps this login out of the first case's requests.
    std::string script = "TOKEN=$(\"$T\" --nologo rawpost \"$D/session payload.txt\" --getheaders --service " + kCreds
                         + " | token); echo @@token; echo \"$TOKEN\"; vsksimctl --quiet "
                           "'{\"cmd\":\"requests\",\"clear\":true}'\n";
    // args goes in unquoted by this code, so the shell expands $D, $U, $W and $TOKEN in it and the
    // quotes a case needs must be part of args.
    for (const ToolCase& c : cases)
        script += c.before + "\nstep '" + c.name + "' " + c.args + "\n";
    script += "echo @@calls; cat /run/devhost/calls/vskrest\n";
    const ToolRun run = inHost(script);
    ASSERT_EQ(run.outcome.status, 0) << run.outcome.output;
    // at() throws on a section without lines, which fails the test, where an index would read past
    // the end.
    const std::string session = lines(run.section("token")).at(0);
    // Guards the checks below: with an empty or garbled token, comparing the "session" requests
    // against it would prove little.
    ASSERT_NE(session.find('-'), std::string::npos) << run.outcome.output;

    for (const ToolCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string& output = run.section(c.name);
        for (const std::string& line : c.lines)
            EXPECT_TRUE(hasLine(output, line)) << line << "\n" << output;
        for (const std::string& text : c.texts)
            EXPECT_NE(output.find(text), std::string::npos) << text << "\n" << output;
        for (const std::string& text : c.absent)
            EXPECT_EQ(output.find(text), std::string::npos) << text << "\n" << output;
        const std::vector<std::string> printed = lines(output);
        ASSERT_FALSE(printed.empty());
        // rfind from position 0 looks at the start only, so this is a prefix test. It lets a case
        // name the fixed beginning of the JSON line whose token differs from run to run.
        EXPECT_EQ(printed.back().rfind(c.last, 0), 0u) << output;
        expectSent(c.sent, requestsOf(run, c.name), session);
    }

    // One line per call, the arguments tab-separated, a payload path with blanks as one.
    const std::vector<std::string> calls = lines(run.section("calls"));
    // The extra call is the login that fetched TOKEN; each case runs the tool once.
    EXPECT_EQ(calls.size(), cases.size() + 1);
    // Matches the case "state 4: the session", whose arguments end with the session id. The calls
    // that also carry credentials have them in between and so are different lines.
    EXPECT_TRUE(hasLine(run.section("calls"), "-v\t--nologo\trawget\t/redfish/v1/Managers/1/\t--getheaders\t"
                                              "--response\t--service\t--sessionid="
                                                  + session))
        << run.section("calls");
    EXPECT_NE(run.section("calls").find("\trawpatch\t/tmp/vskrest/eject payload.txt\t--getheaders\t"),
              std::string::npos);
}

// Per call of a knob's run: a line it holds, a text it lacks, how many requests it sent.
struct CallExpect
{
    std::string line;
    // Empty means that nothing is checked for absence.
    std::string lacks;
    size_t sent;
};

// A knob file and the calls made while it lies there, in the order in which they run.
struct KnobCase
{
    std::string knob;
    std::string content;
    std::vector<CallExpect> calls;
    bool left; // the knob file is still there afterwards
};

// Each case starts from an empty knob folder, writes one knob, calls the tool as often as it has
// expectations and then asks whether the knob file still exists.
TEST(VskrestKnobs, CountedKnobsLetCallsThroughThenHit)
{
    const std::string garbage = "vskrest: internal failure, nothing was done";
    // The counts read from the right. "500 1" answers one call with 500 and the next one normally.
    // "75 2 1" lets two calls through, changes the third one's return code to 75 and leaves the
    // fourth alone. A knob without a count, as "expired" here, hits both calls and stays, while a
    // used-up one is gone. The malformed "5x0" gives the usage code, sends nothing and also stays.
    // "garbage" keeps its call from sending a request, whereas a forced status or return code does
    // not.
    const std::vector<KnobCase> cases = {
        {"status", "500 1", {{"[500]", "[200]", 1}, {"[200]", "[500]", 1}}, false},
        {"return_code",
         "75 2 1",
         {{kDone, "code: 75", 1},
          {kDone, "code: 75", 1},
          {"VSKREST return code: 75", kDone, 1},
          {kDone, "code: 75", 1}},
         false},
        {"no_return_code", "1 1", {{kDone, "", 1}, {"[200]", "VSKREST", 1}, {kDone, "", 1}}, false},
        {"expired", "", {{kExpired, "", 1}, {kExpired, "", 1}}, true},
        {"garbage", "1", {{garbage, "[200]", 0}, {"[200]", garbage, 1}}, false},
        {"sleep", "0.1 1", {{"[200]", "", 1}, {"[200]", "", 1}}, false},
        {"status", "5x0", {{kUsage, "[", 0}}, true},
    };
    std::string script;
    for (size_t i = 0; i < cases.size(); ++i) {
        const KnobCase& c = cases[i];
        // Knobs that stay, such as "expired", would otherwise act on the next case. An empty
        // content still makes a file, holding just a line break.
        script += "rm -f \"$K\"/*; echo '" + c.content + "' > \"$K/" + c.knob + "\"\n";
        // Sections are named by the case's index because the knob "status" occurs twice and its
        // name would not tell the two apart.
        for (size_t call = 0; call < c.calls.size(); ++call)
            script += "step 'knob " + std::to_string(i) + " call " + std::to_string(call)
                      + "' -v --nologo rawget "
                        "/redfish/v1/ "
                      + kRaw + "\n";
        // As part of an && and || list, a failing test does not set off "set -e", so a removed
        // knob file prints "no" instead of ending the script.
        script +=
            "echo '@@knob " + std::to_string(i) + " left'; test -e \"$K/" + c.knob + "\" && echo yes || echo no\n";
    }
    const ToolRun run = inHost(script);
    ASSERT_EQ(run.outcome.status, 0) << run.outcome.output;
    for (size_t i = 0; i < cases.size(); ++i) {
        const KnobCase& c = cases[i];
        SCOPED_TRACE(c.knob + " \"" + c.content + "\"");
        for (size_t call = 0; call < c.calls.size(); ++call) {
            const std::string step = "knob " + std::to_string(i) + " call " + std::to_string(call);
            const std::string& output = run.section(step);
            const CallExpect& want = c.calls[call];
            EXPECT_TRUE(hasLine(output, want.line)) << step << "\n" << output;
            // An empty text is found in any output, so without this condition the calls that name
            // nothing would fail.
            if (!want.lacks.empty()) {
                EXPECT_EQ(output.find(want.lacks), std::string::npos) << step << "\n" << output;
            }
            EXPECT_EQ(requestsOf(run, step).size(), want.sent) << step;
        }
        EXPECT_EQ(run.section("knob " + std::to_string(i) + " left"), c.left ? "yes\n" : "no\n");
    }
}

// Writes two BLOBs, lists them and reads one back, then goes through the ways a call can fail. The
// steps build on each other: list and read need the keys that write1 and write2 stored.
TEST(VskrestBlobs, WriteListAndReadRoundTripAndFailuresSayWhy)
{
    const std::string blob = "-v --nologo zkgooey ";
    // c1 holds a zero byte and the byte 0xFF, so the round trip fails if any stage treats the
    // content as text. cmp stands in an && list, so a difference shows in the section "same"
    // instead of ending the script. The step "long" tries a key of 32 characters, twice the 16 of
    // the keys that are accepted.
    const std::string script =
        "printf 'one\\000two\\377' > \"$D/c1\"; printf 'second' > \"$D/c2\"\n"
        "step write1 "
        + blob + "--write --key biosActuatorZIP1 --namespace tmp -f \"$D/c1\" --binfile " + kCreds
        + "\n"
          "step write2 "
        + blob + "--write --key biosActuatorZIP2 --namespace tmp -f \"$D/c2\" --binfile " + kCreds
        + "\n"
          "step list "
        + blob + "--list --namespace tmp " + kCreds
        + "\n"
          "step read "
        + blob
        + "--read --key biosActuatorZIP1 --namespace tmp -f \"$D/out/biosActuatorZIP1\" "
          "--binfile "
        + kCreds
        + "\n"
          "echo @@same; cmp \"$D/c1\" \"$D/out/biosActuatorZIP1\" && echo yes\n"
          "echo @@stored; vsksimctl '{\"cmd\":\"blob\",\"namespace\":\"tmp\",\"key\":\"biosActuatorZIP2\"}'\n"
          "step missing "
        + blob
        + "--read --key biosActuatorZIP9 --namespace tmp -f \"$D/out/biosActuatorZIP9\" "
          "--binfile\n"
          "echo @@missing file; test -e \"$D/out/biosActuatorZIP9\" && echo yes || echo no\n"
          "step unreadable "
        + blob
        + "--write --key k --namespace tmp -f \"$D/none\" --binfile\n"
          "step long "
        + blob + "--write --key " + std::string(32, 'k')
        + " --namespace tmp -f \"$D/c2\"\n"
          "step changed "
        + blob
        + "--list --namespace tmp -u \"$X\" -p \"$W\" --enc\n"
          "step empty "
        + blob + "--list --namespace other\n";
    const ToolRun run = inHost(script);
    ASSERT_EQ(run.outcome.status, 0) << run.outcome.output;
    for (const char* step : {"write1", "write2", "read"})
        EXPECT_TRUE(hasLine(run.section(step), kDone)) << step << "\n" << run.section(step);
    // Krt takes each mention of a key as one chunk.
    const std::string& list = run.section("list");
    // Compared as a whole, so a key named twice or one more line of output fails.
    EXPECT_EQ(list, "biosActuatorZIP1\nbiosActuatorZIP2\n" + kDone + "\n");
    EXPECT_EQ(run.section("same"), "yes\n");
    // Asks vsksim itself and not the tool, so an error that write and read had in common could not
    // cancel out here.
    const Json::Value stored = e2e::parseJson(run.section("stored"));
    EXPECT_EQ(stored["data"].asString(), "c2Vjb25k"); // "second"
    // A read that fails must not leave an output file behind.
    EXPECT_EQ(run.section("missing file"), "no\n");
    // Each failure prints one line of reason and then code 1. The changed credential differs here
    // from the raw commands, where the same mistake prints [401] and return code 0.
    for (const char* step : {"missing", "unreadable", "long", "changed"}) {
        const std::vector<std::string> printed = lines(run.section(step));
        // Has to be fatal, as the two lines below index into printed.
        ASSERT_EQ(printed.size(), 2u) << step << "\n" << run.section(step);
        EXPECT_EQ(printed[0].rfind("vskrest: ", 0), 0u) << step;
        EXPECT_EQ(printed[1], "VSKREST return code: 1") << step;
    }
    // A namespace without keys is no failure: the list is empty and the return code is 0.
    EXPECT_EQ(run.section("empty"), kDone + "\n");
}

TEST(VskrestPlacement, TheToolStandsInItsFolderUnlessTheScenarioSaysAbsent)
{
    // cd comes before the marker, so a missing folder leaves the section empty and fails both
    // expectations. "no tool" thus means that the folder is there and only the tool is not.
    const std::string check = "cd /opt/krt/rest/usr/sbin && echo @@folder && "
                              "{ test -x vskrest && echo tool || echo no tool; }";
    const ToolRun present = inHost(check);
    EXPECT_EQ(present.section("folder"), "tool\n") << present.outcome.output;
    // The host scenario file named in the environment is the only difference from the first run.
    const ToolRun absent = inHost(check, {"KRT_HOST_SCENARIO=" + kSource + "/tests/e2e/vskrest/absent.host"});
    EXPECT_EQ(absent.section("folder"), "no tool\n") << absent.outcome.output;
}

// Follows one session through an eject and two reads: the token the tool reports is used by the
// later calls and then looked for in vsksim's log.
TEST(VskrestMustShow, SessionFromKrtsEncodingEjectsAndOneCallsReturnCode)
{
    // The single quotes belong to the shell command, which must pass the JSON on as one word.
    const std::string media = "'{\"cmd\":\"resource\",\"path\":\"/redfish/v1/Managers/1/VirtualMedia/2/\"}'";
    // The session output goes to a file because it is needed twice, for the test to read and for
    // token to parse. The media is inserted through vsksimctl so that the eject has something to
    // change, and the log is cleared so that step shows only the tool's own requests. The knob "75
    // 1" is written after the eject and so hits the step "first" alone.
    const std::string script =
        "\"$T\" --nologo rawpost \"$D/session payload.txt\" --getheaders --service " + kCreds
        + " > \"$D/session\"\n"
          "echo @@session; cat \"$D/session\"; TOKEN=$(token < \"$D/session\")\n"
          "vsksimctl --quiet '{\"cmd\":\"resource\",\"path\":\"/redfish/v1/Managers/1/VirtualMedia/2/\","
          "\"patch\":{\"Image\":\"http://127.0.0.1/boot.iso\",\"Inserted\":true}}'\n"
          "echo @@before; vsksimctl "
        + media
        + "\n"
          "vsksimctl --quiet '{\"cmd\":\"requests\",\"clear\":true}'\n"
          "step eject -v --nologo rawpatch \"$D/eject payload.txt\" "
        + kRaw + " " + kProvider + " " + kCreds + " " + kSession
        + "\n"
          "echo @@after; vsksimctl "
        + media
        + "\n"
          "echo '75 1' > \"$K/return_code\"\n"
          "step first -v --nologo rawget /redfish/v1/Managers/1/ "
        + kRaw + " " + kCreds + " " + kSession
        + "\n"
          "step next -v --nologo rawget /redfish/v1/Managers/1/ "
        + kRaw + " " + kCreds + " " + kSession + "\n";
    const ToolRun run = inHost(script);
    ASSERT_EQ(run.outcome.status, 0) << run.outcome.output;

    const std::vector<std::string> session = lines(run.section("session"));
    ASSERT_FALSE(session.empty()) << run.outcome.output;
    EXPECT_TRUE(hasLine(run.section("session"), "[201]")) << run.section("session");
    const Json::Value reported = e2e::parseJson(session.back());
    ASSERT_TRUE(reported.isObject()) << session.back();
    // Comparing the full list of names also fails on a member too many.
    EXPECT_EQ(reported.getMemberNames(), (std::vector<std::string>{"location", "x-auth-token"}));
    EXPECT_TRUE(std::regex_match(reported["location"].asString(),
                                 std::regex("https://127\\.0\\.0\\.1/redfish/v1/Sessions/[0-9]+/")))
        << reported["location"];
    const std::string token = reported["x-auth-token"].asString();
    EXPECT_NE(token.find('-'), std::string::npos) << token;

    // Without this the check after the eject could pass on a drive that was empty all along.
    EXPECT_TRUE(e2e::parseJson(run.section("before"))["document"]["Inserted"].asBool()) << run.section("before");
    const Json::Value after = e2e::parseJson(run.section("after"))["document"];
    EXPECT_FALSE(after["Inserted"].asBool()) << run.section("after");
    EXPECT_TRUE(after["Image"].isNull()) << run.section("after");
    EXPECT_TRUE(hasLine(run.section("eject"), "[200]")) << run.section("eject");
    // Ties the ends together: the token parsed from the tool's output must be the one in the
    // logged request, and the provider header must go with it.
    expectSent({{"PATCH", "/redfish/v1/Managers/1/VirtualMedia/2/", "session", true, 200, "\"Image\": null"}},
               requestsOf(run, "eject"), token);

    EXPECT_TRUE(hasLine(run.section("first"), "VSKREST return code: 75")) << run.section("first");
    EXPECT_FALSE(hasLine(run.section("first"), kDone)) << run.section("first");
    // The knob was good for one call, so the same command line ends normally again.
    EXPECT_TRUE(hasLine(run.section("next"), kDone)) << run.section("next");
}

} // namespace
