// The settings imports as the installed krt runs them in the stand-in host:
// a round trip through an exported file over a fresh registration, the
// self-update backup that the provider migration writes and imports, and the
// import from the baseline's own settings file on vsksim's virtual media,
// with the baselines made by make-baseline. The waits after an eject and
// between inserts pass on the moved clock at the host's pace: the host
// notices a virtual medium in real time.
#include "devhost_run.h"
#include "json_text.h"
#include "seedsuite.h"
#include "logtext.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string kSource = KRT_SOURCE_DIR;
const std::string kRoot = "/redfish/v1/systems/1/zkkrt/";
const std::string kSettings = "/redfish/v1/systems/1/zkkrt/settings/";
const std::string kInventory = "/redfish/v1/systems/1/zkkrt/systeminventory/";
// The trailing slash counts: the busy and eject checks compare whole "METHOD path" lines as
// writes() prints them, so this must match the path krt sends character for character.
const std::string kDvd = "/redfish/v1/Managers/1/VirtualMedia/2/";
// Both go into the UriBaseline of the selfupdate seed. The self-update script greps for them as
// literals inside its raw string, so a change here has to be repeated there, or the search for
// leaked secrets looks for the wrong words.
const std::string kUser = "bluser";
const std::string kPassword = "Bl4ckS3cret";
// Tested for absence from the log alone. If it differed from the value in the settings fixture,
// that check would pass without testing anything.
const std::string kQlbSecret = "Qlb-Secret-1";
// Matched in two ways: as a whole console line after -importconfig, and as text within a log
// record after -importconfigfromqlb, which prints nothing of its own on success.
const std::string kImported = "Configuration settings imported successfully and will take effect during stage/deploy "
                              "operation";

// L: the log of the last krt run; P/S: a page or the settings page; D: the
// virtual DVD; each run's log is set aside first.
const std::string kPrelude = R"SH(cd /tmp
L() { cat /var/tmp/krt/krt_*.log; }
fresh() { rm -f /var/tmp/krt/krt_*.log; }
page() { vsksimctl "{\"cmd\":\"resource\",\"path\":\"$1\"}"; }
writes() { vsksimctl '{"cmd":"requests"}' | python3 -c '
import json, sys
for r in json.load(sys.stdin)["requests"]:
    if r["method"] != "GET":
        print(r["method"], r["path"])'; }
)SH";

// Members behind the settings file's entries 12 to 25, by page.
const std::vector<std::string> kUserRootMembers = {"StagingDirectory", "PollingIntervalInMinutes", "Mode"};
// Each member is compared as a whole JSON value, so RebootOptions covers its nested Action,
// DelaySeconds and RebootMessage too.
const std::vector<std::string> kUserSettingsMembers = {
    "InstallationOptions", "RebootOptions",          "SaveLogs",
    "TpmByPassFlag",       "IgnoreWarnings",         "OptionalComponents",
    "StageRetryCount",     "EnableVskQueuedUpdates", "RebootAllowed"};

// Gives the resource that vsksimctl wraps in "document", parsed anew on each call. A section that
// was not printed gives a null value, and two nulls compare equal, so a before/after comparison
// needs at least one check against a literal value beside it.
Json::Value document(const std::map<std::string, std::string>& sections, const std::string& name)
{
    const auto it = sections.find(name);
    return it == sections.end() ? Json::Value() : e2e::parseJson(it->second)["document"];
}

// True when at least one record holds TEXT; a null TYPE passes an empty string instead of a record
// type. A missing section gives false, so a check that something is not logged should stand beside
// one that finds a record in the same section.
bool logHolds(const std::map<std::string, std::string>& sections, const std::string& name, const std::string& text,
              const char* type = nullptr)
{
    const auto it = sections.find(name);
    return it != sections.end()
           && recordsHolding(QString::fromStdString(it->second), QString::fromStdString(text),
                             type ? QString::fromLatin1(type) : QString())
                  > 0;
}

// "(none)" tells a section that was never printed from one printed with nothing under it. The
// refused imports rely on this: their writes section must equal "", which proves that the script
// reached it.
std::string sectionOf(const std::map<std::string, std::string>& sections, const std::string& name)
{
    const auto it = sections.find(name);
    return it == sections.end() ? "(none)" : it->second;
}

// The class passes itself to the base template, so this suite has its own instantiation of it.
// Seeds and images are built once and shared; a test picks its seed, and if need be a host
// scenario, by file name through inHost.
class SettingsImport : public e2e::SeedSuite<SettingsImport>
{
protected:
    // The order matters: the folder comes first because everything else is written below it, and
    // the older schemas must exist before the self-update seed names them.
    static void SetUpTestSuite()
    {
        makeFolder("krt-import-e2e");
        // No options: the round trip sets its own values with krt -set and compares against those.
        makeSeed({}, "ondemand.json");
        // Registered by another version during a self-update.
        const e2e::Outcome copied = e2e::makeOlderSchemas(s_folder);
        // A failed assertion returns from this function at once, so the later seeds and the
        // baselines are not built on top of missing schemas.
        ASSERT_EQ(copied.status, 0) << copied.output;
        // The older schemas are what makes the next krt run migrate the provider. The address
        // carries a user and password to show the masking, and the reboot message a line break: in
        // the raw string \n stays two characters, which the JSON parser then turns into a newline.
        makeSeed(
            {"--schemas",
             s_folder + "/old-schemas",
             "--set",
             "root.IsSelfUpdate=true",
             "--set",
             "root.KRTCompName=krt-2.3.7.zip",
             "--set",
             "root.SelfUpdateStatus=InProgress",
             "--set",
             "root.OperationRequestor=Vsk Hublane",
             "--set",
             "root.Verify=autoVerify",
             "--set",
             "root.PollingIntervalInMinutes=45",
             "--set",
             "settings.RequestStatus=Installing",
             "--set",
             "settings.UriBaselineVersion=2026.01.0",
             "--set",
             "settings.InstallOrStageOccurredViaMode=StagedInOnDemandMode",
             "--set",
             "settings.DirectDeploy=true",
             "--set",
             "settings.SaveLogs=true",
             "--set",
             "settings.UriBaseline=https://" + kUser + ":" + kPassword + "@depot.example/b.iso",
             "--set",
             R"(settings.RebootOptions={"Action":"Always","DelaySeconds":90,"RebootMessage":"Line one\nLine two"})"},
            "selfupdate.json");
        // Both the flag and the Installing status are needed for an import from the baseline: the
        // layouts test shows that Installing without the flag, and the flag with Staged, are each
        // refused.
        makeSeed({"--set", "root.IsSelfUpdate=true", "--set", "settings.RequestStatus=Installing", "--set",
                  "settings.UriBaseline=http://media.example/isos/good.iso"},
                 "qlb.json");
        makeBaselines();
    }
    // The tool's package with its settings folder holding SETTINGS (a
    // fixture), or none.
    static std::string krtPackage(const std::string& build, const std::string& settings)
    {
        // The object is left open here so that conf_files can be added before the closing brace.
        // BUILD becomes part of the folder name: "7" leads to zkkrt-1.0.1-7.linux.x86_64_conf,
        // which keeps two packages in one image apart.
        std::string package = R"({"file": "zkkrt-1.0.1-)" + build
                              + R"(.linux.x86_64.rpm", "name": "krt", "type": "Software", "version": "1.0.1")";
        // With "qlb_good.dat" this adds "conf_files": {"krt_cfg.dat":
        // "tests/fixtures/settings/qlb_good.dat"}. An empty name leaves the key out, which gives
        // the image without a settings folder.
        if (!settings.empty())
            package += R"(, "conf_files": {"krt_cfg.dat": "tests/fixtures/settings/)" + settings + "\"}";
        return package + "}";
    }

    // UNDER is the folder inside the image that takes the packages. NAME becomes the image folder,
    // and krt later sees it as the volume name, as in /vmfs/volumes/faulty/packages. The assertion
    // ends just this call; makeBaselines still goes on to the next image.
    static void makeBaseline(const std::string& name, const std::string& under,
                             const std::vector<std::string>& packages)
    {
        std::vector<std::string> argv{kSource + "/devhost/bxm/make-baseline", s_folder + "/images/" + name, "--under",
                                      under};
        // One --package flag for each entry, so the image "two" gets both packages side by side in
        // the same folder.
        for (const std::string& package : packages) {
            argv.push_back("--package");
            argv.push_back(package);
        }
        const e2e::Outcome made = e2e::run(argv);
        ASSERT_EQ(made.status, 0) << made.output;
    }

    static void makeBaselines()
    {
        makeBaseline("good", "packages", {krtPackage("7", "qlb_good.dat")});
        // The second place where krt finds its settings. The polling interval of 22 differs from
        // the 45 in qlb_good.dat, so the value read back tells which fixture was applied.
        makeBaseline("swpackages", "zk/swpackages", {krtPackage("7", "qlb_polling22.dat")});
        // Two candidate folders with different intervals, 45 and 22: the resulting setting shows
        // which of them krt took.
        makeBaseline("two", "packages", {krtPackage("7", "qlb_good.dat"), krtPackage("8", "qlb_polling22.dat")});
        makeBaseline("none", "packages", {krtPackage("7", "")});
        makeBaseline("faulty", "packages", {krtPackage("7", "qlb_faulty.dat")});
        makeBaseline("refused", "packages", {krtPackage("7", "qlb_refused.dat")});
        // The two scenarios offer the same images and differ just in the mode of the virtual DVD.
        for (const std::string& dvd : {std::string("drive"), std::string("auto")}) {
            std::ofstream scenario(s_folder + "/" + dvd + ".host");
            scenario << "vib=vsk\nuptime=7200\nvmedia.dvd=" << dvd << "\n";
            // These names tie three places together: the folder built by makeBaseline, the key
            // image.NAME.iso, and the NAME.iso at the end of the seed's or script's UriBaseline. A
            // new image has to be added here as well as above.
            for (const char* image : {"good", "swpackages", "two", "none", "faulty", "refused"})
                scenario << "image." << image << ".iso=" << s_folder << "/images/" << image << "\n";
        }
    }

    static e2e::Outcome inHost(const std::string& seed, const std::string& script, const std::string& host = "")
    {
        std::vector<std::string> env;
        if (!host.empty())
            env.push_back("KRT_HOST_SCENARIO=" + s_folder + "/" + host);
        return enterOn(seed, e2e::kHostPaceClockScale, kPrelude + script, env);
    }
};

} // namespace

// Deleting the provider and its pages makes the next krt run, here a plain -version, register
// afresh. The settings page is taken once more at that point, to prove that the values seen after
// the import come from the file and not from leftovers.
TEST_F(SettingsImport, MustShowARoundTripOverAFreshRegistrationRestoresEveryExportedSetting)
{
    const e2e::Outcome run = inHost("ondemand.json", R"SH(
krt -set pollingintervalinminutes=30 savelogs=true tpmbypassflag=true ignorewarnings=true >/dev/null
krt -set rebootdelay=120 action=always rebootmessage=Going-down force=rewrite,firmware optionalcomponents=nmx,wbem \
  >/dev/null
krt -set stageretrycount=4 rebootallowed=no stagingdirectory=/tmp/krt/stage2 >/dev/null
krt -exportconfig /tmp/out/saved.dat >/dev/null
echo @@before root; page /redfish/v1/systems/1/zkkrt/
echo @@before settings; page /redfish/v1/systems/1/zkkrt/settings/
for p in /redfish/v1/Providers/1/ /redfish/v1/systems/1/zkkrt/settings/ /redfish/v1/systems/1/zkkrt/tasksettings/ \
         /redfish/v1/systems/1/zkkrt/; do
  vsksimctl --quiet "{\"cmd\":\"resource\",\"path\":\"$p\",\"delete\":true}"
done
krt -version >/dev/null
echo @@fresh settings; page /redfish/v1/systems/1/zkkrt/settings/
echo @@import; krt -importconfig /tmp/out/saved.dat && echo "exit=0" || echo "exit=$?"
echo @@after root; page /redfish/v1/systems/1/zkkrt/
echo @@after settings; page /redfish/v1/systems/1/zkkrt/settings/
)SH");
    ASSERT_EQ(run.status, 0) << run.output;
    const auto sections = e2e::sections(run.output);
    // The set executor's own lines come between.
    const std::vector<std::string> console = e2e::lines(sectionOf(sections, "import"));
    // Three lines at least, so that the first, the last but one and the last are different lines;
    // with fewer than two, size() - 2 would wrap around.
    ASSERT_GE(console.size(), 3u) << run.output;
    EXPECT_EQ(console.front(), "Importing configuration settings");
    // The last line is the script's own echo of the exit code, so krt's final message is the one
    // before it.
    EXPECT_EQ(console.at(console.size() - 2), kImported);
    EXPECT_EQ(console.back(), "exit=0");
    const Json::Value before = document(sections, "before settings");
    // Proves that krt -set took effect. Otherwise the test could export defaults and find the same
    // defaults again.
    ASSERT_EQ(before["StageRetryCount"].asInt(), 4) << run.output;
    // The fresh page must not show 4 already, or the comparisons below would hold without any
    // import.
    EXPECT_NE(document(sections, "fresh settings")["StageRetryCount"], before["StageRetryCount"]) << "not reset";
    for (const std::string& member : kUserRootMembers)
        EXPECT_EQ(document(sections, "after root")[member], document(sections, "before root")[member]) << member;
    for (const std::string& member : kUserSettingsMembers)
        EXPECT_EQ(document(sections, "after settings")[member], before[member]) << member;
    // A literal value, so that the root comparisons above cannot rest on two missing pages that
    // both read as null.
    EXPECT_EQ(document(sections, "after root")["StagingDirectory"].asString(), "/tmp/krt/stage2");
}

// krt -status is merely the command that sets off the migration. The backup is created empty and
// hard-linked beforehand; this works because krt writes into the existing file. Were it to put a
// new file in its place, /tmp/kept.dat would stay empty.
TEST_F(SettingsImport, MustShowTheSelfUpdateBackupComesBackThroughTheProviderMigration)
{
    // The backup is deleted once imported: a second name of the same file keeps what was written.
    const e2e::Outcome run = inHost("selfupdate.json", R"SH(
mkdir -p /tmp/krt/stagingdirectory /var/tmp/krt; chmod 700 /tmp/krt/stagingdirectory
: > /var/tmp/krt/backup_cfg_selfupdate.dat; ln /var/tmp/krt/backup_cfg_selfupdate.dat /tmp/kept.dat
vsksimctl --quiet '{"cmd":"resource","path":"/redfish/v1/systems/1/zkkrt/systeminventory/","set":{"Devices":[{"Name":"nic","Version":"2.1"}],"HasFailedDependencies":false}}'
echo @@before root; page /redfish/v1/systems/1/zkkrt/
echo @@before settings; page /redfish/v1/systems/1/zkkrt/settings/
krt -status >/dev/null; echo "status=$?"
echo @@writes; writes
echo @@file; cat /tmp/kept.dat
echo @@backup; test -e /var/tmp/krt/backup_cfg_selfupdate.dat && echo kept || echo removed
echo @@after root; page /redfish/v1/systems/1/zkkrt/
echo @@after settings; page /redfish/v1/systems/1/zkkrt/settings/
echo @@after inventory; page /redfish/v1/systems/1/zkkrt/systeminventory/
echo @@log; L
echo @@secrets; grep -rl -e bluser -e Bl4ckS3cret /var/tmp/krt /tmp/kept.dat /tmp/krt/stagingdirectory || echo none
)SH");
    ASSERT_EQ(run.status, 0) << run.output;
    const auto sections = e2e::sections(run.output);
    const std::vector<std::string> writes = e2e::lines(sectionOf(sections, "writes"));
    // Needed before front(), which is undefined on an empty vector.
    ASSERT_FALSE(writes.empty()) << run.output;
    // The list leaves out GET requests, so this is the first change krt made: dropping the old
    // provider.
    EXPECT_EQ(writes.front(), "DELETE /redfish/v1/Providers/1/") << "no migration";
    const std::string file = sectionOf(sections, "file");
    // rfind with position 0 can match at the start alone, so this is a prefix test: the
    // self-update flag and component name must open the file.
    EXPECT_EQ(file.rfind("[<ISSELFUPDATE>]\ntrue\n[<KRTCOMPNAME>]\nkrt-2.3.7.zip\n", 0), 0u) << file;
    // The mask replaces the user, the password and the @ sign, so nothing but the host and path of
    // the seeded address remain.
    EXPECT_NE(file.find("[<BASELINEURI>]\nhttps://<********>depot.example/b.iso\n"), std::string::npos) << file;
    // grep -l prints the names of files that hold either word, so on a failure this section names
    // the leaking file. With no match grep fails and the script prints "none".
    EXPECT_EQ(sectionOf(sections, "secrets"), "none\n");
    // Once imported it would win every later migration.
    EXPECT_EQ(sectionOf(sections, "backup"), "removed\n");

    const Json::Value rootBefore = document(sections, "before root");
    const Json::Value root = document(sections, "after root");
    // Unlike an import from the baseline, the backup also restores internal state such as
    // KRTCompName and SelfUpdateStatus.
    for (const char* member : {"KRTCompName", "SelfUpdateStatus", "OperationRequestor", "ZKBXMPID", "Verify",
                               "StagingDirectory", "PollingIntervalInMinutes", "Mode"})
        EXPECT_EQ(root[member], rootBefore[member]) << member;
    // The migration clears the flag once the backup is imported.
    EXPECT_FALSE(root["IsSelfUpdate"].asBool());
    const Json::Value settingsBefore = document(sections, "before settings");
    const Json::Value settings = document(sections, "after settings");
    // UriBaseline and RebootOptions are left out because neither comes back unchanged; both are
    // checked by value below.
    for (const char* member : {"RequestStatus", "UriBaselineVersion", "InstallOrStageOccurredViaMode", "DirectDeploy",
                               "InstallationOptions", "SaveLogs", "TpmByPassFlag", "IgnoreWarnings",
                               "OptionalComponents", "StageRetryCount", "EnableVskQueuedUpdates", "RebootAllowed"})
        EXPECT_EQ(settings[member], settingsBefore[member]) << member;
    EXPECT_EQ(settings["RebootOptions"]["Action"].asString(), "Always");
    EXPECT_EQ(settings["RebootOptions"]["DelaySeconds"].asInt(), 90);
    // The seeded line break returns as a space, which is why this is compared with a literal and
    // not with the page before the run.
    EXPECT_EQ(settings["RebootOptions"]["RebootMessage"].asString(), "Line one Line two");
    // The file holds the address masked, so it cannot be restored; the import skips it and the
    // setting reads "None".
    EXPECT_EQ(settings["UriBaseline"].asString(), "None");
    EXPECT_TRUE(logHolds(sections, "log", "Skipping BASELINEURI: the file holds it masked", "INFO"));
    const Json::Value inventory = document(sections, "after inventory");
    // The script planted one device, nic at 2.1, before the run. Finding it again shows that the
    // inventory was carried across the migration, not just created empty.
    EXPECT_EQ(inventory["Devices"][0]["Version"].asString(), "2.1") << sectionOf(sections, "after inventory");
    EXPECT_TRUE(logHolds(sections, "log", "Successfully imported system inventory name space content", "INFO"));
}

TEST_F(SettingsImport, MustShowTheBaselinesUserSettingsAreAppliedAndTheMediumEjected)
{
    const e2e::Outcome run = inHost("qlb.json", R"SH(
echo @@run; krt -importconfigfromqlb && echo "exit=0" || echo "exit=$?"
echo @@root; page /redfish/v1/systems/1/zkkrt/
echo @@settings; page /redfish/v1/systems/1/zkkrt/settings/
echo @@dvd; page /redfish/v1/Managers/1/VirtualMedia/2/
echo @@log; L
)SH",
                                    "drive.host");
    ASSERT_EQ(run.status, 0) << run.output;
    const auto sections = e2e::sections(run.output);
    // Nothing but the script's echo: the success message of this command goes to the log, not to
    // the console.
    EXPECT_EQ(sectionOf(sections, "run"), "exit=0\n");
    const Json::Value root = document(sections, "root");
    const Json::Value settings = document(sections, "settings");
    EXPECT_EQ(root["PollingIntervalInMinutes"].asInt(), 45);
    EXPECT_TRUE(settings["SaveLogs"].asBool());
    EXPECT_EQ(settings["StageRetryCount"].asInt(), 6);
    EXPECT_TRUE(settings["RebootAllowed"].asBool());
    // This and the flag below must keep their seeded values although the file has entries for
    // both; the log has to name each entry it passed over.
    EXPECT_EQ(settings["RequestStatus"].asString(), "Installing");
    EXPECT_TRUE(root["IsSelfUpdate"].asBool());
    for (const char* key : {"REQUESTSTATUS", "VSKPASSWORD", "ISSELFUPDATE"})
        EXPECT_TRUE(logHolds(
            sections, "log",
            std::string("Not applying ") + key + " from the baseline's settings file: not a user setting", "INFO"))
            << key;
    // Also proves that the log was captured, which gives the absence of the secret on the next
    // line its meaning.
    EXPECT_TRUE(logHolds(sections, "log", kImported, "INFO"));
    EXPECT_FALSE(logHolds(sections, "log", kQlbSecret));
    const Json::Value dvd = document(sections, "dvd");
    EXPECT_TRUE(dvd["Image"].isNull()) << sectionOf(sections, "dvd");
    EXPECT_FALSE(dvd["Inserted"].asBool());
}

namespace {

// The first folder of the tool's settings in the directory's own order.
std::string firstSettingsFolder(const std::string& packages)
{
    // os.listdir does not sort, and the order can differ between file systems, so the folder krt
    // should take is looked up at run time. Without a match the [0] raises, python exits with an
    // error and the caller gets "(none)".
    const e2e::Outcome listed = e2e::run(
        {"python3", "-c",
         "import fnmatch, os, sys\n"
         "print([d for d in os.listdir(sys.argv[1]) if fnmatch.fnmatch(d.lower(), 'zkkrt-1.0.1-*.linux.x86_64_conf')][0])",
         packages});
    return listed.status == 0 ? e2e::lines(listed.output).front() : "(none)";
}

} // namespace

// Each run: its console and exit code, its log, the writes it sent, the DVD,
// the settings and root pages afterwards.
TEST_F(SettingsImport, FromTheBaselineEachLayoutFaultAndRefusalEndsAsItsRuleSays)
{
    // qlb clears the log and the request record first, so each run's sections hold its own traces
    // alone; its second argument, if given, switches the image. Settings do carry over: SaveLogs
    // is last reset before "none", so the faulty run can expect false just because neither "none"
    // nor "swpackages" turns it on. Keep that order.
    const e2e::Outcome run = inHost("qlb.json", R"SH(
qlb() {
  fresh; vsksimctl --quiet '{"cmd":"requests","clear":true}'
  [ -z "$2" ] || vsksimctl --quiet "{\"cmd\":\"resource\",\"path\":\"/redfish/v1/systems/1/zkkrt/settings/\",\"patch\":{\"UriBaseline\":\"http://media.example/isos/$2.iso\"}}"
  echo "@@$1"; krt -importconfigfromqlb && echo "exit=0" || echo "exit=$?"
  echo "@@$1 log"; L
  echo "@@$1 writes"; writes | grep -F VirtualMedia || true
  echo "@@$1 dvd"; page /redfish/v1/Managers/1/VirtualMedia/2/
  echo "@@$1 settings"; page /redfish/v1/systems/1/zkkrt/settings/
  echo "@@$1 root"; page /redfish/v1/systems/1/zkkrt/
}
state() {
  vsksimctl --quiet "{\"cmd\":\"resource\",\"path\":\"/redfish/v1/systems/1/zkkrt/\",\"patch\":{\"IsSelfUpdate\":$1}}"
  vsksimctl --quiet "{\"cmd\":\"resource\",\"path\":\"/redfish/v1/systems/1/zkkrt/settings/\",\"patch\":{\"RequestStatus\":\"$2\",\"SaveLogs\":false}}"
}
state false Idle; qlb idle good
state false Installing; qlb installing
state true Staged; qlb staged
state true Installing
qlb none none
qlb swpackages swpackages
qlb faulty faulty
qlb refused refused
qlb two two
vsksimctl --quiet '{"cmd":"fault","name":"redfish_status","status":400,"count":1,"method":"PATCH","path":"/redfish/v1/Managers/1/VirtualMedia/2/","body":"{\"error\":{\"message\":\"Maximum number of connections are already established\"}}"}'
qlb busy good
)SH",
                                    "auto.host");
    ASSERT_EQ(run.status, 0) << run.output;
    const auto sections = e2e::sections(run.output);
    const std::string dvdWrite = "PATCH " + kDvd;
    // Insert and eject are both a PATCH of the same device and look alike in the record, so the
    // count tells them apart: two writes mean inserted and ejected, one means inserted without an
    // eject.
    const std::vector<std::string> insertAndEject{dvdWrite, dvdWrite};

    // Refused: nothing mounted, nothing written.
    for (const char* state : {"idle", "installing", "staged"}) {
        // The three cases miss the precondition in different ways: no self-update while Idle, no
        // self-update while Installing, and a self-update that is already Staged.
        SCOPED_TRACE(state);
        const std::string name = state;
        const std::string shown = name == "idle" ? "Idle" : name == "installing" ? "Installing" : "Staged";
        EXPECT_EQ(sectionOf(sections, name),
                  "Current deploy status is " + shown + ". ImportConfig command is not allowed\nexit=1\n")
            << run.output;
        EXPECT_TRUE(logHolds(sections, name + " log",
                             "Current deploy status is " + shown + ". ImportConfig command is not allowed", "INFO"));
        EXPECT_EQ(sectionOf(sections, name + " writes"), "");
    }
    // No settings folder: logged with an empty path, 0, ejected.
    EXPECT_EQ(sectionOf(sections, "none"), "exit=0\n");
    EXPECT_TRUE(logHolds(sections, "none log", "Config file does not exist in QLB", "ERROR"))
        << sectionOf(sections, "none log");
    // The medium was mounted to look for the file, so it has to be released even though there was
    // nothing to import.
    EXPECT_EQ(e2e::lines(sectionOf(sections, "none writes")), insertAndEject);
    EXPECT_TRUE(document(sections, "none dvd")["Image"].isNull());

    EXPECT_EQ(sectionOf(sections, "swpackages"), "exit=0\n");
    EXPECT_EQ(document(sections, "swpackages root")["PollingIntervalInMinutes"].asInt(), 22);
    EXPECT_TRUE(logHolds(sections, "swpackages log", kImported, "INFO"));

    // A faulty file applies nothing and still gives 0.
    EXPECT_EQ(sectionOf(sections, "faulty"), "exit=0\n");
    EXPECT_TRUE(logHolds(sections, "faulty log", "Parameter name POLLING_INTERVAL is invalid", "INFO"));
    // The path shows how krt reached the file: the volume named after the image, the folder given
    // as UNDER, then the package's _conf folder.
    EXPECT_TRUE(logHolds(sections, "faulty log",
                         "Error while reading config file /vmfs/volumes/faulty/packages/"
                         "zkkrt-1.0.1-7.linux.x86_64_conf/krt_cfg.dat",
                         "ERROR"));
    EXPECT_FALSE(document(sections, "faulty settings")["SaveLogs"].asBool());
    EXPECT_EQ(e2e::lines(sectionOf(sections, "faulty writes")), insertAndEject);

    // Once read, the set executor's result decides (krt exits 1 for any
    // failure); the ISSELFUPDATE of the file grants no waiver.
    EXPECT_EQ(sectionOf(sections, "refused"),
              "krt -importconfigfromqlb failed (result 14); the log /var/tmp/krt/krt_1.log holds the cause.\nexit=1\n");
    EXPECT_TRUE(logHolds(sections, "refused log", "Failed to import configuration settings", "ERROR"));
    EXPECT_TRUE(logHolds(sections, "refused log",
                         "Setting enable vsk queued update flag is not allowed in state "
                         "Installing",
                         "ERROR"));
    EXPECT_FALSE(document(sections, "refused settings")["EnableVskQueuedUpdates"].asBool());
    // The eject does not depend on the outcome: a refused import releases the medium like a
    // successful one.
    EXPECT_EQ(e2e::lines(sectionOf(sections, "refused writes")), insertAndEject);

    // Read from the image folder on disk, the same directory the scenario offers as two.iso.
    const std::string first = firstSettingsFolder(s_folder + "/images/two/packages");
    EXPECT_EQ(sectionOf(sections, "two"), "exit=0\n");
    EXPECT_EQ(document(sections, "two root")["PollingIntervalInMinutes"].asInt(),
              first == "zkkrt-1.0.1-7.linux.x86_64_conf" ? 45 : 22)
        << first;

    // Busy: at once, and no eject follows.
    EXPECT_EQ(sectionOf(sections, "busy"), "Unable to mount QLB because Vsk virtual media is busy\nexit=1\n");
    EXPECT_TRUE(logHolds(sections, "busy log", "Unable to mount QLB because Vsk virtual media is busy", "ERROR"));
    // The fault covers a single PATCH, so a second attempt would have got through and shown up
    // here as another write.
    EXPECT_EQ(e2e::lines(sectionOf(sections, "busy writes")), std::vector<std::string>{dvdWrite});
}
