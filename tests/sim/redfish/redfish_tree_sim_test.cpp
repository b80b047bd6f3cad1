// vsksim's Redfish tree on the scenario Krt runs against
// (devhost/scenarios/krt.json): a provider's pages through redfish::Client
// over the channel, the same pages through a generic Redfish tool over the
// HTTP listener, and the control commands the stand-in tools use.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "devhost_run.h"
#include "redfish_sim_fixture.h"

using redfish::Client;
using redfish::Response;
using redfish_sim::compact;
using redfish_sim::parse;
using redfish_sim::send;
using redfish_sim::str;

namespace {

// These paths are both request targets and the literal text expected in the request log, so the
// letter case and the final slash count. The task settings path begins with the root path, so a
// plain search for the root path matches both pages.
constexpr const char* kRoot = "/redfish/v1/systems/1/zkkrt/";
constexpr const char* kTaskSettings = "/redfish/v1/systems/1/zkkrt/tasksettings/";
constexpr const char* kProviders = "/redfish/v1/Providers/";

// The file is parsed anew on each call, so a test may change its copy before handing it to
// startSim without touching another test's scenario.
Json::Value scenario()
{
    std::ifstream in(std::string(KRT_SOURCE_DIR) + "/devhost/scenarios/krt.json");
    std::stringstream text;
    text << in.rdbuf();
    return parse(text.str());
}

// The body carries no Id: registered by POST it gets number 1 from the simulator, while a test
// that seeds it directly adds the Id itself. A resource's Type comes back in its page with a "#"
// in front, so KRT.v2_3_6.KRT is read as #KRT.v2_3_6.KRT.
Json::Value provider()
{
    return parse(R"({"Name": "KRT", "Resources": [
      {"href": "/redfish/v1/systems/1/zkkrt/", "Type": "KRT.v2_3_6.KRT"},
      {"href": "/redfish/v1/systems/1/zkkrt/tasksettings/", "Type": "KRTTaskSettings.v2_3_6.KRTTaskSettings"}]})");
}

class RedfishTreeSim : public redfish_sim::Fixture<>
{
protected:
    // The log is kept apart by the route a request took. The tests ask for "channel", "http" and
    // "control", so traffic on one route can't disturb the checks on another.
    Json::Value requests(const std::string& source)
    {
        Json::Value rq;
        rq["source"] = source;
        return sim_->command("requests", rq)["requests"];
    }

    // Each record becomes "METHOD path status", so one vector comparison checks the requests,
    // their results and their order.
    static std::vector<std::string> lines(const Json::Value& logged) { return redfish_sim::requestLines(logged); }
};

TEST_F(RedfishTreeSim, ProviderPagesLiveAndDieWithTheirProvider)
{
    startSim(scenario());
    Client c("local:");
    Response r;
    // A 404 makes the client return an error code, yet the response is still filled in, hence the
    // separate check of the status. Calls that succeed return 0.
    EXPECT_EQ(send(c, "GET", kRoot, "", r), redfish::RF_HTTP_ERROR_STATUS);
    EXPECT_EQ(r.StatusCode, 404);

    ASSERT_EQ(send(c, "POST", kProviders, compact(provider()), r), 0);
    EXPECT_EQ(r.StatusCode, 201);
    std::string location = str(r.Headers.GetHeader("Location"));
    ASSERT_EQ(location, "https://127.0.0.1/redfish/v1/Providers/1/");
    // The Location is absolute, but requests and log lines use the path alone. Cutting the host
    // part leaves /redfish/v1/Providers/1/ for the DELETE below.
    std::string entry = location.substr(std::string("https://127.0.0.1").size());

    ASSERT_EQ(send(c, "GET", kRoot, "", r), 0);
    // A registered page that nobody has written yet answers 204 with no body. It turns into a 200
    // with content only after the first PUT.
    EXPECT_EQ(r.StatusCode, 204);
    EXPECT_EQ(r.Body.length(), 0u);
    ASSERT_EQ(send(c, "PUT", kRoot, R"({"ServiceState": "Stopped"})", r), 0);
    EXPECT_EQ(r.StatusCode, 200);
    ASSERT_EQ(send(c, "GET", kRoot, "", r), 0);
    EXPECT_EQ(r.StatusCode, 200);
    Json::Value root = parse(str(r.Body));
    // The PUT body held only ServiceState, so this type can only come from the provider's
    // registration.
    EXPECT_EQ(root["@odata.type"], "#KRT.v2_3_6.KRT");
    EXPECT_EQ(root["ServiceState"], "Stopped");

    Json::Value tasks = parse(R"({"TaskSettings": [
      {"Properties": {"BaselineSettings": {"Type": "bios", "ProgramName": "a", "Order": 1},
                      "TaskResults": {"TaskState": "Pending", "MessageID": ""}}},
      {"Properties": {"BaselineSettings": {"Type": "storage", "ProgramName": "b", "Order": 2},
                      "TaskResults": {"TaskState": "Pending", "MessageID": ""}}},
      {"Properties": {"BaselineSettings": {"Type": "bios", "ProgramName": "c", "Order": 3},
                      "TaskResults": {"TaskState": "Pending", "MessageID": ""}}}]})");
    ASSERT_EQ(send(c, "PUT", kTaskSettings, compact(tasks), r), 0);
    // The array is patched by position. The two null Properties are placeholders that keep entries
    // 0 and 1 as they were, and the third object is merged into entry 2, which keeps its
    // BaselineSettings while its TaskState goes from Pending to Complete.
    ASSERT_EQ(send(c, "PATCH", kTaskSettings, R"({"TaskSettings": [{"Properties": null}, {"Properties": null},
      {"Properties": {"TaskResults": {"TaskState": "Complete", "MessageID": "KRT0001"}}}]})",
                   r),
              0);
    Json::Value after = document(kTaskSettings)["TaskSettings"];
    ASSERT_EQ(after.size(), 3u) << compact(after);
    EXPECT_EQ(after[0], tasks["TaskSettings"][0]);
    EXPECT_EQ(after[1], tasks["TaskSettings"][1]);
    EXPECT_EQ(after[2]["Properties"]["BaselineSettings"], tasks["TaskSettings"][2]["Properties"]["BaselineSettings"]);
    EXPECT_EQ(after[2]["Properties"]["TaskResults"]["TaskState"], "Complete");

    // Deleting the provider's entry takes both of its pages away, including the task settings that
    // were written separately.
    ASSERT_EQ(send(c, "DELETE", entry, "", r), 0);
    EXPECT_EQ(send(c, "GET", kRoot, "", r), redfish::RF_HTTP_ERROR_STATUS);
    EXPECT_EQ(r.StatusCode, 404);
    EXPECT_TRUE(document(kTaskSettings).isNull());

    // Failed requests are logged too. The reads made through document() don't appear, which is why
    // no GET of the task settings is listed.
    std::vector<std::string> expected = {std::string("GET ") + kRoot + " 404",
                                         std::string("POST ") + kProviders + " 201",
                                         std::string("GET ") + kRoot + " 204",
                                         std::string("PUT ") + kRoot + " 200",
                                         std::string("GET ") + kRoot + " 200",
                                         std::string("PUT ") + kTaskSettings + " 200",
                                         std::string("PATCH ") + kTaskSettings + " 200",
                                         "DELETE " + entry + " 200",
                                         std::string("GET ") + kRoot + " 404"};
    EXPECT_EQ(lines(requests("channel")), expected);
    EXPECT_TRUE(requests("http").empty());
}

TEST_F(RedfishTreeSim, RedfishToolReadsAPageOverTheHttpListener)
{
    Json::Value seed = scenario();
    seed["config"]["security_state"] = 4; // the page needs the tool's session
    Json::Value& resources = seed["redfish"]["resources"];
    Json::Value entry = provider();
    // The Id, the resource key and the link added to the collection's Members all have to name the
    // same provider, since no POST creates them here.
    entry["Id"] = "1";
    resources["/redfish/v1/Providers/1/"] = entry;
    Json::Value link;
    link["@odata.id"] = "/redfish/v1/Providers/1/";
    resources[kProviders]["Members"].append(link);
    Json::Value page = parse(R"({"ServiceState": "Stopped", "ServiceVersion": "2.3.6.0"})");
    resources[kRoot] = page;
    // Port 0 lets the system pick a free port; the real number is read back from the simulator
    // below.
    startSim(seed, "127.0.0.1:0");

    Json::Value rf = sim_->command("redfish");
    int port = rf["http_port"].asInt();
    ASSERT_GT(port, 0);
    const Json::Value& account = seed["redfish"]["accounts"][0];
    // The tool talks plain HTTP and logs in with a session of its own. Both spellings of the proxy
    // variable keep a proxy set in the environment from taking the loopback request.
    e2e::Outcome tool =
        e2e::run({"/usr/bin/redfishtool", "-r", "127.0.0.1:" + std::to_string(port), "-S", "Never", "-A", "Session",
                  "-u", account["user"].asString(), "-p", account["password"].asString(), "raw", "GET", kRoot},
                 {"NO_PROXY=127.0.0.1", "no_proxy=127.0.0.1"});
    ASSERT_EQ(tool.status, 0) << tool.output;
    Json::Value printed = parse(tool.output);
    // The page was seeded without @odata members, so the simulator must add exactly these two. Any
    // further member would fail the comparison.
    Json::Value expected = page;
    expected["@odata.id"] = kRoot;
    expected["@odata.type"] = "#KRT.v2_3_6.KRT";
    EXPECT_EQ(printed, expected);

    EXPECT_TRUE(sim_->command("redfish")["sessions"].empty());
    std::vector<std::string> logged = lines(requests("http"));
    std::vector<std::string> session;
    // Whatever else the tool reads on its way is left out, so the check holds only login, page and
    // logout to a fixed order.
    for (const auto& l : logged)
        if (l.find("/Sessions/") != std::string::npos || l.find(kRoot) != std::string::npos)
            session.push_back(l);
    ASSERT_EQ(session.size(), 3u) << ::testing::PrintToString(logged);
    EXPECT_EQ(session[0], "POST /redfish/v1/SessionService/Sessions/ 201");
    EXPECT_EQ(session[1], std::string("GET ") + kRoot + " 200");
    // The session's id isn't known beforehand, so only the start of the line and its last four
    // characters, " 200", are compared.
    EXPECT_EQ(session[2].rfind("DELETE /redfish/v1/SessionService/Sessions/", 0), 0u) << session[2];
    EXPECT_EQ(session[2].substr(session[2].size() - 4), " 200");
}

// What the stand-in tools and later tests drive: seeding and patching
// documents, the clock, requests through the control socket and the log.
TEST_F(RedfishTreeSim, ControlCommandsSeedPatchTimeAndLog)
{
    startSim(scenario());
    Json::Value patch;
    patch["path"] = "/redfish/v1/Managers/1/";
    patch["patch"]["FirmwareVersion"] = "Vsk 4 v2.29";
    EXPECT_EQ(sim_->command("resource", patch)["document"]["FirmwareVersion"], "Vsk 4 v2.29");

    Json::Value clock;
    clock["set"] = "2030-01-02T03:04:05Z";
    sim_->command("clock", clock);
    Json::Value advance;
    advance["advance_seconds"] = 3600;
    std::string now = sim_->command("clock", advance)["now"].asString();
    // 03:04:05 plus 3600 seconds is 04:04:05. Comparing only up to the hour leaves room for the
    // time that passes while the test runs.
    EXPECT_EQ(now.substr(0, 14), "2030-01-02T04:") << now;

    Json::Value http;
    http["text"] = "GET /redfish/v1/Managers/1/DateTime/ HTTP/1.1\r\n\r\n";
    std::string reply = sim_->command("http", http)["reply"].asString();
    Json::Value time = parse(reply.substr(reply.find("\r\n\r\n") + 4));
    EXPECT_EQ(time["DateTime"].asString().substr(0, 14), "2030-01-02T04:") << reply;

    // Only the request sent as text counts as one; the resource and clock commands before it leave
    // no record.
    Json::Value logged = requests("control");
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0]["path"], "/redfish/v1/Managers/1/DateTime/");
    EXPECT_EQ(logged[0]["status"], 200);
    Json::Value clear;
    clear["clear"] = true;
    sim_->command("requests", clear);
    EXPECT_TRUE(requests("").empty());

    Json::Value bad;
    bad["cmd"] = "clock";
    bad["set"] = "tomorrow";
    // This goes through control with the command name in the object, because the reply's own ok
    // field is what must show the refusal.
    EXPECT_FALSE(sim_->control(bad)["ok"].asBool());
}

} // namespace
