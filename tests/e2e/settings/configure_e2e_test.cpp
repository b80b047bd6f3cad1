// The configure command of the installed krt in the stand-in host (KESTREL=1):
// the stage run with the virtual floppy, and the options run over tasks
// whose actuator ZIP lies in 12 chunks in BLOB namespace "tmp", signed by a
// compiled-in key, by a key the administrator listed, or by a foreigner
// whose key comes with the floppy. The material is made by
// make_actuator_fixtures.sh; gpg runs through a wrapper that records its
// argument lists.
// The waits pass on the moved clock at the host's pace: the host notices a
// virtual medium in real time.
#include "devhost_run.h"
#include "json_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Runs the installed krt inside a host opened by e2e::enter and checks what it leaves behind. Each
// test joins task JSON, fixture folders and the helpers of kPrelude into one shell script, and
// inHost returns the printed output split into named sections. The checks read exit codes and
// markers as whole lines, task results from printed pages, and PATCH bodies from request logs. A
// section name must be spelled alike in the script and in the check. Within a script, pages,
// packages and signatures come before "run", which clears the request log and the actuator and gpg
// records.
const std::string kSource = KRT_SOURCE_DIR;
// Built from kSource, so it has to stay below it: these constants are initialised at run time, in
// the order they are written.
const std::string kHere = kSource + "/tests/e2e/settings";
// One folder per test process: ctest runs the cases of this suite side by
// side, and each process makes its fixtures anew.
const std::string kFixtures = std::string(CONFIGURE_FIXTURES_DIR) + "-" + std::to_string(getpid());
const std::string kAppliance = kSource + "/devhost/scenarios/krt-appliance.json";
// The kmb helper in kPrelude spells this path out again, and the tool helper does the same with
// kToolPage, so a change here has to be made there too.
const std::string kKmbPage = "/redfish/v1/systems/1/zkserversettings/tasksettings/";
const std::string kToolPage = "/redfish/v1/systems/1/zkkrt/tasksettings/";
// patches() compares paths for equality, so the closing slash counts. Without it the filter would
// match no logged request.
const std::string kFloppy = "/redfish/v1/Managers/1/VirtualMedia/1/";
// The last part, cfg.img, appears again in the scenario lines "image.cfg.img=FOLDER", which give
// the image its content; the two have to agree.
const std::string kImage = "http://media.example/cfg.img";

// F the fixtures, S the stand-ins' state. kmb/tool JSON set a task page,
// page PATH prints a page, sigs FOLDER fills the signature directory,
// krt runs the installed program offline with gpg recorded, run NAME starts
// a section with an empty request log and no actuator record.
const std::string kPrelude = "set -u; F=" + kFixtures + "; S=${KRT_DEVHOST_STATE:-/run/devhost}; " + R"SH(
mkdir -p /tmp/wrap
printf '#!/bin/sh\necho "$*" >>/tmp/gpg.calls\nexec /usr/bin/gpg "$@"\n' >/tmp/wrap/gpg; chmod +x /tmp/wrap/gpg
cp )SH" + kSource + R"SH(/devhost/bxm/gatherlogs.sh /opt/krt/bin/
set_page() { vsksimctl --quiet "{\"cmd\":\"resource\",\"path\":\"$1\",\"set\":$2}"; }
kmb() { set_page /redfish/v1/systems/1/zkserversettings/tasksettings/ "$1"; }
tool() { set_page /redfish/v1/systems/1/zkkrt/tasksettings/ "$1"; }
page() { vsksimctl "{\"cmd\":\"resource\",\"path\":\"$1\"}"; echo; }
sigs() { mkdir -p /opt/krt/signature_files; rm -f /opt/krt/signature_files/*; cp "$F/$1"/* /opt/krt/signature_files/; }
chunks() { for f in "$F"/chunks/*; do k=$(basename "$f"); vsksimctl --quiet "{\"cmd\":\"blob_put\",\"namespace\":\"tmp\",\"key\":\"$k\",\"data\":\"$(base64 -w0 "$f")\"}"; done; }
krt() { KESTREL=1 PATH=/tmp/wrap:$PATH command krt "$@"; }
run() { vsksimctl --quiet '{"cmd":"requests","clear":true}'; rm -f /tmp/actuator.record /tmp/gpg.calls; echo "@@$*"; }
requests() { echo "@@$* requests"; vsksimctl '{"cmd":"requests"}'; echo; }
)SH";

// One entry of a task page, filled by position in the tests. The two fields with defaults come
// last so that most rows can stop after the order; a row that gives a sourceUri must write the
// state as well.
struct Task
{
    std::string type;
    std::string program;
    int order;
    std::string state = "Pending";
    std::string sourceUri = "";
};

// Pastes the fields in without escaping, so a quote or backslash in one would break the JSON. An
// empty sourceUri drops the key altogether. MessageID starts out empty, which is why an untouched
// task later reads "Pending/". Example: a task BIOS, /tmp/x, 1 becomes BaselineSettings with Type
// "BIOS", ProgramName "/tmp/x" and Order 1, beside TaskResults with TaskState "Pending".
std::string json(const std::vector<Task>& tasks)
{
    std::string text = "{\"TaskSettings\":[";
    for (size_t i = 0; i < tasks.size(); ++i) {
        const Task& t = tasks[i];
        // The comma goes before every entry but the first. Wrapping it in std::string makes the
        // additions that follow join strings, as two plain literals cannot be added.
        text += std::string(i ? "," : "") + "{\"Properties\":{\"BaselineSettings\":{\"Type\":\"" + t.type
                + "\",\"ProgramName\":\"" + t.program + "\",\"Order\":" + std::to_string(t.order)
                + (t.sourceUri.empty() ? "" : ",\"SourceUri\":\"" + t.sourceUri + "\"")
                + "},\"TaskResults\":{\"TaskState\":\"" + t.state + "\",\"MessageID\":\"\"}}}";
    }
    return text + "]}";
}

using e2e::quoted;

struct HostRun
{
    e2e::Outcome outcome;
    std::map<std::string, std::string> sections;
    // "(none)" keeps a section that was never printed apart from one printed with nothing in it,
    // which is "". A check for an empty section therefore fails if the script did not get that
    // far.
    std::string section(const std::string& name) const
    {
        const auto it = sections.find(name);
        return it == sections.end() ? "(none)" : it->second;
    }
    Json::Value json(const std::string& name) const { return e2e::parseJson(section(name)); }
    // The results of task INDEX in the page printed in section NAME.
    std::string results(const std::string& name, int index) const
    {
        // A key that is not there gives a null value, whose asString() is empty, so a task missing
        // from the page reads as "/" and fails the comparison instead of throwing.
        const Json::Value r = json(name)["document"]["TaskSettings"][index]["Properties"]["TaskResults"];
        return r["TaskState"].asString() + "/" + r["MessageID"].asString();
    }
};

class Configure : public ::testing::Test
{
protected:
    // Runs once per test process, before its first case. The folder is removed first because a
    // process id can come round again and an older run may have left its folder behind. The &&
    // lets the status be 0 only if both commands succeeded.
    static void SetUpTestSuite()
    {
        const std::string make = "rm -rf " + quoted(kFixtures) + " && " + quoted(kHere + "/make_actuator_fixtures.sh")
                                 + " " + quoted(kFixtures);
        ASSERT_EQ(std::system(make.c_str()), 0);
    }
    static void TearDownTestSuite()
    {
        // With an error_code the removal reports a failure there instead of throwing out of the
        // teardown.
        std::error_code ignored;
        std::filesystem::remove_all(kFixtures, ignored);
    }

    // MOVED: on a clock moved sixty-fold, else at the host's pace.
    HostRun inHost(const std::string& script, const std::string& scenario = "", bool moved = false)
    {
        std::vector<std::string> env;
        // Without a scenario the variable is not set at all, rather than pointing at an empty
        // file.
        if (!scenario.empty()) {
            const std::string path = kFixtures + "/scenario.host";
            // The stream is a temporary, so it is flushed and closed at the end of this statement,
            // before the host is entered. A second call in the same test overwrites the file,
            // which is fine since the first host run has ended by then.
            std::ofstream(path) << scenario;
            env.push_back("KRT_HOST_SCENARIO=" + path);
        }
        HostRun run;
        // The script runs without "set -e": a failing step does not stop the later ones, and the
        // shell's status is that of its last command. That is why the tests print exit=$? right
        // after krt and do not rely on the outcome's status for it.
        run.outcome =
            e2e::enter({"--seed", kAppliance, "--clock-scale", moved ? e2e::kClockScale : e2e::kHostPaceClockScale,
                        "--", "/bin/sh", "-c", kPrelude + script},
                       env);
        run.sections = e2e::sections(run.outcome.output);
        return run;
    }
};

std::string lineCount(const std::string& text)
{
    return std::to_string(e2e::lines(text).size());
}

// Compares whole lines, not parts of them, so looking for "exit=1" is not satisfied by "exit=16".
bool hasLine(const std::string& text, const std::string& line)
{
    for (const std::string& got : e2e::lines(text))
        if (got == line)
            return true;
    return false;
}

// The bodies of the PATCHes of PATH in a section of requests.
std::vector<Json::Value> patches(const HostRun& run, const std::string& section, const std::string& path)
{
    std::vector<Json::Value> bodies;
    // The parsed log needs a name of its own: looping straight over a member of the temporary
    // would leave the loop with a reference into a destroyed value. The order of the log is kept,
    // so index 0 is the first PATCH sent.
    const Json::Value log = run.json(section);
    for (const Json::Value& r : log["requests"])
        if (r["method"].asString() == "PATCH" && r["path"].asString() == path)
            bodies.push_back(e2e::parseJson(r["body"].asString()));
    return bodies;
}

// The first part names the BLOB namespace that the chunks helper fills, the second the package;
// the package name with ".sig" added is its signature file.
const std::string kBiosTask = "/tmp/biosActuatorZIP";
const std::string kStorageTask = "/tmp/localStorageActuatorZIP";

// Both commands run in one host because the second needs what the first leaves: this script never
// calls the sigs helper, so the signature that lets the BIOS package pass can only come from the
// floppy of the stage run.
TEST_F(Configure, MustShowTheStageRunFillsTheSignaturesAndTheOptionsRunActivatesTheBiosTask)
{
    const HostRun run = inHost(
        "kmb " + quoted(json({{"BIOS", kBiosTask, 1, "Pending", kImage}})) + "; chunks"
            + "; run stage; krt -configure stage; echo exit=$?; ls /opt/krt/signature_files; echo @@floppy; page "
            + kFloppy + "; requests stage"
            + "; run options; krt -configure options=BIOS; echo exit=$?; cat /tmp/actuator.record"
            + "; echo @@tool; page " + kToolPage + "; echo @@kmb; page " + kKmbPage,
        "image.cfg.img=" + kFixtures + "/known\nvmedia.floppy=usb\n");
    ASSERT_EQ(run.outcome.status, 0) << run.outcome.output;
    const std::string stage = run.section("stage");
    EXPECT_TRUE(hasLine(stage, "exit=0")) << run.outcome.output;
    for (const char* file : {"biosActuatorZIP.sig", "foreign.pub", "localStorageActuatorZIP.sig"})
        EXPECT_TRUE(hasLine(stage, file)) << stage;
    const std::vector<Json::Value> media = patches(run, "stage requests", kFloppy);
    // Fatal, because the next lines index both entries. The first PATCH inserts the image by its
    // URL, the second ejects it by setting Image to null.
    ASSERT_EQ(media.size(), 2u) << run.section("stage requests");
    EXPECT_EQ(media[0]["Image"].asString(), kImage);
    EXPECT_TRUE(media[1]["Image"].isNull());
    const Json::Value floppy = run.json("floppy")["document"];
    EXPECT_FALSE(floppy["Inserted"].asBool()) << run.section("floppy");

    const std::string options = run.section("options");
    EXPECT_TRUE(hasLine(options, "exit=0")) << run.outcome.output;
    EXPECT_TRUE(hasLine(options, "argv=/var/tmp/krt/stagingdirectory/configure/biosActuatorZIP "
                                 "cwd=/var/tmp/krt/stagingdirectory/configure"))
        << options;
    // The result is written to the tool's page and copied to the appliance's, so both have to show
    // the same pair.
    EXPECT_EQ(run.results("tool", 0), "Activated/Success");
    EXPECT_EQ(run.results("kmb", 0), "Activated/Success");
}

TEST_F(Configure, MustShowAForeignSignatureFailsTheTaskOnceWithTheLogsUploadedAndNoGpgLeftovers)
{
    const HostRun run =
        inHost("kmb " + quoted(json({{"BIOS", kBiosTask, 1}})) + "; chunks; sigs foreign"
               + "; run options; krt -configure options=BIOS; echo exit=$?"
               + "; test -e /tmp/actuator.record && echo actuator-ran" + "; echo @@gatherlogs; cat $S/gatherlogs/runs"
               + "; echo @@leftovers; ls -d /root/.gnupg /var/tmp/krt/gpgring-* 2>/dev/null"
               + "; pgrep -x gpg-agent; echo @@calls; cat /tmp/gpg.calls" + "; echo @@kmb; page " + kKmbPage);
    ASSERT_EQ(run.outcome.status, 0) << run.outcome.output;
    EXPECT_TRUE(hasLine(run.section("options"), "exit=1")) << run.outcome.output;
    // The script prints this marker only if the actuator's record file exists, and "run" deleted
    // that file beforehand, so it cannot come from an earlier section.
    EXPECT_FALSE(hasLine(run.section("options"), "actuator-ran"));
    EXPECT_TRUE(hasLine(run.section("options"), "SignatureValidationFailed")) << run.section("options");
    EXPECT_EQ(run.results("kmb", 0), "Failed/SignatureValidationFailed");
    // One line in the runs file stands for one upload of the logs, so a failing task must not
    // trigger a second.
    EXPECT_EQ(lineCount(run.section("gatherlogs")), "1") << run.section("gatherlogs");
    // ls sends its complaints about missing paths to /dev/null and pgrep prints nothing without a
    // match, so a clean end gives an empty section.
    EXPECT_EQ(run.section("leftovers"), "") << "no user key ring, key ring folder or agent is left";
    const std::string calls = run.section("calls");
    // Has to be fatal: with no recorded call the loops below would check nothing and still pass.
    ASSERT_FALSE(calls.empty());
    for (const std::string& call : e2e::lines(calls)) {
        // rfind with position 0 can only match at the very start, so this asks whether the call
        // begins with these options. Each call must name a key ring folder under /var/tmp/krt and
        // not fall back on the user's own.
        EXPECT_EQ(call.rfind("--batch --no-tty --no-autostart --homedir /var/tmp/krt/gpgring-", 0), 0u) << call;
    }
    EXPECT_TRUE(calls.find("--import-options show-only --import /opt/krt/signature_files/foreign.pub")
                != std::string::npos)
        << "the floppy's key is looked at but, unlisted, never imported";
    // A call that names the foreign key for import is accepted only if it also carries show-only,
    // which lists the key without storing it.
    for (const std::string& call : e2e::lines(calls))
        EXPECT_FALSE(call.find("--import /opt/krt/signature_files/foreign.pub") != std::string::npos
                     && call.find("show-only") == std::string::npos)
            << call;
}

// Which signer passes: the compiled-in keys, and a floppy key only when the
// trusted-keys file lists its fingerprint.
TEST_F(Configure, OnlyCompiledInAndListedKeysMaySignAnActuator)
{
    struct Row
    {
        std::string name;
        std::string signatures;
        std::string listing; // the trusted-keys file; "" none
        std::string results;
    };
    // Expanded by the shell in the host, not here: it ends up inside the double quotes of a
    // printf, where $F is set by kPrelude. The doubled backslash reaches printf as \n. The third
    // row thus writes two lines, a comment and then the fingerprint followed by a comment of its
    // own.
    const std::string listed = "$(cat $F/listed.fpr)";
    const std::vector<Row> rows = {
        {"compiled-in known-1, no list", "known", "", "Activated/Success"},
        {"a floppy key not listed", "listed", "", "Failed/SignatureValidationFailed"},
        {"a floppy key listed among comments", "listed", "# actuator signers\\n" + listed + "  # lab key\\n",
         "Activated/Success"},
        {"a list naming another key", "listed", "0123456789ABCDEF0123456789ABCDEF01234567\\n",
         "Failed/SignatureValidationFailed"},
        // gpg finds the signature valid, and the key revoked.
        {"a listed key since revoked", "revoked", "$(cat $F/revoked.fpr)\\n", "Failed/SignatureValidationFailed"},
    };
    std::string script = "chunks";
    // The rows share one host, so each sets the task back to Pending, replaces the signature
    // folder and deletes the key list; otherwise a key listed for one row would still count in the
    // next.
    for (const Row& row : rows) {
        script += "; kmb " + quoted(json({{"BIOS", kBiosTask, 1}})) + "; sigs " + row.signatures
                  + "; rm -f /opt/krt/config/actuator_trusted_keys";
        // An empty listing means no file at all, which is a different case from an empty file.
        if (!row.listing.empty())
            script +=
                "; mkdir -p /opt/krt/config; printf \"" + row.listing + "\" >/opt/krt/config/actuator_trusted_keys";
        // The output of krt is thrown away here, so the section holds just the exit line and, if
        // the actuator ran, its marker.
        script += "; run " + quoted(row.name) + "; krt -configure options=BIOS >/dev/null 2>&1; echo exit=$?"
                  + "; test -e /tmp/actuator.record && echo actuator-ran" + "; echo @@" + quoted(row.name + " kmb")
                  + "; page " + kKmbPage;
    }
    const HostRun run = inHost(script);
    ASSERT_EQ(run.outcome.status, 0) << run.outcome.output;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(run.results(row.name + " kmb", 0), row.results) << run.outcome.output;
        // The first letter of the expected result decides the other two checks:
        // "Activated/Success" asks for exit=0 and an actuator run, "Failed/..." for exit=1 and
        // none.
        EXPECT_TRUE(hasLine(run.section(row.name), row.results[0] == 'A' ? "exit=0" : "exit=1"));
        EXPECT_EQ(hasLine(run.section(row.name), "actuator-ran"), row.results[0] == 'A') << run.section(row.name);
    }
}

// Order, requested types and states: BIOS (Order 2) before STORAGE (Order
// 5); options naming BIOS alone leave STORAGE as it was; a lower-case
// "pending" counts; an activated task is skipped as a success; of two equal
// Orders the later task runs; actuator exit codes by type.
TEST_F(Configure, TasksRunByOrderTypeAndStateAndActuatorCodesBecomeResults)
{
    // Listed against their Order on purpose, so that running them in page order would show. In the
    // results below index 0 is therefore STORAGE and index 1 BIOS.
    const std::string both = json({{"STORAGE", kStorageTask, 5}, {"bios", kBiosTask, 2}});
    const std::string sameOrder = json({{"BIOS", "/tmp/first", 1}, {"BIOS", kBiosTask, 1, "pending"}});
    const std::string skipped = json({{"BIOS", kBiosTask, 1, "Activated"}, {"STORAGE", kStorageTask, 2}});
    // The sections build on each other. /tmp/actuator.exit sets the actuator's exit code and stays
    // until overwritten: the first three runs have no such file, "skipped" and "bios 16" both run
    // with 16, and "storage 3" with 3. Moving a section past one of the echo lines changes what it
    // tests.
    const HostRun run = inHost(
        "chunks; sigs known"
        "; kmb "
        + quoted(both)
        + "; run both; krt -configure options=BIOS,LOCALSTORAGE; echo exit=$?"
          "; cat /tmp/actuator.record; echo @@both kmb; page "
        + kKmbPage + "; kmb " + quoted(both)
        + "; run bios only; krt -configure options=bios; echo exit=$?"
          "; cat /tmp/actuator.record; echo @@bios only kmb; page "
        + kKmbPage + "; kmb '{}'; tool " + quoted(sameOrder)
        + "; run same order; krt -configure options=BIOS; echo exit=$?"
          "; cat /tmp/actuator.record; echo @@same order tool; page "
        + kToolPage + "; kmb " + quoted(skipped)
        + "; echo 16 >/tmp/actuator.exit; run skipped; krt -configure options=BIOS,LOCALSTORAGE"
          "; echo exit=$?; echo @@skipped kmb; page "
        + kKmbPage + "; kmb " + quoted(json({{"BIOS", kBiosTask, 1}}))
        + "; run bios 16; krt -configure options=BIOS; echo exit=$?"
          "; echo @@bios 16 kmb; page "
        + kKmbPage + "; echo 3 >/tmp/actuator.exit; kmb " + quoted(json({{"STORAGE", kStorageTask, 1}}))
        + "; run storage 3; krt -configure options=localstorage; echo exit=$?; echo @@storage 3 kmb; page " + kKmbPage);
    ASSERT_EQ(run.outcome.status, 0) << run.outcome.output;
    const std::string prefix = "argv=/var/tmp/krt/stagingdirectory/configure/";
    const std::string cwd = " cwd=/var/tmp/krt/stagingdirectory/configure";

    EXPECT_TRUE(hasLine(run.section("both"), "exit=0")) << run.outcome.output;
    const std::vector<std::string> order = e2e::lines(run.section("both"));
    const auto bios = std::find(order.begin(), order.end(), prefix + "biosActuatorZIP" + cwd);
    const auto storage = std::find(order.begin(), order.end(), prefix + "localStorageActuatorZIP" + cwd);
    // Both searches must have succeeded before the comparison, since a missing line would give the
    // end position and make the order meaningless.
    ASSERT_NE(bios, order.end()) << run.section("both");
    ASSERT_NE(storage, order.end()) << run.section("both");
    EXPECT_LT(bios, storage) << "Order 2 runs before Order 5";
    EXPECT_EQ(run.results("both kmb", 0), "Activated/Success");
    EXPECT_EQ(run.results("both kmb", 1), "Activated/Success");

    EXPECT_TRUE(hasLine(run.section("bios only"), "exit=0"));
    EXPECT_FALSE(hasLine(run.section("bios only"), prefix + "localStorageActuatorZIP" + cwd));
    EXPECT_EQ(run.results("bios only kmb", 0), "Pending/");
    EXPECT_EQ(run.results("bios only kmb", 1), "Activated/Success");

    EXPECT_TRUE(hasLine(run.section("same order"), "exit=0"));
    EXPECT_EQ(run.results("same order tool", 0), "Pending/") << "the earlier of two equal Orders is passed over";
    EXPECT_EQ(run.results("same order tool", 1), "Activated/Success");

    EXPECT_TRUE(hasLine(run.section("skipped"), "No configuration requested for BIOS; skipping configuration for BIOS"))
        << run.section("skipped");
    EXPECT_TRUE(hasLine(run.section("skipped"), "exit=0"));
    // The message is still empty, so the skipped task's result was not written again; a task that
    // ran would read "Activated/Success".
    EXPECT_EQ(run.results("skipped kmb", 0), "Activated/");
    EXPECT_EQ(run.results("skipped kmb", 1), "Activated/Success") << "a storage actuator's 16 is a success";

    EXPECT_TRUE(hasLine(run.section("bios 16"), "exit=1"));
    // The same 16 that passed for storage is a failure for BIOS, so the meaning of an exit code
    // depends on the type of the task.
    EXPECT_EQ(run.results("bios 16 kmb", 0), "Failed/IncorrectExitCodeForConfigure");
    EXPECT_TRUE(hasLine(run.section("storage 3"), "exit=1"));
    EXPECT_EQ(run.results("storage 3 kmb", 0), "Failed/LssFailEstablishReadControllerNode");
}

// Program names that must not reach the tool or the file system, and a
// package that is not there: the task fails before any listing, tool run or
// gpg run that would not belong to it.
TEST_F(Configure, BadProgramNamesAndAMissingPackageFailBeforeTheToolOrGpg)
{
    struct Row
    {
        std::string name;
        std::string program;
        std::string id;
        bool listed; // the BLOB namespace was listed
    };
    // The id tells how far each row gets. "/tmp/.." is refused as a name before any listing.
    // "/emptyns/..." is listed once and yields nothing to read. "/tmp/otherActuator" gets as far
    // as the signature check and fails there without a gpg call.
    const std::vector<Row> rows = {
        {"no slash", "biosActuatorZIP", "InvalidConfigureScript", false},
        {"two parts", "tmp/biosActuatorZIP", "ScriptReadFromBlobFailed", false},
        {"options in the namespace", "/tmp --write --key k -f /etc/shadow x/biosActuatorZIP",
         "ScriptReadFromBlobFailed", false},
        {"a parent folder as the name", "/tmp/..", "InvalidConfigureScript", false},
        {"a package of another name", "/tmp/otherActuator", "SignatureValidationFailed", true},
        {"an empty namespace", "/emptyns/biosActuatorZIP", "ScriptReadFromBlobFailed", true},
    };
    std::string script = "chunks; sigs known";
    // Emptying the vskrest call log first limits the counts to this row. grep -c prints a number
    // even when it is 0, so the tool section has two lines, reads and then listings. The bare "--"
    // makes grep take "--read" as a pattern and not as an option.
    for (const Row& row : rows)
        script += "; kmb " + quoted(json({{"BIOS", row.program, 1}})) + "; : >$S/calls/vskrest; run " + quoted(row.name)
                  + "; krt -configure options=BIOS; echo exit=$?; echo @@" + quoted(row.name + " kmb") + "; page "
                  + kKmbPage + "; echo @@" + quoted(row.name + " tool") + "; grep -c -- --read $S/calls/vskrest"
                  + "; grep -c -- --list $S/calls/vskrest; echo @@" + quoted(row.name + " gpg")
                  + "; test -e /tmp/gpg.calls && echo gpg-ran";
    // The last row ends in a test that fails when gpg did not run, which is the expected case;
    // without the final "true" that would become the script's status and trip the check below.
    const HostRun run = inHost(script + "; true");
    ASSERT_EQ(run.outcome.status, 0) << run.outcome.output;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(hasLine(run.section(row.name), "exit=1")) << run.section(row.name);
        EXPECT_EQ(run.results(row.name + " kmb", 0), "Failed/" + row.id);
        const std::vector<std::string> tool = e2e::lines(run.section(row.name + " tool"));
        ASSERT_EQ(tool.size(), 2u) << run.section(row.name + " tool");
        EXPECT_EQ(tool[1], row.listed ? "1" : "0") << "listings";
        // Rows that were listed make no claim about reads, since a listing may or may not be
        // followed by one.
        if (!row.listed) {
            EXPECT_EQ(tool[0], "0") << "no BLOB read";
        }
        EXPECT_EQ(run.section(row.name + " gpg"), "");
    }
}

// Where results go: the tool's page with the other tasks' Properties null,
// then the task copied to the appliance's; with serversettings the
// appliance's page alone.
TEST_F(Configure, ResultsGoToTheToolsPageAndTheAppliancesOrWithServerSettingsOnlyThere)
{
    // BIOS sits in the middle so that there is a neighbour on either side to be sent as null. The
    // other two start as Failed and Pending, so a change to either can be seen afterwards.
    const std::string three =
        json({{"STORAGE", kStorageTask, 1, "Failed"}, {"BIOS", kBiosTask, 2}, {"X", "/tmp/x", 3}});
    // The tool's page is filled again before the second run because the first one wrote its
    // results there; only from a fresh Pending can the last check tell that serversettings left
    // the page alone.
    const HostRun run = inHost("chunks; sigs known; kmb " + quoted(three)
                               + "; run tool; krt -configure options=BIOS"
                                 "; echo exit=$?; requests tool; echo @@tool kmb; page "
                               + kKmbPage + "; kmb " + quoted(three) + "; tool " + quoted(three)
                               + "; run server; krt -configure options=BIOS serversettings; echo exit=$?"
                               + "; requests server; echo @@server tool; page " + kToolPage);
    ASSERT_EQ(run.outcome.status, 0) << run.outcome.output;
    EXPECT_TRUE(hasLine(run.section("tool"), "exit=0")) << run.outcome.output;
    for (const std::string& page : {kToolPage, kKmbPage}) {
        SCOPED_TRACE(page);
        const std::vector<Json::Value> sent = patches(run, "tool requests", page);
        // Two PATCHes reach each page: one as the task starts, with "Running", and one with its
        // final state.
        ASSERT_EQ(sent.size(), 2u) << run.section("tool requests");
        for (const Json::Value& body : sent) {
            const Json::Value& list = body["TaskSettings"];
            ASSERT_EQ(list.size(), 3u) << body.toStyledString();
            EXPECT_TRUE(list[0]["Properties"].isNull());
            EXPECT_TRUE(list[2]["Properties"].isNull());
            // Exactly two members, the state and the message, go back in TaskResults.
            EXPECT_EQ(list[1]["Properties"]["TaskResults"].getMemberNames().size(), 2u);
        }
        EXPECT_EQ(sent[0]["TaskSettings"][1]["Properties"]["TaskResults"]["TaskState"].asString(), "Running");
        EXPECT_EQ(sent[1]["TaskSettings"][1]["Properties"]["TaskResults"]["TaskState"].asString(), "Activated");
    }
    EXPECT_EQ(run.results("tool kmb", 0), "Failed/") << "the untouched tasks keep what they held";
    EXPECT_EQ(run.results("tool kmb", 2), "Pending/");

    EXPECT_TRUE(hasLine(run.section("server"), "exit=0")) << run.outcome.output;
    EXPECT_EQ(patches(run, "server requests", kKmbPage).size(), 2u);
    EXPECT_EQ(patches(run, "server requests", kToolPage).size(), 0u);
    EXPECT_EQ(run.results("server tool", 1), "Pending/");
}

// The stage run with a floppy already in place (only the storage signature)
// and with an image that is no floppy image beside a USB folder without the
// files: the first is used and left inserted, the second inserts nothing.
TEST_F(Configure, AFloppyInPlaceIsUsedAsItIsAndABadImageUrlInsertsNothing)
{
    // Both hosts get the same working image and floppy settings as the first test, so an empty
    // list of PATCHes means that no insert was tried, not that none was possible.
    const std::string images = "image.cfg.img=" + kFixtures + "/known\nvmedia.floppy=usb\n";
    const HostRun inPlace = inHost(
        "kmb " + quoted(json({{"STORAGE", kStorageTask, 1, "Pending", kImage}})) + "; run in place"
            + "; krt -configure stage options=BIOS; echo exit=$?; ls /opt/krt/signature_files; requests in place",
        "usb.floppy=" + kFixtures + "/storage-only\n" + images);
    ASSERT_EQ(inPlace.outcome.status, 0) << inPlace.outcome.output;
    EXPECT_TRUE(hasLine(inPlace.section("in place"), "exit=0")) << inPlace.outcome.output;
    EXPECT_TRUE(hasLine(inPlace.section("in place"), "localStorageActuatorZIP.sig"));
    EXPECT_TRUE(patches(inPlace, "in place requests", kFloppy).empty()) << "nothing inserted or ejected";

    const HostRun ftp =
        inHost("kmb " + quoted(json({{"BIOS", kBiosTask, 1, "Pending", "ftp://media.example/cfg.img"}}))
                   + "; run ftp; krt -configure stage; echo exit=$?; ls /opt/krt/signature_files 2>/dev/null"
                   + "; requests ftp",
               "usb.stick=" + kFixtures + "/nofiles\n" + images);
    ASSERT_EQ(ftp.outcome.status, 0) << ftp.outcome.output;
    // Compares the whole section, so besides the message and the exit code nothing may appear; a
    // signature file listed by ls would add a line and fail it.
    EXPECT_EQ(e2e::lines(ftp.section("ftp")),
              (std::vector<std::string>{
                  "Staging for configuration operation failed. The discovered floppy path is incorrect", "exit=1"}))
        << ftp.outcome.output;
    EXPECT_TRUE(patches(ftp, "ftp requests", kFloppy).empty()) << "no insert attempt";
}

} // namespace

namespace {

// The work directory of the chunks is a folder of Krt's own: one planted as
// a link fails the task before a chunk is read through it.
TEST_F(Configure, AWorkDirectoryPlantedAsALinkFailsTheTaskAndNothingGoesThroughIt)
{
    // Only the parent folder is made, and the link takes the place of the work directory before
    // krt runs. ls -A also shows names with a leading dot, so hidden files written through the
    // link would be noticed.
    const HostRun run = inHost("chunks; sigs known; mkdir -p /tmp/elsewhere /var/tmp/krt/stagingdirectory"
                               "; ln -s /tmp/elsewhere /var/tmp/krt/stagingdirectory/configure"
                               "; kmb "
                               + quoted(json({{"BIOS", kBiosTask, 1}}))
                               + "; run options; krt -configure options=BIOS; echo exit=$?"
                                 "; test -e /tmp/actuator.record && echo actuator-ran"
                                 "; echo @@elsewhere; ls -A /tmp/elsewhere; echo @@kmb; page "
                               + kKmbPage);
    ASSERT_EQ(run.outcome.status, 0) << run.outcome.output;
    EXPECT_TRUE(hasLine(run.section("options"), "exit=1")) << run.outcome.output;
    EXPECT_FALSE(hasLine(run.section("options"), "actuator-ran"));
    EXPECT_EQ(run.results("kmb", 0), "Failed/ScriptReadFromBlobFailed");
    EXPECT_EQ(run.section("elsewhere"), "") << "no chunk was written through the link";
}

// An actuator that never ends is given up after its 300 s (5 s on the
// moved clock): the task fails, and the command ends.
TEST_F(Configure, AnActuatorThatOutlastsItsTimeOutFailsTheTask)
{
    // The hang file keeps the actuator from ending and is removed only after krt's exit code has
    // been printed, so that the code is not replaced by that of rm. The empty scenario is there
    // just to reach the last argument, which picks the moved clock.
    const HostRun run =
        inHost("chunks; sigs known; touch /tmp/actuator.hang; kmb " + quoted(json({{"BIOS", kBiosTask, 1}}))
                   + "; run options; krt -configure options=BIOS; echo exit=$?; rm /tmp/actuator.hang"
                     "; echo @@kmb; page "
                   + kKmbPage,
               "", true);
    ASSERT_EQ(run.outcome.status, 0) << run.outcome.output;
    EXPECT_TRUE(hasLine(run.section("options"), "exit=1")) << run.outcome.output;
    EXPECT_EQ(run.results("kmb", 0), "Failed/UnableToRunScript");
}

} // namespace
