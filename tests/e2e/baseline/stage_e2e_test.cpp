// The stage command's operations inside the stand-in host: full baselines of
// make-baseline (tool, signatures over the real bytes, tool database,
// packages), the tool stand-in's stage run, the df stand-in's free space,
// and the request state in vsksim's Settings, all through stage_probe.
#include "devhost_run.h"
#include "json_text.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

const std::string kSource = KRT_SOURCE_DIR;
const std::string kSeed = kSource + "/devhost/scenarios/krt.json";
const std::string kSettings = "/redfish/v1/systems/1/zkkrt/settings/";
const std::string kRoot = "/redfish/v1/systems/1/zkkrt/";
// Where fullBaseline leaves the packages when its PLACE is "packages". The maker-branded test
// passes "zk/swpackages" and has to use its own path instead.
const std::string kQlb = "/tmp/qlb/packages";
// The package entries a listing shows.
const std::string kPackageEntries = "grep -E '\\.(rpm|scexe|compsig|exe)$|_conf$|^bp.*\\.xml$' | grep -v '^bxm_'";

// $P the probe (registration files of the checkout, the scenario's account),
// $MB make-baseline, $H the host's components, $S the stand-ins' state.
e2e::Outcome inHost(const std::string& script)
{
    // With -u an unset variable ends the script, but there is no -e: a failing step is passed over
    // and the script's status is that of its last command. P and H hold a program together with
    // its arguments and are expanded unquoted, so the shell splits them at spaces and the
    // checkout's path must hold none.
    const std::string prelude = "set -u; MB=" + kSource
                                + "/devhost/bxm/make-baseline; P=\"" STAGE_PROBE_PATH " --install " + kSource
                                + "/bin --user krtadmin --password Krt-Sim-Pass1\"; "
                                  "H=\"python3 $KRT_DEVHOST/lib/hoststate.py\"; S=/run/devhost; cd /tmp; ";
    return e2e::enter({"--seed", kSeed, "--", "/bin/sh", "-c", prelude + script});
}

using e2e::quoted;
// Shell text for a script, not a call made here. The tests append the next command directly to it,
// so the text has to end with its own separator; the same holds for show.
std::string patch(const std::string& path, const std::string& json)
{
    return e2e::simPatch(path, json);
}
std::string show(const std::string& path)
{
    return e2e::simShow(path);
}

using e2e::jsonLines;

// The probe's lines of a section, by label, in order.
std::vector<Json::Value> steps(const std::string& section, const std::string& label)
{
    // A line without a label reads as an empty string in jsoncpp, so the documents vsksimctl
    // prints into the same section are passed over rather than matched.
    std::vector<Json::Value> found;
    for (const Json::Value& line : jsonLines(section)) {
        if (line["label"].asString() == label)
            found.push_back(line);
    }
    return found;
}

// For a label that must occur exactly once in the section. The count check matters: a null
// Json::Value gives 0 from asInt and false from asBool, so a step that printed nothing would
// otherwise pass for result 0. The check is not fatal, and the caller goes on with the first match
// or null.
Json::Value step(const std::string& section, const std::string& label)
{
    const std::vector<Json::Value> found = steps(section, label);
    EXPECT_EQ(found.size(), 1u) << label << " in " << section;
    return found.empty() ? Json::Value() : found.front();
}

// The document of the section's vsksimctl read.
Json::Value documentIn(const std::string& section)
{
    // Takes the first document of the section. A script that reads two resources therefore needs a
    // marker between the reads, as the @@root one in the download test.
    for (const Json::Value& line : jsonLines(section)) {
        if (line.isMember("document"))
            return line["document"];
    }
    ADD_FAILURE() << "no document in " << section;
    return Json::Value();
}

using e2e::strings;

std::vector<std::string> filenames(const Json::Value& records)
{
    std::vector<std::string> found;
    for (const Json::Value& record : records)
        found.push_back(record["filename"].asString());
    return found;
}

// Names the list type for the expected values. They stand in an extra pair of parentheses because
// the preprocessor would otherwise split the braces at their commas into several macro arguments.
typedef std::vector<std::string> Names;

// The JSON is quoted to reach make-baseline as one shell word, and the leading space lets calls be
// chained onto a command.
std::string package(const std::string& json)
{
    return " --package " + quoted(json);
}

// A baseline at /tmp/qlb of the edition, under PLACE, with the packages: an
// agent known to the database as self-discovery (a signed rpm, signature file,
// configuration folder), a blocked package, firmware of a listed device class
// (already in effect on the host), a tool the database knows as no
// self-discovery component, a package the database does not know, an old
// program package, a self-extracting package that is not on the fixed
// firmware list (in effect on the host) and two database rows whose files are
// missing.
std::string fullBaseline(const std::string& edition, const std::string& place, const std::string& firmware)
{
    // The order of the packages counts, since the tests compare the discovered and the reported
    // lists in order. The two installs at the end give the host the very versions packaged here,
    // NIC firmware 2.0 and Other 1.0, which is why the stage run does not report those two. The
    // text ends with a separator, so a test can append its next command.
    return "$MB /tmp/qlb --full --edition " + edition + " --under " + place
           + package(R"({"file":"sd-agent-1.0.rpm","name":"Agent","type":"Software","version":"1.0",)"
                     R"("swkey":"sw:sd:agent","compsig":true,"conf":true,)"
                     R"("source":"tests/fixtures/components/rpms/krt-known1-1.0-1.noarch.rpm"})")
           + package(R"({"file":"swpack02.exe","name":"Blocked","type":"Software","version":"1.0"})")
           + package(R"({"file":")" + firmware
                     + R"(","name":"NIC firmware","type":"Firmware","version":"2.0","swkey":"firmware:NIC:x"})")
           + package(R"({"file":"plain-tool-2.0.rpm","name":"Tool","type":"Software","version":"2.0",)"
                     R"("swkey":"sw:tools","compsig":true})")
           + package(R"({"file":"unknown-1.0.rpm","name":"Unknown","type":"Driver","version":"1.0","conf":true})")
           + package(R"({"file":"krt-2.2.5.linux.x86_64.rpm","name":"Krt","type":"Software","version":"2.2.5"})")
           + package(R"({"file":"other.scexe","name":"Other","type":"Firmware","version":"1.0","swkey":"sw:other"})")
           + " --db-row '{\"file\":\"gone-1.rpm\",\"swkey\":\"sw:sd:a\"}'"
             " --db-row '{\"file\":\"gone-2.rpm\",\"swkey\":\"sw:sd:b\"}'; "
             "$H install 'NIC firmware' 2.0; $H install Other 1.0; ";
}

// Follows one baseline through the whole flow: the tool is copied and verified, the database
// narrows the packages to a selection, the tool's stage run reports what applies, and those
// packages are copied next to the tool. A changed tool file and a changed staged package are tried
// on the side.
TEST(StageMustShow, ADebrandedBaselineIsStagedInTheFlowsOrderAndEndsWithExactlyTheApplicablePackages)
{
    // Steps given to one $P run share what it has learned: applicable copies the components that
    // the stage step before it reported. The last run is a new process without such a report, so a
    // components step supplies the list. The tampering is done on a copy, because the untouched
    // staging folder is still needed for the stage run.
    const e2e::Outcome outcome =
        inHost(fullBaseline("bxm", "packages", "nic-fw.scexe") + "echo @@tool; $P register required " + kQlb
               + " /tmp/staging verify /tmp/staging remaining " + kQlb
               + " /tmp/staging; cp -a /tmp/staging /tmp/tampered; "
                 "printf X | dd of=/tmp/tampered/x64/bxm_bin_x64 bs=1 seek=40 conv=notrunc 2>/dev/null; "
                 "echo @@tampered; $P verify /tmp/tampered; "
                 "mkdir /tmp/staging/db; cp "
               + kQlb
               + "/db/BaselineDB.pdb /tmp/staging/db/; "
                 "echo @@select; $P discover /tmp/staging/db/BaselineDB.pdb "
               + kQlb + " download " + kQlb
               + " /tmp/selection 0 1; echo @@selection; ls -A /tmp/selection; "
                 // The selection's copy of the agent is in the staging folder already.
                 "cp /tmp/selection/sd-agent-1.0.rpm /tmp/staging/; "
                 "echo @@stage; $P stage /tmp/staging "
               + kQlb + " applicable /tmp/staging " + kQlb + "; echo @@staged; ls -A /tmp/staging | " + kPackageEntries
               + "; echo @@conf; find /tmp/staging/sd-agent-1.0_conf -type f; "
                 "echo @@differs; printf other > /tmp/staging/unknown-1.0.rpm; "
                 "$P components unknown-1.0.rpm:Unknown applicable /tmp/staging "
               + kQlb);
    // The script ends with the probe run whose applicable step gives 41, so status 0 here says
    // that the probe ran through, not that its steps succeeded. Their results are checked one by
    // one below.
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    auto parts = e2e::sections(outcome.output);

    EXPECT_EQ(step(parts["tool"], "required")["result"].asInt(), 0);
    EXPECT_EQ(step(parts["tool"], "verify")["result"].asInt(), 0) << outcome.output;
    EXPECT_EQ(step(parts["tool"], "remaining")["result"].asInt(), 0);
    // One byte at offset 40 of bxm_bin_x64 was overwritten, with the size unchanged, so a
    // comparison of sizes alone would not notice it.
    EXPECT_EQ(step(parts["tampered"], "verify")["result"].asInt(), 1);

    const Json::Value discovered = step(parts["select"], "discover");
    EXPECT_EQ(discovered["result"].asInt(), 0);
    // Database rows come first, in baseline order, and the package without a row follows at the
    // end. The blocked package, the tool with the key sw:tools and other.scexe are not in the
    // list, though their files exist.
    EXPECT_EQ(strings(discovered["list"]),
              (Names{"sd-agent-1.0.rpm", "nic-fw.scexe", "krt-2.2.5.linux.x86_64.rpm", "unknown-1.0.rpm"}))
        << "the missing rows dropped, the unknown packages added";
    const Json::Value download = step(parts["select"], "download");
    // The list discover left behind drives this copy. Configuration folders come along with their
    // packages, while the agent's signature file does not; it reaches the staging folder later,
    // through the applicable step.
    EXPECT_EQ(download["result"].asInt(), 33);
    EXPECT_FALSE(download["nothing"].asBool());
    EXPECT_EQ(e2e::lines(parts["selection"]), (Names{"bp000001.xml", "nic-fw.scexe", "sd-agent-1.0.rpm",
                                                     "sd-agent-1.0_conf", "unknown-1.0.rpm", "unknown-1.0_conf"}))
        << "the old program package stays out";

    const Json::Value staged = step(parts["stage"], "stage");
    EXPECT_EQ(staged["result"].asInt(), 2);
    // This is what the tool reports, not yet what is staged: swpack02.exe is still in it, and the
    // copy that follows leaves it out. The two firmware packages are missing because the host
    // already has their versions.
    EXPECT_EQ(filenames(staged["components"]),
              (Names{"sd-agent-1.0.rpm", "swpack02.exe", "plain-tool-2.0.rpm", "unknown-1.0.rpm"}));
    EXPECT_EQ(step(parts["stage"], "applicable")["result"].asInt(), 0) << parts["stage"];
    // The staging folder also holds the tool, whose signature files end in .compsig like those of
    // packages. kPackageEntries drops them by their bxm_ prefix, so the exact comparison sees
    // package entries alone.
    EXPECT_EQ(e2e::lines(parts["staged"]),
              (Names{"bp000001.xml", "plain-tool-2.0.compsig", "plain-tool-2.0.rpm", "sd-agent-1.0.compsig",
                     "sd-agent-1.0.rpm", "sd-agent-1.0_conf", "unknown-1.0.rpm", "unknown-1.0_conf"}))
        << "the blocked and the inapplicable packages stay out";
    EXPECT_EQ(e2e::lines(parts["conf"]), (Names{"/tmp/staging/sd-agent-1.0_conf/component.cfg"}));
    // A staged file of that name with other bytes is no staged package.
    EXPECT_EQ(step(parts["differs"], "applicable")["result"].asInt(), 41);
}

// The other route to the same end: the packages are first copied whole into the staging folder,
// the stage run reads them there, and the remove step then deletes what it did not report. No
// database takes part, so the choice before the stage run rests on the files themselves.
TEST(StageMustShow, AMakerBrandedBaselineStagedWholeEndsWithTheSamePackagesThroughTheRemoval)
{
    const std::string zk = "/tmp/qlb/zk/swpackages";
    // The stage step gets /tmp/staging both as its staging folder and as its package folder.
    // Remove must come after it in the same probe run, as it works from the components that step
    // reported.
    const e2e::Outcome outcome =
        inHost(fullBaseline("zkbxm", "zk/swpackages", "fwpkg07.scexe") + "echo @@tool; $P register required " + zk
               + " /tmp/staging verify /tmp/staging remaining " + zk + " /tmp/staging download " + zk
               + " /tmp/staging 0 0; echo @@whole; ls -A /tmp/staging | " + kPackageEntries
               + "; echo @@stage; $P stage /tmp/staging /tmp/staging remove /tmp/staging; "
                 "echo @@staged; ls -A /tmp/staging | "
               + kPackageEntries);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    auto parts = e2e::sections(outcome.output);

    EXPECT_EQ(step(parts["tool"], "required")["result"].asInt(), 0);
    EXPECT_EQ(step(parts["tool"], "verify")["result"].asInt(), 0) << "the plain hash with the PKCS#1 key";
    EXPECT_EQ(step(parts["tool"], "download")["result"].asInt(), 33);
    EXPECT_EQ(e2e::lines(parts["whole"]),
              (Names{"bp000001.xml", "fwpkg07.scexe", "plain-tool-2.0.rpm", "sd-agent-1.0.rpm", "sd-agent-1.0_conf",
                     "unknown-1.0.rpm", "unknown-1.0_conf"}))
        << "every rpm but the old program package, the listed firmware only";
    // swpack02.exe is not reported here, unlike in the first test, because the whole copy had left
    // it out and the tool reads the staging folder. fwpkg07.scexe was copied but is already in
    // effect on the host.
    EXPECT_EQ(filenames(step(parts["stage"], "stage")["components"]),
              (Names{"sd-agent-1.0.rpm", "plain-tool-2.0.rpm", "unknown-1.0.rpm"}));
    EXPECT_FALSE(step(parts["stage"], "remove")["failed"].asBool());
    // The whole copy less fwpkg07.scexe, the one package there that the stage run did not report.
    // The bundle file and the configuration folders have to survive the removal.
    EXPECT_EQ(e2e::lines(parts["staged"]), (Names{"bp000001.xml", "plain-tool-2.0.rpm", "sd-agent-1.0.rpm",
                                                  "sd-agent-1.0_conf", "unknown-1.0.rpm", "unknown-1.0_conf"}));
}

// The file name in the tool's report comes from the baseline's bundle and may hold a path. The
// copy has to refuse such a name instead of joining it to the staging folder.
TEST(StageMustShow, AReportNamingAFileOutsideTheStagingFolderFailsTheCopyAndWritesNothingThere)
{
    // The edited name resolves to /tmp/qlb/x.rpm on the source side, and that file is created so
    // that the copy cannot fail merely for want of a source. On the target side
    // /tmp/staging/../x.rpm is /tmp/x.rpm, hence the listing of /tmp.
    const e2e::Outcome outcome =
        inHost("$MB /tmp/qlb --full --under packages "
               "--package '{\"file\":\"a.rpm\",\"name\":\"A\",\"type\":\"Driver\",\"version\":\"1.0\"}'; "
               // The tool names what the baseline's bundle lists: a file beside the package folder.
               "sed -i 's|file=\"a.rpm\"|file=\"../x.rpm\"|' "
               + kQlb
               + "/bp000001.xml; echo outside > /tmp/qlb/x.rpm; "
                 "mkdir /tmp/staging; $P register required "
               + kQlb
               + " /tmp/staging; "
                 "echo @@stage; $P stage /tmp/staging "
               + kQlb + " applicable /tmp/staging " + kQlb
               + "; echo @@outside; ls /tmp; echo @@staged; ls -A /tmp/staging | " + kPackageEntries);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    auto parts = e2e::sections(outcome.output);
    // Shows that the edited name did get through the tool into the component list; without this
    // the failure below could have another cause.
    EXPECT_EQ(filenames(step(parts["stage"], "stage")["components"]), (Names{"../x.rpm"}));
    EXPECT_EQ(step(parts["stage"], "applicable")["result"].asInt(), 41);
    EXPECT_NE(parts["stage"].find("Staging failed ../x.rpm : A"), std::string::npos) << parts["stage"];
    for (const std::string& entry : e2e::lines(parts["outside"]))
        EXPECT_NE(entry, "x.rpm");
    EXPECT_EQ(e2e::lines(parts["staged"]), (Names{"bp000001.xml"}));
}

// Compares the copied tool entry by entry, with modes, for both editions, and shows that a missing
// signature does not stop the copy but is left to verify.
TEST(StageInHost, TheToolLayoutFollowsTheEditionWithExecuteBitsAndSignaturesOnTop)
{
    // The find output is sorted by its second field, the path, so that a changed mode shows up in
    // its place instead of moving the line. The folder itself is left out of the listing.
    const e2e::Outcome outcome =
        inHost("$MB /tmp/b --full; $MB /tmp/z --full --edition zkbxm; $MB /tmp/n --full --no-signature; "
               "for t in b z n; do $P required /tmp/$t /tmp/s$t remaining /tmp/$t /tmp/s$t; done; "
               "echo @@b; (cd /tmp/sb && find . ! -name . -printf '%M %p\\n' | sort -k2); "
               "echo @@z; (cd /tmp/sz && find . ! -name . -printf '%M %p\\n' | sort -k2); "
               "echo @@n; ls /tmp/sn; echo @@probe; $P verify /tmp/sn");
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    auto parts = e2e::sections(outcome.output);
    // The loop over b, z and n prints before the first @@ marker, so its lines are picked from the
    // whole output by their labels and not from a named section.
    for (const Json::Value& line : jsonLines(outcome.output)) {
        if (line["label"] == "required" || line["label"] == "remaining") {
            EXPECT_EQ(line["result"].asInt(), 0) << line;
        }
    }
    // Three kinds of file modes are expected: 755 for programs and scripts, 744 for the other tool
    // files, which get the execute bit for the owner alone, and 644 for the .hash and .compsig
    // files. A step that set the bit on the whole folder after the signatures were copied would
    // turn the last kind into 744.
    EXPECT_EQ(e2e::lines(parts["b"]), (Names{"-rwxr--r-- ./bxm810_b1.txt",
                                             "-rw-r--r-- ./bxm_aggr_linux64.compsig",
                                             "-rw-r--r-- ./bxm_aggr_linux64.hash",
                                             "-rw-r--r-- ./bxm_linux64.compsig",
                                             "-rw-r--r-- ./bxm_linux64.hash",
                                             "-rwxr-xr-x ./gatherlogs.sh",
                                             "-rwxr--r-- ./masterdependency.xml",
                                             "-rwxr--r-- ./platformdependency.xml",
                                             "-rwxr--r-- ./tavi_cn.qm",
                                             "-rwxr--r-- ./tavi_en.qm",
                                             "-rwxr--r-- ./tavi_ja.qm",
                                             "drwxr-xr-x ./x64",
                                             "-rwxr-xr-x ./x64/bxm_bin_x64",
                                             "-rwxr-xr-x ./x64/bxm_drop_table_x64",
                                             "-rwxr-xr-x ./x64/bxm_migration_x64",
                                             "-rwxr-xr-x ./x64/bxm_service_x64",
                                             "drwxr-xr-x ./x64/dlexdriver",
                                             "-rwxr--r-- ./x64/dlexdriver/dlexdrv.o",
                                             "drwxr-xr-x ./x64/dlexdriver/lib",
                                             "-rwxr--r-- ./x64/dlexdriver/lib/dlexhelper.so",
                                             "-rwxr--r-- ./x64/libzkoncfg64.so",
                                             "drwxr-xr-x ./x64/rest",
                                             "-rwxr--r-- ./x64/rest/redfish.conf",
                                             "-rwxr--r-- ./x64/rest/vskrest",
                                             "-rwxr--r-- ./x64/rest/vskrest.conf",
                                             "-rwxr--r-- ./x64/rest/vskrest_dlex.so",
                                             "-rwxr-xr-x ./x64/zkoncfg"}))
        << "the marker is matched by the tool names, the signature files come without the execute bit";
    EXPECT_EQ(e2e::lines(parts["z"]),
              (Names{"-rw-r--r-- ./bxm_linux64.compsig", "-rw-r--r-- ./bxm_linux64.hash", "-rwxr-xr-x ./gatherlogs.sh",
                     "-rwxr--r-- ./masterdependency.xml", "-rwxr--r-- ./platformdependency.xml",
                     "-rwxr--r-- ./tavi_cn.qm", "-rwxr--r-- ./tavi_en.qm", "-rwxr--r-- ./tavi_ja.qm",
                     "drwxr-xr-x ./x64", "-rwxr--r-- ./x64/libzkoncfg64.so", "-rwxr-xr-x ./x64/zkbxm_bin_x64",
                     "-rwxr-xr-x ./x64/zkbxm_drop_table_x64", "-rwxr-xr-x ./x64/zkbxm_migration_x64",
                     "-rwxr-xr-x ./x64/zkbxm_service_x64", "-rwxr-xr-x ./x64/zkoncfg", "-rwxr--r-- ./zkbxm740_b1.txt"}))
        << "no REST tool and no driver for the maker-branded edition";
    EXPECT_EQ(parts["n"].find(".hash"), std::string::npos) << parts["n"];
    EXPECT_EQ(step(parts["probe"], "verify")["result"].asInt(), 1) << "unsigned: the verification's to refuse";
}

// Pads the folder's tool files so that the space they need (twice their size
// and 1,000,000,000 bytes) is a whole number of df blocks, and prints it.
const std::string kToolBlocks =
    "python3 -c \"import fnmatch,os,sys\n"
    "top=sys.argv[1]; names=sys.argv[2].split(',')\n"
    "def total():\n"
    "  return sum(os.path.getsize(os.path.join(d,f)) for d,_,fs in os.walk(top) for f in fs\n"
    "             if any(fnmatch.fnmatch(f.lower(), n.lower()) for n in names))\n"
    "open(os.path.join(top,'tavi_cn.qm'),'ab').write(b'x'*((256-total())%512))\n"
    "print((2*total()+10**9)//1024)\" ";
// The files that count towards the tool's space, matched by base name in any subfolder and without
// regard to case. The signature files and the contents of x64/rest and x64/dlexdriver are not
// counted. The list has to agree with what the probe adds up, or the exact case below no longer
// sits on the limit.
const std::string kDebrandedSpaceList = "gatherlogs.sh,zkoncfg,bxm_bin_x64,libzkoncfg64.so,bxm_drop_table_x64,"
                                        "bxm_migration_x64,bxm_service_x64,*bxm*_b*.txt,tavi_cn.qm,tavi_en.qm,"
                                        "tavi_ja.qm,masterdependency.xml,platformdependency.xml";

// Both checks ask for twice the size of the files, the tool's with 1,000,000,000 bytes on top. A
// df that answers without a number means no room, while a df that fails skips the check and lets
// the step go on.
TEST(StageInHost, FreeSpaceIsEnoughAtExactlyTwiceTheSizeAndAnUnknownFigureSkipsTheTest)
{
    // The padding makes the limit exact in blocks of 1024 bytes. A total of 1000 bytes gets
    // (256-1000)%512 = 280 more and becomes 1280; twice that plus 1,000,000,000 is 1,000,002,560,
    // exactly 976,565 blocks. For the packages, 100 and 412 bytes make 512, twice that is the
    // single block df reports, and one byte more needs 1026.
    const e2e::Outcome outcome = inHost(
        "$MB /tmp/b --full; mkdir -p $S/df $S/fail /tmp/c /tmp/t; "
        "head -c 100 /dev/zero > /tmp/c/a.rpm; head -c 412 /dev/zero > /tmp/c/b.rpm; echo '<b/>' > /tmp/c/bp1.xml; "
        "N=$("
        + kToolBlocks + "/tmp/b " + kDebrandedSpaceList
        + "); echo $N > $S/df/avail; "
          "echo @@exact; $P freetool /tmp/b /tmp/t; printf y >> /tmp/b/tavi_en.qm; echo @@more; $P freetool /tmp/b /tmp/t; "
          "echo 1 > $S/df/avail; echo @@comp; $P freecomp /tmp/c /tmp/t a.rpm,b.rpm,missing.rpm; "
          "printf y >> /tmp/c/b.rpm; $P freecomp /tmp/c /tmp/t a.rpm,b.rpm components a.rpm,b.rpm applicable /tmp/t /tmp/c; "
          "ls -A /tmp/t; echo - > $S/df/avail; echo @@nonumber; $P freetool /tmp/b /tmp/t freecomp /tmp/c /tmp/t a.rpm; "
          "rm $S/df/avail; touch $S/fail/df; echo @@unknown; $P freetool /tmp/b /tmp/t freecomp /tmp/c /tmp/t a.rpm");
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    auto parts = e2e::sections(outcome.output);
    EXPECT_TRUE(step(parts["exact"], "freetool")["fits"].asBool()) << outcome.output;
    EXPECT_FALSE(step(parts["more"], "freetool")["fits"].asBool()) << "one byte more needs two more";
    const std::vector<Json::Value> comp = steps(parts["comp"], "freecomp");
    // Fatal, because the two entries are indexed next.
    ASSERT_EQ(comp.size(), 2u) << parts["comp"];
    EXPECT_TRUE(comp[0]["fits"].asBool()) << "1024 bytes for twice 512, a missing file counts 0";
    EXPECT_FALSE(comp[1]["fits"].asBool());
    EXPECT_EQ(step(parts["comp"], "applicable")["result"].asInt(), 1) << "no room: nothing copied";
    // The newline in the search text picks out a line of the ls output. The probe's JSON lines may
    // hold the name too, but they end in a brace.
    EXPECT_EQ(parts["comp"].find("a.rpm\n"), std::string::npos) << parts["comp"];
    EXPECT_FALSE(step(parts["nonumber"], "freetool")["fits"].asBool());
    EXPECT_FALSE(step(parts["nonumber"], "freecomp")["fits"].asBool());
    EXPECT_TRUE(step(parts["unknown"], "freetool")["fits"].asBool());
    EXPECT_TRUE(step(parts["unknown"], "freecomp")["fits"].asBool());
}

// Staging is admitted when the mode in the Settings agrees with how the probe was started, the
// request state permits it and no tool process runs. Each refusal must also give its own message.
TEST(StageInHost, AdmissionFollowsEnvironmentModeRequestStateAndARunningTool)
{
    struct Row
    {
        // Either empty or the probe's --offline option; it goes into the script unquoted, so an
        // empty one adds no argument.
        const char* offline;
        // Written to OperationMode as it stands. The row with "offline" in small letters shows
        // that case does not matter here, as does "staged" for the state.
        const char* mode;
        const char* state;
        // Runs a process under the tool's name during the check. The last row differs from the
        // allowed Scheduled one in this alone, so its refusal can come from nothing else.
        bool service;
        bool allowed;
        // Empty where staging is allowed; then no message is looked for.
        const char* message;
    } rows[] = {
        {"", "OFFLINE", "Pending", false, false,
         "Mode is recognised as Offline, but the Environment is Online. Command will not proceed"},
        {"--offline", "Online", "Pending", false, false,
         "Mode is recognised as Online but Environment is Offline. Command will not proceed"},
        {"--offline", "offline", "Pending", false, true, ""},
        {"", "Online", "staged", false, true, ""},
        {"", "Online", "Scheduled", false, true, ""},
        {"", "Online", "Installing", false, false, "Current deploy status is Installing. Staging not allowed"},
        {"", "Online", "Scheduled", true, false, "An instance of BXM is already running. Staging not allowed"},
    };
    // A copy of sleep under the tool's file name gives a harmless process that looks like a
    // running tool by its name.
    std::string script = "$P register; cp /bin/sleep /tmp/bxm_service_x64; ";
    int n = 0;
    for (const Row& r : rows) {
        // The process is started before the probe and killed after it, within its own row. The &
        // already ends that command, so no semicolon follows it.
        script += "echo @@row" + std::to_string(++n) + "; "
                  + patch(kSettings,
                          std::string("{\"OperationMode\":\"") + r.mode + "\",\"RequestStatus\":\"" + r.state + "\"}")
                  + (r.service ? "/tmp/bxm_service_x64 60 & " : "") + "$P " + r.offline + " allowed; "
                  + (r.service ? "kill $!; " : "");
    }
    // The last row ends with kill; the closing marker ends its section and makes echo the script's
    // last command, so the status does not depend on kill.
    const e2e::Outcome outcome = inHost(script + "echo @@end");
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    auto parts = e2e::sections(outcome.output);
    // The count restarts so that the sections are looked up under the same numbers, from row1 on,
    // that the script gave them.
    n = 0;
    for (const Row& r : rows) {
        const std::string& section = parts["row" + std::to_string(++n)];
        SCOPED_TRACE(std::string(r.mode) + " " + r.state);
        EXPECT_EQ(step(section, "allowed")["allowed"].asBool(), r.allowed) << section;
        if (*r.message) {
            // Wrapping the section in an outcome of its own limits the search to this row; the
            // whole output would also hold the messages of the others.
            EXPECT_TRUE(e2e::has({0, section}, r.message)) << section;
        }
    }
}

// With schedule 4 an outcome is written as Scheduled unless it is exactly "Activated"; "activated"
// in small letters does not match and becomes Scheduled. With schedule 1 the state is written as
// given. Code 41 adds FileCopyError, which gives way to RetryStageAtScheduleTime when the failure
// is turned into Scheduled.
TEST(StageInHost, AnOutcomeIsWrittenScheduledWhileAScheduleWaitsWithItsRetryAndDependencyMarks)
{
    struct Row
    {
        int schedule;
        const char* state;
        int code;
        // An optional last word of the status step. It puts FailedDependencyComponent before the
        // other mark, but leaves no trace when the outcome becomes a retry.
        const char* failed;
        const char* written;
        std::vector<std::string> additional;
    } rows[] = {
        {1, "StageFailed", 41, "", "StageFailed", {"FileCopyError"}},
        {4, "StageFailed", 41, "", "Scheduled", {"RetryStageAtScheduleTime"}},
        {4, "Activated", 33, "", "Activated", {}},
        {4, "activated", 33, "", "Scheduled", {}},
        {1, "StageFailed", 41, "failed", "StageFailed", {"FailedDependencyComponent", "FileCopyError"}},
        {4, "StageFailed", 41, "failed", "Scheduled", {"RetryStageAtScheduleTime"}},
    };
    std::string script = "$P register; ";
    int n = 0;
    for (const Row& r : rows) {
        // Each row starts from Staging with an empty list of marks, so that what the row before
        // wrote cannot satisfy this one.
        script += patch(kSettings, R"({"RequestStatus":"Staging","AdditionalMessageIDs":[],)"
                                   R"("Schedule":{"ScheduleOptions":"StageImmediatelyAndRetryAtDeployTime"}})")
                  + "echo @@row" + std::to_string(++n) + "; $P schedule " + std::to_string(r.schedule) + " status "
                  + r.state + " " + std::to_string(r.code) + " " + (r.code == 33 ? "1" : "0") + " " + r.failed + "; "
                  + show(kSettings);
    }
    const e2e::Outcome outcome = inHost(script);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    auto parts = e2e::sections(outcome.output);
    n = 0;
    for (const Row& r : rows) {
        const std::string& section = parts["row" + std::to_string(++n)];
        SCOPED_TRACE(std::to_string(r.schedule) + " " + r.state + " " + r.failed);
        // The step hands back the code it was given, even where the state written differs from the
        // one asked for.
        EXPECT_EQ(step(section, "status")["result"].asInt(), r.code) << section;
        EXPECT_TRUE(e2e::has({0, section}, "done")) << "printed once written";
        const Json::Value settings = documentIn(section);
        EXPECT_EQ(settings["RequestStatus"].asString(), r.written);
        std::vector<std::string> additional;
        for (const Json::Value& id : settings["AdditionalMessageIDs"]) {
            // Entries with an empty MessageID are skipped, so an expected empty list also fits one
            // that holds blank entries. The order of the remaining marks is compared.
            if (!id["MessageID"].asString().empty())
                additional.push_back(id["MessageID"].asString());
        }
        EXPECT_EQ(additional, r.additional);
    }
}

// The two digits after the folders choose the selection: 1 1 takes the InstallSet of the Settings,
// 0 1 the rpms, and 0 0 the rpms with the listed firmware. A baseline holding nothing but old
// program packages ends the request as Activated without creating the staging folder.
TEST(StageInHost, TheThreeSelectionsOfTheDownloadAndABaselineOfOnlyOldProgramPackages)
{
    // Each file holds its own name as content. The scexe files differ in name alone, which is
    // enough to show that fwpkg03.scexe is chosen by its name and c.scexe and other.scexe are not.
    const std::string files = "for f in a.rpm a-1.compsig b.rpm c.scexe fwpkg03.scexe other.scexe bp1.xml; do "
                              "echo $f > /tmp/d/$f; done; mkdir /tmp/d/b_conf; echo c > /tmp/d/b_conf/c.cfg; ";
    // The state and IsSelfUpdate are set to Staging and true before the old packages are tried, so
    // that the change of both can be seen. The closing true is needed because the ls before it
    // fails on the folder that must not exist.
    const e2e::Outcome outcome = inHost(
        "mkdir -p /tmp/d /tmp/old; " + files + "$P register; "
        + patch(kSettings, R"({"InstallSet":[{"InstallComponent":"a.rpm"},{"InstallComponent":"A.RPM"},)"
                           R"({"InstallComponent":"../x.rpm"},{"InstallComponent":"c.scexe"}]})")
        + "echo @@direct; $P download /tmp/d /tmp/s1 1 1; ls -A /tmp/s1; "
          "echo @@unbranded; $P download /tmp/d /tmp/s2 0 1; ls -A /tmp/s2; "
          "echo @@branded; $P download /tmp/d /tmp/s3 0 0; ls -A /tmp/s3; "
          "for f in krt-2.2.1.linux.x86_64.rpm zkkrt-1.5.linux.x86_64.rpm bp1.xml; do echo $f > /tmp/old/$f; done; "
        + patch(kRoot, R"({"IsSelfUpdate":true})") + patch(kSettings, R"({"RequestStatus":"Staging"})")
        + "echo @@old; $P download /tmp/old /tmp/s4 0 0; " + show(kSettings) + "echo @@root; " + show(kRoot)
        + "echo @@s4; ls -A /tmp/s4 2>&1; true");
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    auto parts = e2e::sections(outcome.output);

    const Json::Value direct = step(parts["direct"], "download");
    EXPECT_EQ(direct["result"].asInt(), 33);
    // Of the four entries, A.RPM repeats a.rpm in another case and ../x.rpm holds a path, which
    // leaves two. The entries carry no display name, so the name stays empty.
    EXPECT_EQ(filenames(direct["components"]), (Names{"a.rpm", "c.scexe"})) << "one of a name, only plain names";
    EXPECT_EQ(direct["components"][0]["name"].asString(), "");
    // The ls output shares its section with the probe's JSON lines. Those start with a brace, and
    // rfind with position 0 tests just the start of the line.
    auto listed = [](const std::string& section) {
        Names names;
        for (const std::string& line : e2e::lines(section)) {
            if (line.rfind("{", 0) != 0)
                names.push_back(line);
        }
        return names;
    };
    // The signature file and the configuration folder of b.rpm come along although the InstallSet
    // does not name them. The two selections below take b_conf too, but no signature file.
    EXPECT_EQ(listed(parts["direct"]), (Names{"a-1.compsig", "a.rpm", "b_conf", "bp1.xml", "c.scexe"}));
    EXPECT_EQ(listed(parts["unbranded"]), (Names{"a.rpm", "b.rpm", "b_conf", "bp1.xml"}));
    EXPECT_EQ(listed(parts["branded"]), (Names{"a.rpm", "b.rpm", "b_conf", "bp1.xml", "fwpkg03.scexe"}));

    const Json::Value old = step(parts["old"], "download");
    EXPECT_EQ(old["result"].asInt(), 33);
    EXPECT_TRUE(old["nothing"].asBool());
    // The request counts as finished although nothing was copied, matching the result 33 with the
    // nothing mark.
    EXPECT_EQ(documentIn(parts["old"])["RequestStatus"].asString(), "Activated");
    EXPECT_FALSE(documentIn(parts["root"])["IsSelfUpdate"].asBool()) << "an old package is no self-update";
    // The error text of ls was sent to the section by 2>&1; finding it shows that the folder was
    // not even created.
    EXPECT_NE(parts["s4"].find("No such file"), std::string::npos) << "nothing staged";
}

} // namespace
