// Queue seeds from devhost/lib/make-queue-seed, served by vsksim in the
// stand-in host as Krt reads them: the registered provider and its pages,
// the queue, its entries and components, the packages in the file
// repository, the window on the simulated clock, and a timeline rule that
// finishes another agent's entry while it is read.
#include "devhost_run.h"
#include "json_text.h"
#include "seeds.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using e2e::Outcome;

// Builds queue seeds by running make-queue-seed as a process of its own and checks what becomes of
// them. The QueueSeed fixture gives each test a temporary folder for the entries, the seed and the
// pages taken from it. The first test turns six entries into a seed, checks its pages against the
// schemas, enters the sandbox with it and reads everything back in named sections that are parsed
// as JSON. The second test gives bad input row by row and expects exit code 2, a message with the
// reason and no output file.
const std::string kSource = KRT_SOURCE_DIR;
// Has to stay below kSource: objects at namespace scope in one file are initialised in the order
// of their definitions.
const std::string kMakeSeed = kSource + "/devhost/lib/make-queue-seed";

// "get PATH" prints the body of vsksim's answer to a GET of PATH.
const std::string kPrelude = R"SH(set -e
get() {
  python3 -c 'import json, subprocess, sys
request = json.dumps({"cmd": "http", "text": "GET %s HTTP/1.1\r\n\r\n" % sys.argv[1]})
reply = json.loads(subprocess.check_output(["vsksimctl", request]))["reply"]
print(reply.split("\r\n\r\n", 1)[1])' "$1"
}
)SH";

class QueueSeed : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder_ = e2e::makeTempFolder("queueseed");
        ASSERT_FALSE(folder_.empty());
    }
    // Also runs after a failed ASSERT, so a test that stops early still has its folder removed.
    void TearDown() override { e2e::removeTempFolder(folder_); }

    std::string path(const std::string& name) const { return folder_ + "/" + name; }
    // The temporary stream is closed at the end of the statement, so a following makeSeed reads
    // the complete text. Opening truncates, which lets the rows of the second test reuse
    // entries.json.
    void write(const std::string& name, const std::string& text) const { std::ofstream(path(name)) << text; }
    // Only returns the outcome and checks nothing, since one test expects status 0 and the other
    // 2. The options must end with the entries file and the seed to write.
    Outcome makeSeed(const std::vector<std::string>& options)
    {
        std::vector<std::string> argv{"/usr/bin/python3", kMakeSeed};
        argv.insert(argv.end(), options.begin(), options.end());
        return e2e::run(argv);
    }

    std::string folder_;
};

// Reads the text as UTC, so "1970-01-02T00:00:00Z" gives 86400. Text in another form, or with
// anything after the Z, gives -1.
std::time_t isoSeconds(const std::string& text)
{
    std::tm tm{};
    const char* end = ::strptime(text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm);
    return end && *end == '\0' ? ::timegm(&tm) : -1;
}

// Python writes the bytes through stdout.buffer, unchanged and without a newline, so a NUL inside
// the value reaches the caller.
std::string decoded(const std::string& base64)
{
    const Outcome run =
        e2e::run({"/usr/bin/python3", "-c",
                  "import base64, sys; sys.stdout.buffer.write(base64.b64decode(sys.argv[1]))", base64});
    return run.output;
}

TEST_F(QueueSeed, EntriesComponentsPackagesAndTheClockAsKrtReadsThem)
{
    // Entries count from 1 in the paths but from 0 in the Members array, so the second entry is
    // m[1]. Only bundle.zip and tool.zip have a "make" and get a package. The fifth has plain
    // texts in place of a list and of times, and the sixth a file name with "../" and a NUL in its
    // configuration; all of these must come through unchanged.
    write("entries.json", R"([
  {"agents": ["Bmc"], "state": "InProgress", "component": {"filename": "bmc.zip"}},
  {"component": {"filename": "bundle.zip", "make": ["--layout", "bundle", "--outcome", "reboot"], "version": "2.0"},
   "start_after": -60, "expire": 3600},
  {"component": {"filename": "tool.zip", "make": ["--layout", "vmexe", "--exit", "86"], "parameters": "-s  -f",
                 "configuration": {"Type": "File", "FileName": "/tmp/tool.cfg", "Content": "a=1"}}},
  {"command": "Wait", "wait": 1},
  {"command": "ResetServer", "agents": "RuntimeAgent", "start_after": "", "expire": "soon", "result_log": "!KRT!"},
  {"component": {"filename": "../evil.zip", "configuration": "{\"Type\": \"File\"}\u0000rest"}}
])");
    const Outcome made = makeSeed({"--clock-offset", "86400", "--set", "settings.RequestStatus=Staged", "--set",
                                   "root.OperationRequestor=\"ZK Kembra\"", path("entries.json"), path("seed.json")});
    ASSERT_EQ(made.status, 0) << made.output;
    // The "sh" after the script fills $0, so that the folder becomes $1 and the checkout $2.
    const Outcome pages = e2e::run({"/bin/sh", "-c", R"SH(set -e; cd "$1"
python3 -c 'import json
resources = json.load(open("seed.json"))["redfish"]["resources"]
for page, path in (("root", ""), ("settings", "settings/"), ("tasksettings", "tasksettings/")):
    json.dump(resources["/redfish/v1/systems/1/zkkrt/" + path], open(page + ".json", "w"))'
python3 "$2/tests/support/schemas_check.py" "$2/schemas" root=root.json settings=settings.json tasksettings=tasksettings.json
)SH",
                                    "sh", folder_, kSource});
    EXPECT_EQ(pages.status, 0) << "the pages are valid as Krt's schemas have them: " << pages.output;
    // The timeline rule is added only after the other reads, directly before the two that test it:
    // with after_gets 1 the first GET still sees InProgress and the second sees Complete.
    const Outcome run = e2e::enter({"--seed", path("seed.json"), "--", "/bin/sh", "-c", kPrelude + R"SH(
Q=/redfish/v1/UpdateService/UpdateTaskQueue
echo @@queue; get "$Q/?\$expand=."
for n in 1 2 3 6; do echo "@@component $n"; get "$(get $Q/$n/ | python3 -c 'import json, sys; print(json.load(sys.stdin)["Component"])')"; done
echo @@root; get /redfish/v1/systems/1/zkkrt/
echo @@settings; get /redfish/v1/systems/1/zkkrt/settings/
echo @@clock; get /redfish/v1/Managers/1/DateTime/
echo @@repository; vsksimctl '{"cmd":"repository"}'
vsksimctl --quiet '{"cmd":"timeline","path":"/redfish/v1/UpdateService/UpdateTaskQueue/1/","after_gets":1,"patch":{"State":"Complete","Result":{"MessageId":"Success"}}}'
echo @@first read; get $Q/1/
echo @@second read; get $Q/1/
)SH"});
    ASSERT_EQ(run.status, 0) << run.output;
    // The keys are the texts after "@@" in the script, such as "component 2".
    auto s = e2e::sections(run.output);
    const Json::Value queue = e2e::parseJson(s["queue"]);
    ASSERT_EQ(queue["Members@odata.count"].asInt(), 6) << s["queue"];
    const Json::Value& m = queue["Members"];
    ASSERT_EQ(m.size(), 6u) << s["queue"];
    EXPECT_EQ(m[0]["State"], "InProgress");
    EXPECT_EQ(m[0]["UpdatableBy"][0], "Bmc");
    EXPECT_EQ(m[0]["Filename"], "bmc.zip");
    EXPECT_EQ(m[1]["Command"], "ApplyUpdate");
    EXPECT_EQ(m[1]["State"], "Pending");
    EXPECT_EQ(m[1]["UpdatableBy"][0], "RuntimeAgent");
    EXPECT_EQ(m[1]["Component"], "/redfish/v1/UpdateService/ComponentRepository/2/");
    EXPECT_EQ(m[3]["Command"], "Wait");
    EXPECT_EQ(m[3]["WaitTimeSeconds"], 1);
    EXPECT_FALSE(m[3].isMember("Component"));
    EXPECT_EQ(m[4]["UpdatableBy"], "RuntimeAgent") << "one text stays a text";
    EXPECT_EQ(m[4]["StartAfter"], "");
    EXPECT_EQ(m[4]["Expire"], "soon");
    EXPECT_EQ(m[4]["ResultLog"], "!KRT!");

    const std::time_t clock = isoSeconds(e2e::parseJson(s["clock"])["DateTime"].asString());
    const std::time_t start = isoSeconds(m[1]["StartAfter"].asString());
    const std::time_t expire = isoSeconds(m[1]["Expire"].asString());
    // Entry 2 starts at -60 and expires at 3600 seconds from the seed's clock, which makes a
    // window of 3600 + 60 = 3660 seconds with the simulated time inside it.
    EXPECT_EQ(expire - start, 3660) << m[1];
    EXPECT_LT(start, clock) << m[1];
    EXPECT_GT(expire, clock) << m[1];
    // With the offset of 86400 the start lies about 86340 seconds ahead of real time. The bound of
    // 80000 leaves more than an hour and a half for a slow run, yet fails if the offset is not
    // applied.
    EXPECT_GT(start, std::time(nullptr) + 80000) << "on the simulated clock, a day ahead: " << m[1];

    const Json::Value bmc = e2e::parseJson(s["component 1"]);
    EXPECT_EQ(bmc["UpdatableBy"][0], "Bmc") << "the entry's agents";
    EXPECT_FALSE(bmc.isMember("SizeBytes")) << "no package, no size";
    const Json::Value bundle = e2e::parseJson(s["component 2"]);
    EXPECT_EQ(bundle["Filename"], "bundle.zip");
    // The entry gives no name, so this one comes from the file name without its extension.
    EXPECT_EQ(bundle["Name"], "bundle");
    EXPECT_EQ(bundle["Version"], "2.0");
    const Json::Value tool = e2e::parseJson(s["component 3"]);
    EXPECT_EQ(tool["ExecutionParameters"], "-s  -f");
    EXPECT_EQ(e2e::parseJson(decoded(tool["Configuration"].asString()))["FileName"], "/tmp/tool.cfg");
    const Json::Value evil = e2e::parseJson(s["component 6"]);
    EXPECT_EQ(evil["Filename"], "../evil.zip");
    // The length is given because the text holds a NUL, at which a plain literal would end: 16
    // characters of JSON, the NUL and 4 of "rest" make 21.
    EXPECT_EQ(decoded(evil["Configuration"].asString()), std::string("{\"Type\": \"File\"}\0rest", 21));

    std::map<std::string, int> sizes;
    const Json::Value repository = e2e::parseJson(s["repository"]);
    for (const Json::Value& f : repository["files"])
        sizes[f["name"].asString()] = f["size"].asInt();
    // Has to come before the lookups below, since operator[] adds a missing name with size 0.
    EXPECT_EQ(sizes.size(), 2u) << s["repository"];
    EXPECT_EQ(sizes["bundle.zip"], bundle["SizeBytes"].asInt());
    EXPECT_EQ(sizes["tool.zip"], tool["SizeBytes"].asInt());
    EXPECT_GT(sizes["tool.zip"], 0);

    const Json::Value root = e2e::parseJson(s["root"]);
    EXPECT_EQ(root["@odata.type"], "#KRT.v2_3_6.KRT") << "the provider claims the page";
    EXPECT_EQ(root["StagingDirectory"], "/tmp/krt/stagingdirectory");
    EXPECT_EQ(root["OperationRequestor"], "ZK Kembra");
    const Json::Value settings = e2e::parseJson(s["settings"]);
    EXPECT_EQ(settings["RequestStatus"], "Staged");
    // Not set by any option above, so it is what the seed has by default.
    EXPECT_TRUE(settings["EnableVskQueuedUpdates"].asBool());

    EXPECT_EQ(e2e::parseJson(s["first read"])["State"], "InProgress");
    const Json::Value later = e2e::parseJson(s["second read"]);
    EXPECT_EQ(later["State"], "Complete") << "the other agent finished while it was read";
    EXPECT_EQ(later["Result"]["MessageId"], "Success");
}

TEST_F(QueueSeed, WhatCannotBeBuiltIsRefusedSayingWhy)
{
    struct Row
    {
        std::string name;
        std::string entries;
        std::vector<std::string> options;
        // Only the start of the message after the program's name: the --levels row ends at the
        // colon, and the reason that follows is not compared.
        std::string says;
    };
    const std::vector<Row> rows = {
        {"no list", R"({"command": "Wait"})", {}, "ENTRIES must be a JSON list of entries"},
        {"an unknown key", R"([{"comand": "Wait"}])", {}, "entry 1: unknown comand"},
        {"a component without its file name",
         R"([{"component": {"version": "1"}}])",
         {},
         "a component needs its filename"},
        {"a package that cannot be made",
         R"([{"component": {"filename": "a.zip", "make": ["--levels", "0"]}}])",
         {},
         "make-package --levels 0: "},
        {"a page nobody knows", "[]", {"--set", "nowhere.Mode=x"}, "--set takes PAGE.MEMBER=VALUE"},
        {"no installed files",
         "[]",
         {"--schemas", "/nonexistent"},
         "cannot read provider description /nonexistent/KRTProvider_Lyn10.json"},
    };
    for (const Row& row : rows) {
        // Names the row in each failure. The checks below are EXPECTs, so one bad row does not
        // keep the later ones from running.
        SCOPED_TRACE(row.name);
        write("entries.json", row.entries);
        std::vector<std::string> options = row.options;
        options.push_back(path("entries.json"));
        options.push_back(path("out.json"));
        const Outcome made = makeSeed(options);
        EXPECT_EQ(made.status, 2) << made.output;
        EXPECT_NE(made.output.find("make-queue-seed: " + row.says), std::string::npos) << made.output;
        // The rows share one folder and out.json is not removed between them, so a file written by
        // one row would fail the rows after it as well.
        EXPECT_NE(::access(path("out.json").c_str(), F_OK), 0) << "nothing written";
    }
}

} // namespace
