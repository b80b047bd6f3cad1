// The update-manager tool's stand-in (devhost/bxm/bxm-tool) in baseline trees
// made by devhost/bxm/make-baseline, inside the stand-in host: the trees, the
// version line, the key on standard input, the encrypted input file, the text
// it accepts, the high-security credentials check, the behaviour file, the
// service process and the run records.
#include "bxm_e2e.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace bxme2e;

// Well formed like kKey, 32 lower-case hexadecimal digits, so the "wrongkey" run passes the check
// of the key's form and fails only at decryption, with "wrong key" and not "32 lower-case".
// Changing its length or letter case would turn that run into a second test of the form.
const std::string kOtherKey = "ffeeddccbbaa99887766554433221100";
// The trees' bundles list no packages: a deploy run finds nothing to install.
const int kUpToDate = 3;

// Puts a line break between lines and none after the last one, because the tool refuses a text
// that ends in a line break: the "trailingline" run adds one to this result and expects "empty
// line". No lines give an empty text.
std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i)
        text += (i == 0 ? "" : "\n") + lines[i];
    return text;
}

// The arguments with the word FILE standing for the path.
std::string withFile(std::string arguments, const std::string& path)
{
    // Only the first FILE is replaced, and 4 is the length of that word. Arguments without it come
    // back unchanged, which the "missing" run, with a path of its own, and the "nopath" run, with
    // no path, rely on.
    const size_t at = arguments.find("FILE");
    return at == std::string::npos ? arguments : arguments.replace(at, 4, path);
}

// Gives the section that is appended to a text made by joined(). Of the two leading line breaks
// the first ends the text's last line and the second makes the empty line before [TARGETS].
// Nothing follows [END], since a line after it is refused ("afterend").
std::string credentials(const std::string& user, const std::string& password)
{
    return "\n\n[TARGETS]\nHOST=localhost\nUSECURRENTCREDENTIAL=YES\nVSK_USERNAME=" + user
           + "\nVSK_PASSWORD=" + password + "\n[END]";
}

// One tool run of a table: the arguments, the standard-input line (none when
// empty), the input file's content and what must come of it.
struct ToolRun
{
    // Serves as the output section's marker, the input file's name and the trace label. It goes
    // into the script unquoted, so it must be a plain shell word and unique within one script.
    std::string name;
    std::string edition;   // "bxm" or "zkbxm": the tree it runs in
    std::string arguments; // shell words after the program
    // An empty value does not send an empty line: the pipe's left side becomes the no-op ":", and
    // the tool meets the end of input at once.
    std::string keyLine;
    std::string file; // content of /tmp/in/<name>
    // Expected twice, as the status the shell saw and as the exit the tool wrote in its record.
    int exit;
    std::string errorPart; // in the record's error; empty for a run without one
    // Empty where the tool refuses the arguments themselves; a refused key or file still has its
    // operation recorded.
    std::string operation;
};

// Builds one script for a whole table: both trees first, then for each run its file, its "@@name"
// section with the tool's output and an exit line, and at the end the records, the logged calls
// and the process list. The tests cut the output apart at the markers and match records to runs by
// position, so the runs must stay sequential and in table order.
std::string runScript(const std::vector<ToolRun>& runs)
{
    // Both trees are made even if a table uses one edition only, as the closing part reads the
    // call logs of both programs.
    std::string script = "$MB /tmp/bxm --edition bxm --version 8.1.0 --build 3 && "
                         "$MB /tmp/zk --edition zkbxm --version 7.4.0 --build 12 && mkdir /tmp/in; ";
    for (const ToolRun& run : runs) {
        const std::string tree = run.edition == "bxm" ? "/tmp/bxm" : "/tmp/zk";
        const std::string path = "/tmp/in/" + run.name;
        // printf %s adds no line break of its own, which matters because the tool refuses a file
        // with one after the hexadecimal text ("linebreak"). Quoting protects the line breaks and
        // brackets of plain texts such as that of "nonhex".
        script += "printf %s " + quoted(run.file) + " > " + path + "; echo @@" + run.name + "; ";
        // The pipeline's status is that of its last command, so exit=$? reports the tool and not
        // printf. The cd happens in a subshell: the tool gets the tree's x64 folder as its working
        // directory, which its record must show, and the next run starts from the unchanged
        // directory.
        script += (run.keyLine.empty() ? std::string(": ") : "printf '%s\\n' " + quoted(run.keyLine)) + " | (cd " + tree
                  + "/x64 && ./" + run.edition + "_bin_x64 " + withFile(run.arguments, path) + "); echo exit=$?; ";
    }
    // The process list comes last, when the runs are over, so a service process still listed there
    // has outlived its run. Ending on ps also makes the script's status independent of the tools'
    // exit codes.
    return script
           + "echo @@runs; cat $S/bxm/runs.jsonl; echo @@calls; cat $S/calls/bxm_bin_x64 "
             "$S/calls/zkbxm_bin_x64; echo @@ps; ps -e -o comm=";
}

// Makes three trees: a debranded one with a bundle, a maker-branded one without, and one whose
// tool cannot start. The version calls then show the default output and how a behaviour file
// replaces the text and the exit code.
TEST(BxmToolStandIn, BaselineTreesHoldEachEditionsFilesAndPrintTheirVersion)
{
    const e2e::Outcome outcome = inHost(
        "$MB /tmp/bxm --edition bxm --version 8.1.0 --build 3 --bundle BP123.XML --value 2024.09.0 "
        "--revision 7 && $MB /tmp/zk --edition zkbxm --version 7.4.0 --build 12 --no-bundle && "
        "$MB /tmp/bad --edition zkbxm --unstartable; "
        "echo @@bxm; (cd /tmp/bxm && find . -type f | sort); echo @@zk; (cd /tmp/zk && find . -type f | sort); "
        "echo @@xml; cat /tmp/bxm/BP123.XML; "
        "echo @@versions; /tmp/bxm/x64/bxm_bin_x64 -v; echo exit=$?; /tmp/zk/x64/zkbxm_bin_x64 -v; echo exit=$?; "
        "mkdir -p $S/bxm; printf 'version output Bxm 10\\nversion exit 3\\n' > $S/bxm/behaviour; "
        "/tmp/bxm/x64/bxm_bin_x64 -v; echo exit=$?; printf 'version output 8.1\\n' > $S/bxm/behaviour; "
        "/tmp/bxm/x64/bxm_bin_x64 -v; echo exit=$?; "
        "echo @@unstartable; /tmp/bad/x64/zkbxm_bin_x64 -v >/dev/null 2>&1; echo exit=$?; "
        "test -x /tmp/bad/x64/zkbxm_service_x64 && echo service-ok; "
        "echo @@calls; cat $S/calls/bxm_bin_x64; echo @@runs; cat $S/bxm/runs.jsonl 2>/dev/null; echo end");
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    auto parts = e2e::sections(outcome.output);
    // The dots of the version fall away in the text file's name, so 8.1.0 with build 3 gives
    // bxm810_b3.txt. The rest folder belongs to the bxm edition; the zkbxm list below lacks it,
    // and lacks the XML file because of --no-bundle.
    EXPECT_EQ(e2e::lines(parts["bxm"]),
              (std::vector<std::string>{"./BP123.XML", "./bxm810_b3.txt", "./gatherlogs.sh", "./x64/bxm_bin_x64",
                                        "./x64/bxm_service_x64", "./x64/libzkoncfg64.so", "./x64/rest/redfish.conf",
                                        "./x64/rest/vskrest", "./x64/rest/vskrest_dlex.so", "./x64/zkoncfg"}));
    EXPECT_EQ(e2e::lines(parts["zk"]),
              (std::vector<std::string>{"./gatherlogs.sh", "./x64/libzkoncfg64.so", "./x64/zkbxm_bin_x64",
                                        "./x64/zkbxm_service_x64", "./x64/zkoncfg", "./zkbxm740_b12.txt"}));
    EXPECT_NE(parts["xml"].find("<version value=\"2024.09.0\" revision=\"7\" />"), std::string::npos) << parts["xml"];
    // Both editions print "Bxm" before the version. The third call takes text and code from the
    // behaviour file ("Bxm 10", 3). The fourth finds that file overwritten with an output line
    // only, so its exit code is back at 0.
    EXPECT_EQ(e2e::lines(parts["versions"]), (std::vector<std::string>{"Bxm 8.1.0", "exit=0", "Bxm 7.4.0", "exit=0",
                                                                       "Bxm 10", "exit=3", "8.1", "exit=0"}));
    // 127 is the shell's status for a command it cannot find or start. The second line shows that
    // --unstartable spoils the tool alone and leaves the service program executable.
    EXPECT_EQ(e2e::lines(parts["unstartable"]), (std::vector<std::string>{"exit=127", "service-ok"}));
    // Three calls, not four: the maker-branded tool logs under its own name, in a file this script
    // does not print.
    EXPECT_EQ(e2e::lines(parts["calls"]), (std::vector<std::string>{"-v", "-v", "-v"}));
    // The records file need not exist, so cat's complaint is dropped. The closing echo gives the
    // script status 0 and the section a known content: anything before "end" would be a record.
    EXPECT_EQ(parts["runs"], "end\n") << "a version call is no run";
}

// Runs the whole table in one host and compares every run with its record. The rows go from
// accepted texts through faults of the key, the encryption, the frame and the text to faults of
// the arguments; each refusal is expected to exit with 254 and to name its cause.
TEST(BxmToolStandIn, RunsTakeTheKeyLineDecryptTheFileAndJudgeTheText)
{
    // The operation follows from text and flags together. This text has no DRYRUN line and is a
    // deploy; the one below has it and is a stage with -overridedb, a verify without. That is why
    // "stage" and "verify" can share one input file.
    const std::string deploy = joined({"DEBUGLOGDIR=/var/tmp/krt", "SILENT=YES", "SOURCEPATH=/tmp/bxm"});
    const std::string stage = joined({"SILENT=YES", "SOURCEPATH=/tmp/zk", "DRYRUN=YES",
                                      "ONFAILEDDEPENDENCY=OMITCOMPONENT", "COMBINED_REPORT=YES", "REPORTDIR=/tmp/zk"});
    // The frame is damaged before encryption. The file is then still proper hexadecimal under the
    // right key, and the run gets as far as the frame checks, which must tell a bad lead block
    // from a bad trailing pad.
    const std::string plainFrame = bxmframe::framed(deploy);
    std::string badLead = plainFrame;
    badLead[3] = '\x05';
    std::string badTail = plainFrame;
    badTail[badTail.size() - 1] = '\x01';
    // Some rows depend on small differences. "halfblock" keeps 48 hexadecimal digits, 24 bytes,
    // and gets the same message as text that is not hexadecimal at all. "debuglogdir" gives the
    // zkbxm tool the deploy text that the bxm tool accepts in the first row, so only the edition
    // explains the refusal. The last three fail on their arguments and have no operation.
    const std::vector<ToolRun> runs = {
        {"deploy", "bxm", "-ignore_warnings -inputfileenc FILE", kKey,
         inputFile(deploy + credentials(kUser, kPassword)), kUpToDate, "", "deploy"},
        {"stage", "zkbxm", "-tpmbypass -overridedb -inputfileenc FILE", kKey, inputFile(stage), 0, "", "stage"},
        {"verify", "zkbxm", "-inputfileenc FILE", kKey, inputFile(stage), 0, "", "verify"},
        {"wrongkey", "bxm", "-inputfileenc FILE", kOtherKey, inputFile(deploy), 254, "wrong key", "deploy"},
        {"upperkey", "bxm", "-inputfileenc FILE", "00112233445566778899AABBCCDDEEFF", inputFile(deploy), 254,
         "32 lower-case", "deploy"},
        {"shortkey", "bxm", "-inputfileenc FILE", "0011", inputFile(deploy), 254, "32 lower-case", "deploy"},
        {"nokey", "bxm", "-inputfileenc FILE", "", inputFile(deploy), 254, "32 lower-case", "deploy"},
        {"nonhex", "bxm", "-inputfileenc FILE", kKey, deploy, 254, "no hexadecimal", "deploy"},
        {"linebreak", "bxm", "-inputfileenc FILE", kKey, inputFile(deploy) + "\n", 254, "no hexadecimal", "deploy"},
        {"halfblock", "bxm", "-inputfileenc FILE", kKey, inputFile(deploy).substr(0, 48), 254, "no hexadecimal",
         "deploy"},
        {"badlead", "bxm", "-inputfileenc FILE", kKey, bxmframe::encryptBlocks(badLead, kKey), 254, "lead block",
         "deploy"},
        {"badtail", "bxm", "-inputfileenc FILE", kKey, bxmframe::encryptBlocks(badTail, kKey), 254, "trailing pad",
         "deploy"},
        {"missing", "bxm", "-inputfileenc /tmp/in/none", kKey, "", 254, "cannot read", "deploy"},
        {"unknownline", "bxm", "-inputfileenc FILE", kKey, inputFile(deploy + "\nFASTER=YES"), 254, "FASTER", "deploy"},
        {"badvalue", "bxm", "-inputfileenc FILE", kKey, inputFile("SILENT=NO\nSOURCEPATH=/x"), 254, "must be YES",
         "deploy"},
        {"nosource", "bxm", "-inputfileenc FILE", kKey, inputFile("SILENT=YES"), 254, "no SOURCEPATH", "deploy"},
        {"trailingline", "bxm", "-inputfileenc FILE", kKey, inputFile(deploy + "\n"), 254, "empty line", "deploy"},
        {"noend", "bxm", "-inputfileenc FILE", kKey,
         inputFile(deploy + "\n\n[TARGETS]\nHOST=localhost\nUSECURRENTCREDENTIAL=YES"), 254, "no [END]", "deploy"},
        {"partsection", "bxm", "-inputfileenc FILE", kKey,
         inputFile(deploy + "\n\n[TARGETS]\nHOST=localhost\nVSK_USERNAME=a\n[END]"), 254, "lacks", "deploy"},
        {"afterend", "bxm", "-inputfileenc FILE", kKey, inputFile(deploy + credentials("a", "b") + "\nSILENT=YES"), 254,
         "after [END]", "deploy"},
        {"debuglogdir", "zkbxm", "-inputfileenc FILE", kKey, inputFile(deploy), 254, "debranded edition only",
         "deploy"},
        {"nopath", "bxm", "-inputfileenc", kKey, "", 254, "usage", ""},
        {"unknownflag", "bxm", "-fast -inputfileenc FILE", kKey, inputFile(deploy), 254, "usage", ""},
        {"twoflags", "bxm", "-tpmbypass -ignore_tpm -inputfileenc FILE", kKey, inputFile(deploy), 254, "together", ""},
    };
    // The variable is exported ahead of the script so that the tool inherits it; the record must
    // repeat it and leave out BXM_ROOT, which is not set here.
    const e2e::Outcome outcome = inHost("ZKBXM_ROOT=/tmp/zkroot; export ZKBXM_ROOT; " + runScript(runs));
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    auto parts = e2e::sections(outcome.output);
    const std::vector<Json::Value> records = jsonLines(parts["runs"]);
    // Refused runs are recorded too, so the counts must agree. This has to hold before the loop,
    // which pairs records[i] with runs[i].
    ASSERT_EQ(records.size(), runs.size()) << parts["runs"];
    for (size_t i = 0; i < runs.size(); ++i) {
        const ToolRun& run = runs[i];
        const Json::Value& record = records[i];
        SCOPED_TRACE(run.name);
        // The line break is part of the search, so that a longer number that begins with the
        // expected digits does not match: "exit=25" would be found in "exit=254", "exit=25\n" is
        // not.
        EXPECT_NE(parts[run.name].find("exit=" + std::to_string(run.exit) + "\n"), std::string::npos)
            << parts[run.name];
        EXPECT_EQ(record["exit"].asInt(), run.exit);
        EXPECT_EQ(record["operation"].asString(), run.operation);
        EXPECT_EQ(record["cwd"].asString(), "/tmp/" + std::string(run.edition == "bxm" ? "bxm" : "zk") + "/x64");
        EXPECT_EQ(record["env"]["ZKBXM_ROOT"].asString(), "/tmp/zkroot");
        EXPECT_FALSE(record["env"].isMember("BXM_ROOT"));
        if (!run.errorPart.empty()) {
            EXPECT_NE(record["error"].asString().find(run.errorPart), std::string::npos) << record["error"];
        } else {
            EXPECT_FALSE(record.isMember("error")) << record["error"];
        }
    }
    // The checks below use records 0 and 1, which ties them to "deploy" and "stage" being the
    // table's first two rows.
    const Json::Value& deployRecord = records[0];
    EXPECT_EQ(strings(deployRecord["argv"]),
              (std::vector<std::string>{"-ignore_warnings", "-inputfileenc", "/tmp/in/deploy"}));
    EXPECT_EQ(deployRecord["version"].asString(), "8.1.0");
    EXPECT_EQ(deployRecord["edition"].asString(), "bxm");
    // The text comes back line by line, with the empty line before [TARGETS] kept. Only the
    // password's value is replaced, by "sha256:" and the digest the record also holds as a member
    // of its own.
    EXPECT_EQ(
        strings(deployRecord["lines"]),
        (std::vector<std::string>{"DEBUGLOGDIR=/var/tmp/krt", "SILENT=YES", "SOURCEPATH=/tmp/bxm", "", "[TARGETS]",
                                  "HOST=localhost", "USECURRENTCREDENTIAL=YES", "VSK_USERNAME=krtadmin",
                                  "VSK_PASSWORD=sha256:" + deployRecord["password_sha256"].asString(), "[END]"}));
    // SHA-256 of "Krt-Sim-Pass1".
    EXPECT_EQ(deployRecord["password_sha256"].asString(),
              "d9aeacec22a2465dc90982b0cbdee75f94599524e3ae4bc0b505bfe980a65b7c");
    EXPECT_EQ(deployRecord["targets"]["VSK_USERNAME"].asString(), kUser);
    EXPECT_EQ(deployRecord["options"]["SOURCEPATH"].asString(), "/tmp/bxm");
    EXPECT_EQ(records[1]["options"]["REPORTDIR"].asString(), "/tmp/zk");
    EXPECT_EQ(records[1]["version"].asString(), "7.4.0");
    EXPECT_FALSE(records[1].isMember("targets"));
    // Searches the whole sections, not single members, so a secret that turned up in an error text
    // or in logged arguments would be noticed as well. The second key is included because
    // "wrongkey" sent it.
    for (const std::string& secret : {kPassword, kKey, kOtherKey}) {
        EXPECT_EQ(parts["runs"].find(secret), std::string::npos) << secret;
        EXPECT_EQ(parts["calls"].find(secret), std::string::npos) << secret;
    }
    EXPECT_EQ(parts["ps"].find("_service_x64"), std::string::npos) << "no service outlives its run";
}

// Shows that the credentials matter from security state 4 on. In state 3 a run goes through
// without them and even with a wrong password; in 4 and 5 the tool exits with 252 unless user and
// password belong to an account.
TEST(BxmToolStandIn, HighSecurityStatesWantAnAccountOfTheManagementProcessor)
{
    // Holds no [TARGETS] section, so the "none" rows use it as it is and the others append
    // credentials().
    const std::string base = "SILENT=YES\nSOURCEPATH=/tmp/bxm";
    // A row with kUpToDate got past the credentials check and on to the bundle, where nothing
    // waits to be installed. "stranger" pairs an unknown user with the right password, which shows
    // that the password alone is not enough.
    const std::vector<std::pair<int, std::vector<ToolRun>>> states = {
        {3,
         {{"none", "bxm", "-inputfileenc FILE", kKey, inputFile(base), kUpToDate, "", "deploy"},
          {"wrong", "bxm", "-inputfileenc FILE", kKey, inputFile(base + credentials(kUser, "nope")), kUpToDate, "",
           "deploy"}}},
        {4,
         {{"none", "bxm", "-inputfileenc FILE", kKey, inputFile(base), 252, "no valid credentials", "deploy"},
          {"wrong", "bxm", "-inputfileenc FILE", kKey, inputFile(base + credentials(kUser, "nope")), 252,
           "no valid credentials", "deploy"},
          {"stranger", "bxm", "-inputfileenc FILE", kKey, inputFile(base + credentials("guest", kPassword)), 252,
           "no valid credentials", "deploy"},
          {"valid", "bxm", "-inputfileenc FILE", kKey, inputFile(base + credentials(kUser, kPassword)), kUpToDate, "",
           "deploy"}}},
        {5,
         {{"none", "bxm", "-inputfileenc FILE", kKey, inputFile(base), 252, "no valid credentials", "deploy"},
          {"valid", "bxm", "-inputfileenc FILE", kKey, inputFile(base + credentials(kUser, kPassword)), kUpToDate, "",
           "deploy"}}},
    };
    // A host per state: the trees, /tmp/in and the records start afresh, so the row names can
    // repeat and the record count is this state's alone.
    for (const auto& [state, runs] : states) {
        SCOPED_TRACE("security state " + std::to_string(state));
        const e2e::Outcome outcome = inHost("state " + std::to_string(state) + "; " + runScript(runs));
        ASSERT_EQ(outcome.status, 0) << outcome.output;
        auto parts = e2e::sections(outcome.output);
        const std::vector<Json::Value> records = jsonLines(parts["runs"]);
        ASSERT_EQ(records.size(), runs.size()) << parts["runs"];
        for (size_t i = 0; i < runs.size(); ++i) {
            SCOPED_TRACE(runs[i].name);
            EXPECT_EQ(records[i]["exit"].asInt(), runs[i].exit);
            EXPECT_EQ(records[i]["security_state"].asInt(), state);
            // Only an expected error is looked for; for the other rows the exit code has to tell
            // that the run was accepted.
            if (!runs[i].errorPart.empty()) {
                EXPECT_NE(records[i]["error"].asString().find(runs[i].errorPart), std::string::npos);
            }
        }
    }
}

// Drives one tree through four behaviour files in turn, each overwriting the one before: exit
// codes per operation, a delay, a hang that is ended by a kill, and a line the tool does not know.
TEST(BxmToolStandIn, BehaviourFileSetsExitCodesDelaysAndHangsPerOperation)
{
    // The two texts differ in DRYRUN alone. The second serves as verify and, with -overridedb, as
    // stage.
    const std::string deploy = inputFile("SILENT=YES\nSOURCEPATH=/tmp/bxm");
    const std::string verify = inputFile("SILENT=YES\nSOURCEPATH=/tmp/bxm\nDRYRUN=YES");
    // In the hang part the key comes from a file and not from a pipe, so the background job is the
    // tool itself and $! its pid. A tool ended by SIGKILL cannot clean up, so its service process
    // has to notice and end by itself; the script polls for that at most 100 times 0.05 s, about 5
    // s, and does not expect it at once.
    const std::string script =
        "$MB /tmp/bxm --edition bxm; mkdir -p $S/bxm; cd /tmp/bxm/x64; printf %s " + quoted(deploy)
        + " > /tmp/d; printf %s " + quoted(verify) + " > /tmp/v; K=" + kKey
        + "; printf 'all exit 1\\ndeploy exit 3\\nstage exit 253\\n' > $S/bxm/behaviour; "
          "echo @@exits; echo $K | ./bxm_bin_x64 -inputfileenc /tmp/d; echo $?; "
          "echo $K | ./bxm_bin_x64 -inputfileenc /tmp/v; echo $?; "
          "echo $K | ./bxm_bin_x64 -overridedb -inputfileenc /tmp/v; echo $?; "
          "printf 'deploy delay 3\\n' > $S/bxm/behaviour; "
          "(echo $K | ./bxm_bin_x64 -inputfileenc /tmp/d; echo $? > /tmp/delayed) & sleep 1; "
          "echo @@delay; test -e /tmp/delayed || echo running; ps -e -o comm= | grep -x bxm_service_x64; "
          "wait; cat /tmp/delayed; "
          "printf 'deploy hang\\n' > $S/bxm/behaviour; "
          "echo $K > /tmp/k; ./bxm_bin_x64 -inputfileenc /tmp/d < /tmp/k & T=$!; sleep 1; "
          "echo @@hang; kill -0 $T && echo running; ps -e -o comm= | grep -x bxm_service_x64; "
          "kill -KILL $T; { wait $T; } 2>/dev/null; echo ended=$?; "
          "i=0; while ps -e -o comm= | grep -qx bxm_service_x64 && [ $i -lt 100 ]; do sleep 0.05; i=$((i+1)); done; "
          "ps -e -o comm= | grep -x bxm_service_x64 || echo no-service; "
          "printf 'deploy sing\\n' > $S/bxm/behaviour; "
          "echo @@badbehaviour; echo $K | ./bxm_bin_x64 -inputfileenc /tmp/d 2>&1; echo $?; "
          "echo @@runs; cat $S/bxm/runs.jsonl";
    const e2e::Outcome outcome = inHost(script);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    auto parts = e2e::sections(outcome.output);
    // The operation's own line wins over "all": deploy exits with 3 although "all" says 1. Verify
    // has no line and takes the 1, and stage takes its 253.
    EXPECT_EQ(e2e::lines(parts["exits"]), (std::vector<std::string>{"3", "1", "253"}));
    // Looked at after 1 s of a 3 s delay: the result file does not exist yet and the service
    // process is up. The last line is the exit code after the wait, still the usual one, as a
    // delay changes only the time.
    EXPECT_EQ(e2e::lines(parts["delay"]),
              (std::vector<std::string>{"running", "bxm_service_x64", std::to_string(kUpToDate)}));
    // 137 is 128 plus 9, the shell's way of reporting an end by SIGKILL. The name bxm_service_x64
    // has exactly the 15 characters Linux keeps of a process name, so grep -x can match it whole.
    EXPECT_EQ(e2e::lines(parts["hang"]),
              (std::vector<std::string>{"running", "bxm_service_x64", "ended=137", "no-service"}));
    // An unknown word stops the run with the line's number and text in the message, where ignoring
    // it would let a misspelt behaviour pass unnoticed in a test.
    EXPECT_EQ(e2e::lines(parts["badbehaviour"]),
              (std::vector<std::string>{"bxm-tool: behaviour line 1: 'deploy sing'", "255"}));
    const std::vector<Json::Value> records = jsonLines(parts["runs"]);
    // Three runs for the exit codes, then one each for the delay, the hang and the bad line; the
    // hang is therefore record 4 and the bad line record 5.
    ASSERT_EQ(records.size(), 6u) << parts["runs"];
    EXPECT_EQ(records[4]["exit"].asInt(), kUpToDate) << "a hung run is recorded before it hangs";
    EXPECT_EQ(records[5]["exit"].asInt(), 255);
}

// The tool reads the baseline it is pointed at: without one it writes no
// report and says why on one line.
TEST(BxmToolStandIn, ARunWithoutItsBaselineFailsWithOneErrorLineAndNoReport)
{
    struct Case
    {
        // Names both the encrypted input file, /tmp/<name>, and the output section.
        std::string name;
        std::string source;  // SOURCEPATH, made by the script's setup
        // Starts with a line break when not empty, because it is appended directly to the
        // SOURCEPATH line.
        std::string options; // after SOURCEPATH
        std::string errorPart;
    };
    // Three ways to have no baseline: a folder without a bundle file, a bundle without packages,
    // and a folder that does not exist. The first also asks for a report in a folder that does
    // exist, so that an empty folder afterwards means no report was written and not that there was
    // no place for one.
    const std::vector<Case> cases = {
        {"nobundle", "/tmp/empty", "\nDRYRUN=YES\nCOMBINED_REPORT=YES\nREPORTDIR=/tmp/rep",
         "no baseline in /tmp/empty: no bundle file (bp*.xml)"},
        {"nocontents", "/tmp/bare", "", "lists no packages"},
        {"nosource", "/tmp/gone", "", "no baseline in /tmp/gone"},
    };
    // The bundle is named BP1.XML while the tool's message speaks of bp*.xml: the name is matched
    // whatever its letter case, or "nocontents" would end with the first case's error.
    std::string script = "$MB /tmp/bxm --edition bxm; mkdir -p /tmp/empty /tmp/bare /tmp/rep; "
                         "printf '<bundle><version value=\"1\" revision=\"1\"/></bundle>\\n' > /tmp/bare/BP1.XML; "
                         "cd /tmp/bxm/x64; ";
    for (const Case& c : cases) {
        // Standard error goes to a file and is printed after the exit line. That fixes the order
        // of the two and lets the test count the lines of the message.
        script += "printf %s " + quoted(inputFile("SILENT=YES\nSOURCEPATH=" + c.source + c.options)) + " > /tmp/"
                  + c.name + "; echo @@" + c.name + "; echo " + kKey + " | ./bxm_bin_x64 -inputfileenc /tmp/" + c.name
                  + " 2>/tmp/err; echo exit=$?; cat /tmp/err; ";
    }
    // Either part prints something only if a file was written, so an empty section vouches for the
    // report folder and for the install details.
    script += "echo @@reports; ls -A /tmp/rep; test -e /var/log/bxm/localhost/BXM_InstallDetails.xml && echo details; "
              "echo @@runs; cat $S/bxm/runs.jsonl";
    const e2e::Outcome outcome = inHost(script);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    auto parts = e2e::sections(outcome.output);
    const std::vector<Json::Value> records = jsonLines(parts["runs"]);
    ASSERT_EQ(records.size(), cases.size()) << parts["runs"];
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::vector<std::string> printed = e2e::lines(parts[cases[i].name]);
        // One line is the exit code, so exactly one is left for the error. It must be asserted
        // before the two are read by index.
        ASSERT_EQ(printed.size(), 2u) << parts[cases[i].name];
        EXPECT_EQ(printed[0], "exit=255");
        EXPECT_EQ(printed[1].rfind("bxm-tool: ", 0), 0u) << printed[1];
        EXPECT_NE(printed[1].find(cases[i].errorPart), std::string::npos) << printed[1];
        // The record repeats the printed line whole, with its "bxm-tool: " prefix.
        EXPECT_EQ(records[i]["error"].asString(), printed[1]);
        EXPECT_FALSE(records[i].isMember("reports"));
    }
    EXPECT_EQ(parts["reports"], "") << "no report, no install details";
}

// The writer sends the key line and then holds the pipe open for 30 s. A tool that read to the end
// of input would block that long, while the loop gives up after 200 times 0.05 s, about 10 s,
// before /tmp/rc exists.
TEST(BxmToolStandIn, KeyLineIsReadWithoutWaitingForTheEndOfInput)
{
    // "exec" turns the writing subshell into sleep, so the process list can show under that name
    // that the pipe's writer is still there when the tool has ended. The loop's own short sleeps
    // are over by then.
    const std::string script = "$MB /tmp/bxm --edition bxm; cd /tmp/bxm/x64; printf %s "
                               + quoted(inputFile("SILENT=YES\nSOURCEPATH=/tmp/bxm"))
                               + " > /tmp/d; "
                                 "(echo "
                               + kKey
                               + "; exec sleep 30) | (./bxm_bin_x64 -inputfileenc /tmp/d; echo $? > /tmp/rc) & "
                                 "i=0; while [ ! -e /tmp/rc ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done; "
                                 "echo @@rc; cat /tmp/rc; ps -e -o comm= | grep -qx sleep && echo writer-still-open";
    const e2e::Outcome outcome = inHost(script);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    // The exit code shows a complete run, and the second line that it was complete before the
    // input ended.
    EXPECT_EQ(e2e::lines(e2e::sections(outcome.output)["rc"]),
              (std::vector<std::string>{std::to_string(kUpToDate), "writer-still-open"}));
}

} // namespace
