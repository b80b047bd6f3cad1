// "krt -stage" on each of its roads in one stand-in host: online (the ISO on
// virtual media) or offline (the same tree at /mnt/boot), the maker-branded
// or the debranded tool, a baseline with or without the tool's database
// (the self-discovery list), with or without a direct deploy. Whatever the
// road, the one package the host needs ends up staged; the roads differ in
// where the tool's stage run reads the packages, or whether it runs at all.
// The program runs on the moved clock, so the host's 15 s to see a medium
// pass in a quarter second.
#include "devhost_run.h"
#include "json_text.h"
#include "seeds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::string kSource = KRT_SOURCE_DIR;
const std::string kStaging = "/tmp/krt/stagingdirectory";
using Names = std::vector<std::string>;

struct Road
{
    bool offline;
    std::string edition; // "zkbxm" or "bxm"
    bool database;       // the baseline carries the tool's database
    bool directDeploy;
    // Where the tool's stage run reads: "staging", "baseline", or "" (no run).
    std::string source;

    std::string tree() const { return edition + (database ? "-db" : "-nodb"); }
    std::string name() const
    {
        return std::string(offline ? "offline " : "online ") + tree() + (directDeploy ? " direct" : "");
    }
};

std::vector<Road> roads()
{
    std::vector<Road> all;
    for (bool offline : {false, true})
        for (const char* edition : {"zkbxm", "bxm"})
            for (bool database : {true, false})
                for (bool direct : {false, true}) {
                    // Only an online maker-branded tool without a self-discovery
                    // list runs over the staging folder; the database counts
                    // online with that tool alone.
                    std::string source = "baseline";
                    if (!offline && std::string(edition) == "zkbxm" && !database)
                        source = "staging";
                    all.push_back({offline, edition, database, direct, direct ? "" : source});
                }
    return all;
}

// One road's script: the request for its tree, its environment, the stage,
// then what it left.
std::string roadScript(size_t index, const Road& road)
{
    const std::string n = std::to_string(index);
    const std::string settings = std::string(R"({"RequestStatus":"Pending","MessageID":"","OperationMode":")")
                                 + (road.offline ? "Offline" : "Online")
                                 + R"(","UriBaseline":"http://media.example/isos/)" + road.tree()
                                 + R"(.iso","DirectDeploy":)" + (road.directDeploy ? "true" : "false")
                                 + R"(,"InstallSet":[{"InstallComponent":"sd-agent-1.0.rpm"}]})";
    std::string script =
        "vsksimctl --quiet "
        + e2e::quoted(R"({"cmd":"resource","path":"/redfish/v1/systems/1/zkkrt/settings/","patch":)" + settings + "}")
        + "; ";
    if (road.offline)
        // The system's mount, not the stand-in host's.
        script += "/bin/umount /mnt/boot 2>/dev/null; mkdir -p /mnt/boot; /bin/mount --bind -o ro $S/vmedia/images/"
                  + road.tree() + ".iso /mnt/boot; ";
    script += "runs=$(cat $S/bxm/runs.jsonl 2>/dev/null | wc -l); echo @@" + n + "; "
              + (road.offline ? "KESTREL=1 " : "") + "krt -stage 2>&1; echo exit=$?; echo @@" + n
              + "-settings; page settings/; echo @@" + n + "-staging; ls -A " + kStaging
              + " | grep -E '\\.rpm$'; echo @@" + n
              + "-runs; tail -n +$((runs + 1)) $S/bxm/runs.jsonl 2>/dev/null | grep '\"operation\": \"stage\"'; ";
    return script;
}

class StageRoads : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_folder = e2e::makeTempFolder("krt-stage-roads");
        ASSERT_FALSE(s_folder.empty());
        // One queue entry: the stage command looks at the queue's expanded
        // read, which the script makes fail, so the update mode stays open.
        std::ofstream(s_folder + "/queue.json") << "[{}]";
        const e2e::Outcome seed =
            e2e::run({kSource + "/devhost/lib/make-queue-seed", s_folder + "/queue.json", s_folder + "/seed.json"});
        ASSERT_EQ(seed.status, 0) << seed.output;
        std::string host = "vib=vsk\nuptime=7200\nvmedia.dvd=auto\n";
        for (const char* edition : {"zkbxm", "bxm"})
            for (bool database : {true, false}) {
                const std::string tree = std::string(edition) + (database ? "-db" : "-nodb");
                // Two signed packages: an agent the database knows as
                // self-discovery, which the host lacks, and a tool the host
                // has already.
                std::vector<std::string> argv{
                    kSource + "/devhost/bxm/make-baseline",
                    "--full",
                    "--under",
                    "packages",
                    "--edition",
                    edition,
                    "--package",
                    R"({"file":"sd-agent-1.0.rpm","name":"Agent","type":"Software",)"
                    R"("version":"1.0","swkey":"sw:sd:agent","compsig":true,)"
                    R"("source":"tests/fixtures/components/rpms/krt-known1-1.0-1.noarch.rpm"})",
                    "--package",
                    R"({"file":"plain-tool-2.0.rpm","name":"Tool","type":"Software",)"
                    R"("version":"2.0","swkey":"sw:tools","compsig":true,)"
                    R"("source":"tests/fixtures/components/rpms/krt-known2-1.0-1.noarch.rpm"})"};
                if (!database)
                    argv.push_back("--no-db");
                argv.push_back(s_folder + "/" + tree);
                const e2e::Outcome made = e2e::run(argv);
                ASSERT_EQ(made.status, 0) << made.output;
                host += "image." + tree + ".iso=" + s_folder + "/" + tree + "\n";
            }
        std::ofstream(s_folder + "/roads.host") << host;
    }

    static void TearDownTestSuite() { e2e::removeTempFolder(s_folder); }

    static std::string s_folder;
};

std::string StageRoads::s_folder;

// The staging directory the road expects its tool to read, as the run
// records it.
std::string expectedSource(const Road& road)
{
    if (road.source == "staging")
        return kStaging;
    return road.offline ? "/mnt/boot/packages" : "/vmfs/volumes/" + road.tree() + "/packages";
}

TEST_F(StageRoads, EveryRoadStagesOnlyTheApplicablePackageAndTheToolReadsWhereTheRoadSays)
{
    const std::vector<Road> all = roads();
    std::string script =
        "set -u; S=${KRT_DEVHOST_STATE:-/run/devhost}; cd /tmp; "
        "page() { vsksimctl \"{\\\"cmd\\\":\\\"resource\\\",\\\"path\\\":\\\"/redfish/v1/systems/1/zkkrt/${1:-}\\\"}\"; }; "
        "python3 $KRT_DEVHOST/lib/hoststate.py install Tool 2.0 >/dev/null; "
        "cp $KRT_DEVHOST/bxm/gatherlogs.sh /opt/krt/bin/; "
        // The record of imported package keys an installation keeps.
        ": >/opt/krt/.GPGimportkeys; "
        // The folder an earlier stage left: the database is copied into
        // it before the stage makes it.
        "mkdir -p -m 700 "
        + kStaging
        + "; "
          "vsksimctl --quiet '{\"cmd\":\"fault\",\"name\":\"redfish_status\",\"status\":200,"
          "\"body\":\"{not json\",\"method\":\"GET\",\"path\":\"/redfish/v1/UpdateService/UpdateTaskQueue/?$expand=.\"}'; ";
    for (size_t i = 0; i < all.size(); ++i)
        script += roadScript(i, all[i]);
    script += "true";
    const e2e::Outcome outcome =
        e2e::enter({"--seed", s_folder + "/seed.json", "--clock-scale", "60", "--", "/bin/sh", "-c", script},
                   {"KRT_HOST_SCENARIO=" + s_folder + "/roads.host"});
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    auto sections = e2e::sections(outcome.output);
    for (size_t i = 0; i < all.size(); ++i) {
        const Road& road = all[i];
        SCOPED_TRACE(road.name());
        const std::string n = std::to_string(i);
        const std::string console = sections[n];
        EXPECT_TRUE(e2e::has({0, console}, "exit=0")) << console;
        const std::vector<Json::Value> pages = e2e::documentsIn(sections[n + "-settings"]);
        ASSERT_EQ(pages.size(), 1u) << sections[n + "-settings"];
        EXPECT_EQ(pages[0]["RequestStatus"].asString() + "/" + pages[0]["MessageID"].asString(), "Staged/Success")
            << console;
        EXPECT_EQ(e2e::lines(sections[n + "-staging"]), (Names{"sd-agent-1.0.rpm"})) << console;
        const Names runs = e2e::lines(sections[n + "-runs"]);
        if (road.source.empty()) {
            EXPECT_TRUE(runs.empty()) << "a direct deploy runs no stage step: " << sections[n + "-runs"];
            continue;
        }
        ASSERT_EQ(runs.size(), 1u) << sections[n + "-runs"];
        EXPECT_EQ(e2e::parseJson(runs[0])["options"]["SOURCEPATH"].asString(), expectedSource(road));
    }
}

} // namespace

namespace {

// Offline, so without the mount's wait. A direct deploy whose self-update
// the stage drops deletes the package the root namespace names only inside
// the staging folder; a staging folder that cannot be made fails the stage
// before the tool's files are copied.
TEST_F(StageRoads, ANameFromTheNamespaceStaysInTheStagingFolderAndAFolderThatCannotBeMadeFailsTheStage)
{
    const std::string settings = R"({"RequestStatus":"Pending","OperationMode":"Offline",)"
                                 R"("UriBaseline":"http://media.example/isos/bxm-db.iso","DirectDeploy":true,)"
                                 R"("InstallSet":[{"InstallComponent":"sd-agent-1.0.rpm"}]})";
    const std::string script =
        "set -u; S=${KRT_DEVHOST_STATE:-/run/devhost}; cd /tmp; "
        "page() { vsksimctl \"{\\\"cmd\\\":\\\"resource\\\",\\\"path\\\":\\\"/redfish/v1/systems/1/zkkrt/${1:-}\\\"}\"; }; "
        "set_pages() { vsksimctl --quiet \"{\\\"cmd\\\":\\\"resource\\\",\\\"path\\\":\\\"/redfish/v1/systems/1/zkkrt/settings/\\\",\\\"patch\\\":$1}\" "
        "\"{\\\"cmd\\\":\\\"resource\\\",\\\"path\\\":\\\"/redfish/v1/systems/1/zkkrt/\\\",\\\"patch\\\":$2}\"; }; "
        "cp $KRT_DEVHOST/bxm/gatherlogs.sh /opt/krt/bin/; mkdir -p /mnt/boot; "
        "/bin/mount --bind -o ro $S/vmedia/images/bxm-db.iso /mnt/boot; "
        "vsksimctl --quiet '{\"cmd\":\"fault\",\"name\":\"redfish_status\",\"status\":200,"
        "\"body\":\"{not json\",\"method\":\"GET\",\"path\":\"/redfish/v1/UpdateService/UpdateTaskQueue/?$expand=.\"}'; "
        "mkdir -p /tmp/krt; echo kept > /tmp/krt/victim.rpm; "
        "set_pages "
        + e2e::quoted(settings)
        + " '{\"IsSelfUpdate\":true,\"KRTCompName\":\"../victim.rpm\"}'; "
          "echo @@selfupdate; KESTREL=1 krt -stage 2>&1; echo exit=$?; echo @@root; page; "
          "echo @@victim; cat /tmp/krt/victim.rpm; "
          "echo file > /tmp/afile; "
          "set_pages "
        + e2e::quoted(settings)
        + " '{\"IsSelfUpdate\":false,\"KRTCompName\":\"\",\"StagingDirectory\":\"/tmp/afile/staging\"}'; "
          "echo @@folder; KESTREL=1 krt -stage 2>&1; echo exit=$?; echo @@settings; page settings/; "
          "echo @@afile; cat /tmp/afile";
    const e2e::Outcome outcome =
        e2e::enter({"--seed", s_folder + "/seed.json", "--clock-scale", "60", "--", "/bin/sh", "-c", script},
                   {"KRT_HOST_SCENARIO=" + s_folder + "/roads.host"});
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    auto sections = e2e::sections(outcome.output);

    EXPECT_TRUE(e2e::has({0, sections["selfupdate"]}, "exit=0")) << sections["selfupdate"];
    const std::vector<Json::Value> root = e2e::documentsIn(sections["root"]);
    ASSERT_EQ(root.size(), 1u) << sections["root"];
    EXPECT_FALSE(root[0]["IsSelfUpdate"].asBool()) << "the self-update was dropped";
    EXPECT_EQ(e2e::lines(sections["victim"]), (Names{"kept"})) << "nothing outside the staging folder is deleted";

    EXPECT_TRUE(e2e::has({0, sections["folder"]}, "Staging directory creation failed; stage failed"))
        << sections["folder"];
    EXPECT_TRUE(e2e::has({0, sections["folder"]}, "exit=1")) << sections["folder"];
    const std::vector<Json::Value> settingsPage = e2e::documentsIn(sections["settings"]);
    ASSERT_EQ(settingsPage.size(), 1u) << sections["settings"];
    EXPECT_EQ(settingsPage[0]["RequestStatus"].asString() + "/" + settingsPage[0]["MessageID"].asString(),
              "StageFailed/StagingDirectoryCreationFailed");
    EXPECT_EQ(e2e::lines(sections["afile"]), (Names{"file"}));
}

} // namespace
