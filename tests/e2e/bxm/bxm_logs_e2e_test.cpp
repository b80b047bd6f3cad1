// Log gathering and the offline log upload inside the stand-in host: the probe
// stands where the installed program does (/opt/krt/bin), the stand-in
// log-gathering script beside it or in baseline trees of make-baseline, and
// the upload goes through the external REST tool's stand-in into vsksim's
// BLOB store.
#include "bxm_e2e.h"

#include "logtext.h"

#include <gtest/gtest.h>

#include <QString>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

using namespace bxme2e;

// The copied probe, the script that "beside" places and the expected paths in the tables all build
// on this folder, so it can be changed here alone, except for the log texts that spell it out.
const std::string kProgramDir = "/opt/krt/bin";
const std::string kLogs = "/var/tmp/krt/logs";
// The count key holds the number of chunks as text. The chunk key is only a prefix: the chunk's
// index follows it, from 0 on.
const std::string kCount = "FWU_ZKBXMDETAILLOG_NCHUNKS";
const std::string kChunk = "FWU_ZKBXMDETAILLOG_CHUNK";
// $P: the probe as the installed program; $G: the script's stand-in; $K: its
// knobs and records; $B: the BLOB namespace "tmp"; "beside" puts the script
// beside the program, "log" prints and empties the program's log.
const std::string kPrelude = "mkdir -p " + kProgramDir + " $S/gatherlogs; cp " BXM_PROBE_PATH " " + kProgramDir
                             + "/bxm_probe; P=" + kProgramDir + "/bxm_probe; G=" + kSource
                             + "/devhost/bxm/gatherlogs.sh; K=$S/gatherlogs; B=" + kSource
                             + "/tests/e2e/bxm/tmpblobs; beside() { cp $G " + kProgramDir
                             + "/gatherlogs.sh; }; log() { cat /var/tmp/krt/*.log; rm -f /var/tmp/krt/*.log; }; ";

// Splits at tabs and keeps empty fields, so the result has at least one element. An empty line
// gives {""}, which is how a call without arguments is written in the tables.
std::vector<std::string> fields(const std::string& line)
{
    std::vector<std::string> found;
    size_t at = 0;
    // The condition assigns tab before anything reads it. Stepping to tab + 1 skips the separator,
    // so two tabs in a row give an empty field between them.
    for (size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
        found.push_back(line.substr(at, tab - at));
    // What follows the last tab is a field too, even when it is empty; without this line the last
    // argument would be lost.
    found.push_back(line.substr(at));
    return found;
}

// The sections of what the script printed in the stand-in host; none when it
// failed.
std::map<std::string, std::string> runInHost(const std::string& script)
{
    // The prelude runs first in the same shell, so its variables and functions are there for the
    // script.
    const e2e::Outcome outcome = inHost(script, kPrelude);
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    // The function returns a value, so a fatal ASSERT cannot be used here. After a failure the
    // empty map lets the caller go on, and each section it looks up then reads as an empty string.
    return outcome.status == 0 ? e2e::sections(outcome.output) : std::map<std::string, std::string>();
}

// The one JSON line of a probe step; null when there is not exactly one.
Json::Value stepOf(const std::string& text)
{
    // A null value reads as false, 0 or "" in the callers' checks, so an expected result of 0
    // would pass on it. The size check is what reports a lost or doubled line.
    const std::vector<Json::Value> found = jsonLines(text);
    EXPECT_EQ(found.size(), 1u) << text;
    return found.size() == 1 ? found[0] : Json::Value();
}

// One matching record is enough. Where the number of records matters, a test calls recordsHolding
// itself.
bool logHolds(const std::string& log, const QString& text, const QString& type = QString())
{
    return recordsHolding(QString::fromStdString(log), text, type) > 0;
}

// ---- the script's stand-in

TEST(GatherlogsStandIn, PacksWhatItGathersAndObeysItsKnobs)
{
    // Each "echo @@name" starts the section that the checks below look up by that name. The knobs
    // are files under $K: size 5, exit 4, a fixed name and a later line are set together for one
    // run and removed before the refused calls. The third tab-separated field of the last line in
    // $K/runs is the archive's name, and $K/made holds a copy under that name.
    auto parts = runInHost(
        "$MB /tmp/bxm --edition bxm; $MB /tmp/zk --edition zkbxm; echo @@placed; cmp $G /tmp/bxm/gatherlogs.sh && "
        "test -x /tmp/zk/gatherlogs.sh && echo same; mkdir -p /tmp/debug/sub /var/log/bxm/localhost; "
        "echo d > /tmp/debug/sub/d.log; echo t > /var/log/bxm/localhost/t.log; mkdir -p /var/tmp/krt; echo k > /var/tmp/krt/krt_9.log; "
        "echo @@tar; cd /tmp/bxm; ./gatherlogs.sh -krtlogs --debuglogdir /tmp/debug; echo \"status $?\"; "
        "echo @@tar.content; tar tzf BXM_KRT_Logs_*.tar.gz | sort; tar xzOf BXM_KRT_Logs_*.tar.gz ./gathered.txt; "
        "echo @@zip; cd /tmp/zk; ./gatherlogs.sh; echo @@zip.content; python3 -m zipfile -l ZKBXM_Logs_*.zip | "
        "sed -n 's/^\\([^ ]*\\) .*/\\1/p' | sort; "
        "echo @@hang; cd /tmp; touch $K/hang; timeout 1 $G; echo \"status $?\"; rm $K/hang; "
        "echo @@knobs; echo 5 > $K/size; echo 4 > $K/exit; echo 'BXM_KRT_Logs_x.zip' > $K/name; echo later > $K/after; "
        "$G; echo \"status $?\"; M=$(tail -n 1 $K/runs | cut -f 3); stat -c %s $M; cmp $M $K/made/$M && echo kept; "
        "rm -f $K/size $K/exit $K/name $K/after; echo @@bad; $G -krtlogs -krtlogs; echo \"status $?\"; $G --debuglogdir; echo \"status $?\"; "
        "KRT_DEVHOST_STATE=/nonexistent $G; echo \"status $?\"; echo @@calls; cat $S/calls/gatherlogs.sh");
    // cmp prints nothing for equal files, so the section is this one word only if the copies are
    // equal and the second tree's script is executable.
    EXPECT_EQ(parts["placed"], "same\n");

    const std::vector<std::string> tar = e2e::lines(parts["tar"]);
    // The checks below index both lines, so a wrong count has to end the test here.
    ASSERT_EQ(tar.size(), 2u) << parts["tar"];
    // The digits differ from run to run, hence a pattern. regex_match has to cover the whole line,
    // so a folder in front of the name or text behind it would fail.
    EXPECT_TRUE(std::regex_match(tar[0], std::regex("BXM_KRT_Logs_[0-9]{8}_[0-9]{6}_[0-9]+\\.tar\\.gz"))) << tar[0];
    EXPECT_EQ(tar[1], "status 0");
    // The run passed -krtlogs first, but gathered.txt names --debuglogdir first: the archive's
    // list does not keep the order of the command line, whereas the calls file checked at the end
    // does.
    EXPECT_EQ(parts["tar.content"], "./\n./debuglogdir/\n./debuglogdir/sub/\n./debuglogdir/sub/d.log\n./gathered.txt\n"
                                    "./krt/\n./krt/krt_9.log\n./tool/\n./tool/t.log\n"
                                    "arguments: --debuglogdir /tmp/debug -krtlogs\n");
    const std::vector<std::string> zip = e2e::lines(parts["zip"]);
    ASSERT_EQ(zip.size(), 1u) << parts["zip"];
    EXPECT_TRUE(std::regex_match(zip[0], std::regex("ZKBXM_Logs_[0-9_]+\\.zip"))) << zip[0];
    // The sed filter also lets the first word of the listing's heading through, so the name is
    // searched for instead of comparing the whole section.
    EXPECT_NE(parts["zip.content"].find("gathered.txt\n"), std::string::npos) << parts["zip.content"];

    // 124 is the status timeout gives when the time ran out and it had to stop the command.
    EXPECT_EQ(parts["hang"], "status 124\n") << "it never ends by itself and prints nothing";
    // In order: the name from the knob, the later line, the exit status 4, the archive's size of 5
    // bytes, and the word that shows that the copy in $K/made is equal.
    EXPECT_EQ(parts["knobs"], "BXM_KRT_Logs_x.zip\nlater\nstatus 4\n5\nkept\n");
    // The three refusals are an option given twice, --debuglogdir without its value and a state
    // folder that does not exist. Only the status lines are counted, so messages may stand between
    // them.
    const std::vector<std::string> bad = e2e::lines(parts["bad"]);
    EXPECT_EQ(std::count(bad.begin(), bad.end(), std::string("status 2")), 3) << parts["bad"];
    // Six entries for seven runs: the plain tar run, three runs without arguments (zip, hang,
    // knobs) and two refused ones. The run with the nonexistent state folder leaves no entry here.
    EXPECT_EQ(e2e::lines(parts["calls"]), (std::vector<std::string>{"-krtlogs\t--debuglogdir\t/tmp/debug", "", "", "",
                                                                    "-krtlogs\t-krtlogs", "--debuglogdir"}))
        << "every call in the host, also a refused one";
}

// ---- gatherLogs

TEST(GatherLogsInHost, ScriptChoiceArgumentsAndTheArchiveNameItReports)
{
    // One row is one gather step. The rows share a single host and run in the order of the table,
    // so a row must not depend on files that the clean-up between rows removes.
    struct Case
    {
        const char* name;
        bool beside;           // the stand-in beside the program
        std::string setup;     // shell lines before the run
        std::string options;   // the probe's, before the step
        // In order: the prefix for the archive's name, 1 to prefer the tool's script, 1 to move
        // the archive to the log folder, the tool directory, 1 for -krtlogs and 1 for
        // --debuglogdir. "Stage 1 0 /tmp/empty 1 0" thus runs the script with -krtlogs alone.
        std::string arguments; // gather's
        bool result;
        std::string script; // the script that ran, empty for none
        // The folder the script ran in. The archive is expected in the same folder, so it also
        // starts the expected path.
        std::string cwd;
        std::vector<std::string> argv;
        std::string archive; // a pattern; "unset" when none is reported
        // Text that a record of this row's log must hold. It is checked for each row, also where
        // no script ran.
        QString logged;
    };
    const std::string program = kProgramDir + "/gatherlogs.sh";
    // The debug folder while the work directory exists. In the row with --tmpdir /nonexistent the
    // tool directory takes its place, which gives /tmp/bxm/bxm.
    const std::string debug = "/var/tmp/krt/bxm";
    // The changing part of an archive name as a piece of a regular expression. The rows add the
    // ending with its dots escaped.
    const std::string stamp = "[0-9]{8}_[0-9]{6}_[0-9]+";
    // clang-format off
    const std::vector<Case> cases = {
        {"the tool's script when preferred", true, "", "", "Deploy 1 0 /tmp/bxm 1 1", true, "/tmp/bxm/gatherlogs.sh",
         "/tmp/bxm", {"--debuglogdir", debug, "-krtlogs"}, "/tmp/bxm/Deploy_BXM_KRT_Logs_" + stamp + "\\.tar\\.gz",
         "In gatherlogs(); programName=/tmp/bxm/gatherlogs.sh argList=--debuglogdir /var/tmp/krt/bxm -krtlogs"},
        {"preferred but missing: the program's, in its folder", true, "", "", "Stage 1 0 /tmp/empty 1 0", true,
         program, kProgramDir, {"-krtlogs"}, kProgramDir + "/Stage_BXM_KRT_Logs_" + stamp + "\\.tar\\.gz",
         "file exists 0\n"},
        {"not preferred: the program's, though the tool has one", true, "", "", "Verify 0 0 /tmp/zk 0 0", true, program,
         kProgramDir, {""}, kProgramDir + "/Verify_BXM_KRT_Logs_" + stamp + "\\.tar\\.gz", "app file exists 1"},
        {"no work directory: the debug logs below the tool directory", true, "", "--tmpdir /nonexistent",
         "Deploy 1 0 /tmp/bxm 0 1", true, "/tmp/bxm/gatherlogs.sh", "/tmp/bxm", {"--debuglogdir", "/tmp/bxm/bxm"},
         "/tmp/bxm/Deploy_BXM_KRT_Logs_" + stamp + "\\.tar\\.gz",
         "TEMP path is empty passing /tmp/bxm as debuglogdir to gatherlog"},
        {"a maker-branded tool's zip", false, "", "", "Deploy 1 0 /tmp/zk 0 0", true, "/tmp/zk/gatherlogs.sh", "/tmp/zk",
         {""}, "/tmp/zk/Deploy_ZKBXM_Logs_" + stamp + "\\.zip", "Logs file name: /tmp/zk/Deploy_ZKBXM_Logs_"},
        {"an error exit after the name", true, "echo 3 > $K/exit; ", "", "Deploy 0 0 /tmp/empty 1 1", true, program,
         kProgramDir, {"--debuglogdir", debug, "-krtlogs"},
         kProgramDir + "/Deploy_BXM_KRT_Logs_" + stamp + "\\.tar\\.gz", "Logs file name: /opt/krt/bin/Deploy_BXM_KRT_Logs_"},
        {"a later line that mentions zip", true, "echo 'packed with gzip, not zip' > $K/after; ", "",
         "Deploy 0 0 /tmp/empty 1 1", true, program, kProgramDir, {"--debuglogdir", debug, "-krtlogs"},
         kProgramDir + "/Deploy_BXM_KRT_Logs_" + stamp + "\\.tar\\.gz", "Logs file name"},
        {"no name in the output", true, "touch $K/no_name; ", "", "Deploy 0 0 /tmp/empty 1 1", false, program,
         kProgramDir, {"--debuglogdir", debug, "-krtlogs"}, "unset", "Error while locating logs file \n"},
        {"a name holding a slash", true,
         "mkdir -p /tmp/outside; echo secret > /tmp/outside/s.tar.gz; "
         "echo 'BXM_KRT_Logs_/../../../../tmp/outside/s.tar.gz' > $K/name; ",
         "", "Deploy 0 0 /tmp/empty 1 1", false, program, kProgramDir, {"--debuglogdir", debug, "-krtlogs"}, "unset",
         "Error while locating logs file \n"},
        {"a script that cannot be run", true, "chmod -x " + program + "; ", "", "Deploy 0 0 /tmp/empty 1 1", false, "",
         "", {}, "unset", "Error while running gatherlogs process"},
        {"no script at all", false, "", "", "Deploy 1 0 /tmp/empty 1 1", false, "", "", {}, "unset",
         "Unable to collect logs ; gatherlogs file doesn't exist \n"},
        {"only the tool's, not preferred", false, "", "", "Deploy 0 0 /tmp/bxm 1 1", false, "", "", {}, "unset",
         "Unable to collect logs ; gatherlogs file doesn't exist \n"},
    };
    // clang-format on
    std::string script = "$MB /tmp/bxm --edition bxm; $MB /tmp/zk --edition zkbxm; mkdir -p /tmp/empty; ";
    // All rows go into one script and one host run; the row's index names its sections, so
    // building and checking must walk the table in the same order.
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string n = std::to_string(i);
        // The row's setup comes after "beside", because one setup changes the mode of the script
        // just copied. Runs, calls and log are emptied as soon as they are printed, and knobs and
        // archives are removed last, so the next row sees only its own. Two things outlast a row:
        // /tmp/outside, which would show up in a later row's file list, and the missing execute
        // bit, which cp keeps on an existing file. The rows after those run no script and are not
        // hurt by it.
        script += (c.beside ? "beside; " : "rm -f " + program + "; ") + c.setup + "echo @@" + n
                  + "; $P --tool /tmp/bxm " + c.options + " gather " + c.arguments + "; echo @@" + n
                  + ".runs; cat $K/runs; : > $K/runs; echo @@" + n
                  + ".calls; cat $S/calls/gatherlogs.sh; : > $S/calls/gatherlogs.sh; echo @@" + n + ".files; find "
                  + kProgramDir
                  + " /tmp/bxm /tmp/zk /tmp/empty /tmp/outside -name '*Logs_*' "
                    "2>/dev/null | sort; find /tmp/outside -type f 2>/dev/null; echo @@"
                  + n
                  + ".log; log; "
                    "rm -f $K/exit $K/after $K/no_name $K/name; find "
                  + kProgramDir
                  + " /tmp/bxm /tmp/zk -name '*Logs_*' "
                    "-exec rm -rf {} +; ";
    }
    auto parts = runInHost(script);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string n = std::to_string(i);
        SCOPED_TRACE(c.name);
        // A row whose step printed no single JSON line fails here under the row's name, which
        // SCOPED_TRACE adds to the messages.
        const Json::Value probed = stepOf(parts[n]);
        EXPECT_EQ(probed["result"].asBool(), c.result);
        const std::string archive = probed["archive"].asString();
        // The pattern must cover the whole path. For the failing rows it is the plain word
        // "unset", which matches only itself.
        EXPECT_TRUE(std::regex_match(archive, std::regex(c.archive))) << archive;

        const std::vector<std::string> runs = e2e::lines(parts[n + ".runs"]);
        const std::vector<std::string> calls = e2e::lines(parts[n + ".calls"]);
        // A script that is missing or cannot be started leaves neither a run nor a call, so there
        // is no folder and no archive to check.
        if (c.script.empty()) {
            EXPECT_TRUE(runs.empty()) << parts[n + ".runs"];
            EXPECT_TRUE(calls.empty()) << parts[n + ".calls"];
        } else {
            // This ends the whole test and not just the row, since the lines below index the run's
            // fields.
            ASSERT_EQ(runs.size(), 1u) << parts[n + ".runs"];
            const std::vector<std::string> run = fields(runs[0]);
            // The fields of a run are the script's path, its working folder and the name of the
            // archive it made.
            ASSERT_EQ(run.size(), 3u) << runs[0];
            EXPECT_EQ(run[0], c.script);
            EXPECT_EQ(run[1], c.cwd);
            ASSERT_EQ(calls.size(), 1u) << parts[n + ".calls"];
            EXPECT_EQ(fields(calls[0]), c.argv);
            // The archive bears its prefixed name where the script left it,
            // or its own one when no name was taken.
            const std::vector<std::string> files = e2e::lines(parts[n + ".files"]);
            // The path under the name the script itself gave. It is expected to exist only in the
            // rows where gathering fails after the script ran.
            const std::string made = c.cwd + "/" + run[2];
            if (c.result) {
                // The prefix is the first word of the arguments: for "Deploy 1 0 /tmp/bxm 1 1" the
                // expected path is /tmp/bxm/Deploy_ followed by the script's own name for the
                // archive.
                EXPECT_EQ(archive, c.cwd + "/" + c.arguments.substr(0, c.arguments.find(' ')) + "_" + run[2]);
                // Comparing the complete list also shows that the name without the prefix is gone:
                // the archive was renamed and not copied.
                EXPECT_EQ(files, std::vector<std::string>{archive});
            } else {
                // Only a search, because the row with the slash lists the file in /tmp/outside as
                // well.
                EXPECT_NE(std::find(files.begin(), files.end(), made), files.end()) << parts[n + ".files"];
            }
        }
        EXPECT_TRUE(logHolds(parts[n + ".log"], c.logged)) << parts[n + ".log"];
    }
    // Row 8 is the one with the slash in the name. The search of /tmp/outside prints after the
    // sorted archive list, so its file comes last. A row inserted before it shifts this index.
    EXPECT_EQ(e2e::lines(parts["8.files"]).back(), "/tmp/outside/s.tar.gz") << "the outside file stays";
}

TEST(GatherLogsInHost, OnlyPrefixedTarArchivesMoveAndTheNewestSixStay)
{
    // The steps build on one another: the zip step looks at the log folder as the first step left
    // it, and the last step replaces that folder by a plain file, so that the move has no folder
    // to go to.
    auto parts = runInHost(
        "$MB /tmp/bxm --edition bxm; $MB /tmp/zk --edition zkbxm; L=" + kLogs
        + "; mkdir -p $L; "
          "for n in 1 2 3 4 5; do touch -d 2024-01-0${n}T00:00:00 $L/Deploy_BXM_KRT_Logs_2024010$n.tar.gz; done; "
          "touch -d 2024-01-06T00:00:00 $L/Stage_BXM_KRT_Logs_20240106.ZIP; "
          "touch -d 2023-01-01T00:00:00 $L/notes.txt $L/Deploy_ZKBXM_Logs_1.zip; "
          "touch /tmp/bxm/Stage_BXM_KRT_Logs_other.tar.gz; "
          "echo @@moved; $P --tool /tmp/bxm gather Deploy 1 1 /tmp/bxm 1 1; echo @@moved.logs; ls -A $L; "
          "echo @@moved.tool; ls -A /tmp/bxm | grep Logs_; "
          "echo @@zip; $P --tool /tmp/zk gather Deploy 1 1 /tmp/zk 0 0; echo @@zip.tool; ls -A /tmp/zk | grep Logs_; "
          "echo @@zip.logs; ls -A $L; "
          "echo @@failed; rm -rf $L; touch $L; $P --tool /tmp/bxm gather Verify 1 1 /tmp/bxm 0 0; "
          "echo @@failed.tool; ls -A /tmp/bxm | grep Verify_; echo @@log; log");

    const Json::Value moved = stepOf(parts["moved"]);
    EXPECT_TRUE(moved["result"].asBool());
    // The reported path still names the tool folder although the archive has been moved; the
    // listings below find the file only in the log folder.
    const std::string archive = moved["archive"].asString();
    ASSERT_EQ(archive.rfind("/tmp/bxm/Deploy_BXM_KRT_Logs_", 0), 0u) << archive;
    const std::string name = archive.substr(std::string("/tmp/bxm/").size());
    // 20240101 is the one missing. notes.txt and Deploy_ZKBXM_Logs_1.zip carry dates of 2023,
    // older than all archives, and stay nevertheless.
    std::vector<std::string> kept = {"Deploy_BXM_KRT_Logs_20240102.tar.gz",
                                     "Deploy_BXM_KRT_Logs_20240103.tar.gz",
                                     "Deploy_BXM_KRT_Logs_20240104.tar.gz",
                                     "Deploy_BXM_KRT_Logs_20240105.tar.gz",
                                     name,
                                     "Deploy_ZKBXM_Logs_1.zip",
                                     "Stage_BXM_KRT_Logs_20240106.ZIP",
                                     "notes.txt"};
    // Both lists are sorted the same way here, because the order ls prints depends on the locale.
    std::sort(kept.begin(), kept.end());
    std::vector<std::string> listed = e2e::lines(parts["moved.logs"]);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, kept) << "the oldest of seven archives goes; other files do not count";
    EXPECT_EQ(e2e::lines(parts["moved.tool"]), std::vector<std::string>{"Stage_BXM_KRT_Logs_other.tar.gz"})
        << "another prefix stays";

    // The arguments ask for a move here too, but this archive only gets its prefix and remains in
    // the tool folder.
    const Json::Value zip = stepOf(parts["zip"]);
    EXPECT_TRUE(zip["result"].asBool());
    const std::vector<std::string> zipTool = e2e::lines(parts["zip.tool"]);
    ASSERT_EQ(zipTool.size(), 1u) << parts["zip.tool"];
    EXPECT_EQ("/tmp/zk/" + zipTool[0], zip["archive"].asString()) << "renamed, not moved";
    const std::vector<std::string> zipLogs = e2e::lines(parts["zip.logs"]);
    EXPECT_EQ(std::find(zipLogs.begin(), zipLogs.end(), zipTool[0]), zipLogs.end()) << parts["zip.logs"];

    const Json::Value failed = stepOf(parts["failed"]);
    EXPECT_TRUE(failed["result"].asBool()) << "a failed move still gives true";
    // The archive is still in the tool folder after the failed move, so nothing is lost.
    EXPECT_EQ(e2e::lines(parts["failed.tool"]).size(), 1u) << parts["failed.tool"];

    const std::string& log = parts["log"];
    EXPECT_TRUE(logHolds(log, QStringLiteral("Gatherlogs copied to /var/tmp/krt/logs directory successfully\n")));
    // Exactly one record, and of type ERROR: the two earlier steps must not have logged a failed
    // copy.
    EXPECT_EQ(recordsHolding(QString::fromStdString(log), QStringLiteral("Gatherlogs copy failed\n"),
                             QStringLiteral("ERROR")),
              1);
}

// ---- the offline upload

// The BLOB namespace as tmpblobs shows it: "KEY=SIZE" or "KEY=SIZE:TEXT"
// for the chunk count.
std::vector<std::string> blobsOf(const std::string& shown)
{
    // getMemberNames gives the keys sorted, so the expected lists have to be in that order as
    // well, the chunks before the count.
    std::vector<std::string> found;
    const Json::Value blobs = e2e::parseJson(shown);
    for (const std::string& key : blobs.getMemberNames()) {
        std::string entry = key + "=" + std::to_string(blobs[key]["size"].asInt());
        // Only the count's text is short and readable. A count of 3 shows as "=1:3", one byte
        // holding the digit 3; a count that was reset shows as "=1:0".
        if (key == kCount)
            entry += ":" + blobs[key]["text"].asString();
        found.push_back(entry);
    }
    return found;
}

struct Writes
{
    std::vector<std::string> writes; // "[-d ]KEY PATH", ARCHIVE for the gathered archive
    // Starts as true and can only turn false, so a run without any write passes this check; the
    // list of writes tells the two cases apart.
    bool allBinary = true;
};

// The BLOB writes of the REST tool's calls file.
Writes writesOf(const std::string& calls, const std::string& archiveName)
{
    Writes found;
    for (const std::string& line : e2e::lines(calls)) {
        const std::vector<std::string> argv = fields(line);
        // Calls without this word, such as the one that makes the session, are not BLOB writes and
        // are left out.
        if (std::find(argv.begin(), argv.end(), "zkgooey") == argv.end())
            continue;
        // Gives the argument behind an option. When the option is missing or stands last it gives
        // "?", so the comparison shows the gap and nothing is read past the end.
        const auto after = [&argv](const std::string& option) {
            const auto at = std::find(argv.begin(), argv.end(), option);
            return at == argv.end() || at + 1 == argv.end() ? std::string("?") : *(at + 1);
        };
        std::string path = after("-f");
        // The archive's name changes with each run; the fixed word lets the tables name it.
        if (!archiveName.empty() && path == kProgramDir + "/" + archiveName)
            path = "ARCHIVE";
        const bool retried = std::find(argv.begin(), argv.end(), "-d") != argv.end();
        found.writes.push_back((retried ? "-d " : "") + after("--key") + " " + path);
        // A write counts as good only with --binfile, the namespace "tmp" and --write right behind
        // the subcommand. One write that lacks any of these turns the flag off for the whole run.
        found.allBinary = found.allBinary && std::find(argv.begin(), argv.end(), "--binfile") != argv.end()
                          && after("--namespace") == "tmp" && after("zkgooey") == "--write";
    }
    return found;
}

// After an upload: the BLOBs, the chunks joined against the archive the script
// made, the tool's calls, what is left, the script's arguments and the log.
std::string afterUpload(const std::string& n)
{
    // Must run before the caller clears the BLOBs. The archive is compared through its copy in
    // $K/made, since a finished upload has removed the original. The tests with -f pass over a
    // folder planted at the path of the count or chunk file, so the rows that do this expect
    // nothing of it in "left".
    return "echo @@" + n + ".blobs; $B show; echo @@" + n
           + ".name; M=$(tail -n 1 $K/runs | cut -f 3); echo $M; "
             "echo @@"
           + n
           + ".joined; $B join /tmp/joined; cmp -s /tmp/joined \"$K/made/$M\" && echo same; "
             "echo @@"
           + n + ".calls; cat $S/calls/vskrest; : > $S/calls/vskrest; echo @@" + n
           + ".left; "
             "ls -A "
           + kProgramDir
           + " | grep Logs_; [ ! -f /tmp/chunknumber ] || echo \"count file $(cat /tmp/chunknumber)\"; "
             "[ ! -f /tmp/staging/temp.txt ] || echo \"chunk file $(stat -c %s /tmp/staging/temp.txt)\"; "
             "[ ! -f /tmp/victim ] || echo \"victim $(cat /tmp/victim)\"; "
             "echo @@"
           + n + ".gather; cat $S/calls/gatherlogs.sh; : > $S/calls/gatherlogs.sh; echo @@" + n + ".log; log; ";
}

const std::string kTool = "/opt/krt/rest/usr/sbin/vskrest";

TEST(OfflineUpload, ChunksOfTheArchiveAndWhatEachFailureLeaves)
{
    struct Case
    {
        const char* name;
        std::string setup;
        std::string staging;
        // In the rows, 0 means stored, 55 an empty archive, 56 a count file that cannot be made
        // and 57 a failure at a chunk. The other failures, among them a refused count and a
        // missing script, give 1.
        int result;
        // Chunks written before a failure stay in the store; only the count goes back to 0. The
        // row with chunk 2 refused therefore still lists chunks 0 and 1.
        std::vector<std::string> blobs;
        int joined; // chunks joined; -1: they equal the archive
        // The count is written first and the chunks follow in order. When a write fails for good,
        // one more write of the count comes last, the one that resets it.
        std::vector<std::string> writes;
        // Milliseconds, as the probe reports them under its fake clock. The 9000 appears where the
        // first write of the count ends with code 1 or without a code; after code 75 there is no
        // wait and no second try.
        std::vector<int> waits;
        // In the order afterUpload prints: the archive, the count file, the chunk file, the victim
        // file.
        std::vector<std::string> left; // ARCHIVE for the gathered archive
        QString logged;
    };
    const std::string count = kCount + " /tmp/chunknumber";
    const std::string chunkFile = " /tmp/staging/temp.txt";
    // Sets the archive's size for the row. The expected counts fit whole division by 15360 plus
    // one: 100 bytes give 1, 15361 give 2, 30720 give 3 with an empty last chunk, and 70000 give
    // 5. A single chunk is sent from the archive itself, without the chunk file.
    const auto sized = [](int bytes) { return "echo " + std::to_string(bytes) + " > $K/size; "; };
    // Each run's first tool call makes its session: knobs let it through.
    const auto knob = [](const std::string& name, const std::string& value) {
        // For return_code the value is the code, the calls let through and the calls it then hits.
        // "75 4 1" lets the session, the count and chunks 0 and 1 pass and refuses chunk 2 with
        // 75. no_return_code takes just the last two numbers.
        return "echo '" + value + "' > $S/vskrest/" + name + "; ";
    };
    // The REST tool's stand-in, after a shell line of its own on every call.
    const auto wrappedTool = [](const std::string& line) {
        return "rm -f " + kTool + "; printf '#!/bin/sh\\n%s\\nexec %s \"$@\"\\n' '" + line
               + "' $KRT_DEVHOST/bin/vskrest > " + kTool + "; chmod +x " + kTool + "; ";
    };
    const std::string debranded = "/tmp/staging";
    // clang-format off
    const std::vector<Case> cases = {
        {"100 bytes: the archive itself is the one chunk", sized(100), debranded, 0, {kChunk + "0=100", kCount + "=1:1"},
         -1, {count, kChunk + "0 ARCHIVE"}, {}, {}, "Written the number of chunks 1 to FWU_ZKBXMDETAILLOG_NCHUNKS"},
        {"15361 bytes: a whole chunk and one byte", sized(15361), debranded, 0,
         {kChunk + "0=15360", kChunk + "1=1", kCount + "=1:2"}, -1,
         {count, kChunk + "0" + chunkFile, kChunk + "1" + chunkFile}, {}, {}, "Read 1 bytes from original file"},
        {"30720 bytes: two whole chunks and an empty one", sized(30720), debranded, 0,
         {kChunk + "0=15360", kChunk + "1=15360", kChunk + "2=0", kCount + "=1:3"}, -1,
         {count, kChunk + "0" + chunkFile, kChunk + "1" + chunkFile, kChunk + "2" + chunkFile}, {}, {},
         "Reading from original file failed"},
        {"an empty archive stores nothing", sized(0), debranded, 55, {}, -1, {}, {}, {},
         "The gatherlogs were not correctly zipped. There will not be any logs in the blob."},
        {"chunk 2 of 5 refused: the count reset, the chunk file left", sized(70000) + knob("return_code", "75 4 1"),
         debranded, 57, {kChunk + "0=15360", kChunk + "1=15360", kCount + "=1:0"}, 2,
         {count, kChunk + "0" + chunkFile, kChunk + "1" + chunkFile, kChunk + "2" + chunkFile, count}, {},
         {"chunk file 15360"},
         "The write operation numbered 2 has failed. Reverting changes, Gatherlogs operation failed"},
        {"the count refused: one reset, archive and count file stay", sized(100) + knob("return_code", "75 1 1"),
         debranded, 1, {kCount + "=1:0"}, 0, {count, count}, {}, {"ARCHIVE", "count file 0"},
         "Successfully reverted the content from Blob data."},
        {"a failure the tool reports is not stored", sized(100) + knob("return_code", "1 1 2"), debranded, 1,
         {kCount + "=1:0"}, 0, {count, "-d " + count, count}, {9000}, {"ARCHIVE", "count file 0"},
         "Successfully reverted the content from Blob data."},
        {"a write retried after 9 s", sized(100) + knob("no_return_code", "1 1"), debranded, 0,
         {kChunk + "0=100", kCount + "=1:1"}, -1, {count, "-d " + count, kChunk + "0 ARCHIVE"}, {9000}, {},
         "The Logs have been correctly written onto the blob. Gatherlogs successful."},
        {"a link planted as the count file", sized(100) + "echo victim > /tmp/victim; ln -s /tmp/victim /tmp/chunknumber; ",
         debranded, 0, {kChunk + "0=100", kCount + "=1:1"}, -1, {count, kChunk + "0 ARCHIVE"}, {}, {"victim victim"},
         "The Logs have been correctly written onto the blob. Gatherlogs successful."},
        {"a count file that cannot be made", sized(100) + "mkdir -p /tmp/chunknumber/held; ", debranded, 56, {}, 0, {},
         {}, {}, "Unable to create /tmp/chunknumber file. There will not be any logs in the blob."},
        {"a chunk file that cannot be made", sized(20000) + "mkdir -p /tmp/staging/temp.txt/held; ", debranded, 57,
         {kCount + "=1:0"}, 0, {count, count}, {}, {}, "Unable to create the chunk file /tmp/staging/temp.txt"},
        {"a link planted while the count is stored, then refused",
         sized(100) + "echo victim > /tmp/victim; " + knob("return_code", "75 1 1")
             + wrappedTool("[ -e /tmp/planted ] || { touch /tmp/planted; rm -f /tmp/chunknumber; "
                           "ln -s /tmp/victim /tmp/chunknumber; }"),
         debranded, 1, {kCount + "=1:0"}, 0, {count, count}, {}, {"ARCHIVE", "count file 0", "victim victim"},
         "Successfully reverted the content from Blob data."},
        {"the archive gone once the count is stored", sized(20000) + wrappedTool("rm -f " + kProgramDir + "/*Logs_*"),
         debranded, 1, {kCount + "=1:0"}, 0, {count, count}, {}, {}, "Unable to open /opt/krt/bin/Deploy_BXM_KRT_Logs_"},
        {"no script beside the program", sized(100) + "rm -f " + kProgramDir + "/gatherlogs.sh; ", debranded, 1, {}, 0,
         {}, {}, {}, "Unable to gatherlogs"},
        // Each option reaches the tool as one argument.
        {"a staging folder with a blank in its path", sized(15361), "/tmp/with blank", 0,
         {kChunk + "0=15360", kChunk + "1=1", kCount + "=1:2"}, -1,
         {count, kChunk + "0 /tmp/with blank/temp.txt", kChunk + "1 /tmp/with blank/temp.txt"}, {}, {},
         "The Logs have been correctly written onto the blob. Gatherlogs successful."},
        {"a maker-branded staging folder", sized(100), "/tmp/zk", 0, {kChunk + "0=100", kCount + "=1:1"}, -1,
         {count, kChunk + "0 ARCHIVE"}, {}, {}, "Gatherlogs successful."},
    };
    // clang-format on
    std::string script =
        "$MB /tmp/staging --edition bxm; $MB '/tmp/with blank' --edition bxm; $MB /tmp/zk --edition zkbxm; ";
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string n = std::to_string(i);
        // The setup follows "beside" because one row removes the script again. The quotes keep the
        // folder with the blank as one argument. The clean-up uses rm -rf since some rows plant
        // folders at the paths of the count or chunk file, and it drops the knobs so that they
        // cannot hit the next row's calls.
        script += "beside; " + c.setup + "echo @@" + n + "; $P --tool '" + c.staging + "' --fake-clock upload '"
                  + c.staging + "' Deploy; " + afterUpload(n)
                  + "$B clear; rm -f $K/size $S/vskrest/*; rm -rf /tmp/chunknumber "
                    "/tmp/staging/temp.txt /tmp/victim /tmp/planted "
                  + kProgramDir + "/*Logs_*; ln -sf $KRT_DEVHOST/bin/vskrest " + kTool + "; ";
    }
    auto parts = runInHost(script);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string n = std::to_string(i);
        SCOPED_TRACE(c.name);
        const Json::Value probed = stepOf(parts[n]);
        EXPECT_EQ(probed["result"].asInt(), c.result);
        std::vector<int> waits;
        for (const Json::Value& ms : probed["waits"])
            waits.push_back(ms.asInt());
        // An empty list is a check as well: a row without waits must not have retried anything.
        EXPECT_EQ(waits, c.waits);
        EXPECT_EQ(blobsOf(parts[n + ".blobs"]), c.blobs) << parts[n + ".blobs"];

        const std::vector<std::string> joined = e2e::lines(parts[n + ".joined"]);
        // join prints the number of chunks first and "same" follows only if the contents are
        // equal, hence the last line. The empty archive belongs here too: no chunks joined equal a
        // file of 0 bytes.
        if (c.joined < 0) {
            EXPECT_EQ(joined.empty() ? "" : joined.back(), "same") << "the joined chunks are the archive";
        } else {
            // The number must be the only line, so this also shows that the joined chunks differ
            // from the archive.
            EXPECT_EQ(joined, std::vector<std::string>{std::to_string(c.joined)});
        }
        // $K/runs is not emptied between the rows. In the row without a script this is the
        // previous row's name, which does no harm because that row expects no archive anywhere.
        const std::string name =
            "Deploy_" + (e2e::lines(parts[n + ".name"]).empty() ? "" : e2e::lines(parts[n + ".name"])[0]);
        const Writes writes = writesOf(parts[n + ".calls"], name);
        EXPECT_EQ(writes.writes, c.writes) << parts[n + ".calls"];
        EXPECT_TRUE(writes.allBinary) << parts[n + ".calls"];
        std::vector<std::string> left = c.left;
        std::replace(left.begin(), left.end(), std::string("ARCHIVE"), name);
        // After a successful upload the list is empty, apart from the planted victim file:
        // archive, count file and chunk file have been removed.
        EXPECT_EQ(e2e::lines(parts[n + ".left"]), left);
        EXPECT_TRUE(logHolds(parts[n + ".log"], c.logged)) << parts[n + ".log"];
    }
    // The gathering: the program's script with its logs, and the debug log
    // directory for a debranded staging folder only.
    EXPECT_EQ(e2e::lines(parts["0.gather"]), std::vector<std::string>{"--debuglogdir\t/var/tmp/krt/bxm\t-krtlogs"});
    // Takes the last row for the one with the maker-branded folder, so that row has to stay at the
    // end of the table.
    EXPECT_EQ(e2e::lines(parts[std::to_string(cases.size() - 1) + ".gather"]), std::vector<std::string>{"-krtlogs"});
    EXPECT_TRUE(logHolds(parts["0.log"], QStringLiteral("In gatherlogs(); programName=/opt/krt/bin/gatherlogs.sh")));
}

TEST(OfflineUpload, AChunkCountBelowOneWritesNothing)
{
    // Hands the count 0 straight to the chunk step, with an archive of 100 bytes that does exist,
    // so only the count can be the reason to refuse. grep -c prints 0 also when the calls file was
    // never made.
    auto parts = runInHost("$MB /tmp/staging; head -c 100 /dev/zero > /tmp/a; echo @@chunks; "
                           "$P --tool /tmp/staging chunks 0 /tmp/staging /tmp/a; echo @@blobs; $B show; echo @@calls; "
                           "cat $S/calls/vskrest 2>/dev/null | grep -c zkgooey; echo @@log; log");
    const Json::Value chunks = stepOf(parts["chunks"]);
    EXPECT_EQ(chunks["result"].asInt(), 1);
    // Not even a count of 0 is stored, unlike after a failed write.
    EXPECT_EQ(parts["blobs"], "{}\n");
    EXPECT_EQ(parts["calls"], "0\n");
    EXPECT_TRUE(logHolds(parts["log"],
                         QStringLiteral("Number of chunks is Zero. Gatherlogs will not be written onto the blob"),
                         QStringLiteral("ERROR")));
}

TEST(OfflineUploadMustShow, A30721ByteArchiveBecomesThreeChunksAndAThirdWriteRefusedResetsTheCount)
{
    // The session is a step of its own here and prints its own JSON line before the upload's. The
    // size knob remains set for the second upload, while the BLOBs are cleared so that the first
    // upload's count cannot be taken for the second's.
    auto parts =
        runInHost("$MB /tmp/staging --edition bxm; beside; echo 30721 > $K/size; echo @@upload; "
                  "$P --tool /tmp/staging --offline session upload /tmp/staging Deploy; "
                  + afterUpload("upload")
                  + "$B clear; echo '75 3 1' > $S/vskrest/return_code; echo @@refused; "
                    "$P --tool /tmp/staging --offline upload /tmp/staging Deploy; echo @@refused.blobs; $B show");

    const auto upload = jsonLines(parts["upload"]);
    ASSERT_EQ(upload.size(), 2u) << parts["upload"];
    EXPECT_FALSE(upload[0]["failed"].asBool()) << "the tool's session";
    EXPECT_EQ(upload[1]["result"].asInt(), 0);
    // 30721 is 2 * 15360 + 1, so two whole chunks are followed by one of a single byte.
    EXPECT_EQ(blobsOf(parts["upload.blobs"]),
              (std::vector<std::string>{kChunk + "0=15360", kChunk + "1=15360", kChunk + "2=1", kCount + "=1:3"}));
    EXPECT_EQ(e2e::lines(parts["upload.joined"]), (std::vector<std::string>{"3", "same"}))
        << "the chunks joined are the archive";
    // The session first, then the four BLOB writes.
    const std::vector<std::string> calls = e2e::lines(parts["upload.calls"]);
    ASSERT_EQ(calls.size(), 5u) << parts["upload.calls"];
    EXPECT_NE(calls[0].find("rawpost"), std::string::npos) << calls[0];
    // at() throws if no name was printed, and the test then fails with that instead of reading
    // past the end.
    const std::string name = "Deploy_" + e2e::lines(parts["upload.name"]).at(0);
    const Writes writes = writesOf(parts["upload.calls"], name);
    // The three chunks go through the same file one after the other, so each must be written to
    // the store before the next one replaces it.
    EXPECT_EQ(writes.writes,
              (std::vector<std::string>{kCount + " /tmp/chunknumber", kChunk + "0 /tmp/staging/temp.txt",
                                        kChunk + "1 /tmp/staging/temp.txt", kChunk + "2 /tmp/staging/temp.txt"}));
    EXPECT_TRUE(writes.allBinary) << "each with --binfile";
    EXPECT_TRUE(e2e::lines(parts["upload.left"]).empty()) << "archive and count file gone: " << parts["upload.left"];

    const Json::Value refused = stepOf(parts["refused"]);
    // The knob lets three tool calls pass and refuses the next with 75; 57 shows that the failure
    // came at a chunk and not at the count.
    EXPECT_EQ(refused["result"].asInt(), 57);
    const std::vector<std::string> blobs = blobsOf(parts["refused.blobs"]);
    // Only the count is looked up, since the chunks stored before the refusal may still be there.
    EXPECT_NE(std::find(blobs.begin(), blobs.end(), kCount + "=1:0"), blobs.end()) << parts["refused.blobs"];
}

} // namespace
