#include <gtest/gtest.h>

#include <deque>
#include <sstream>

#include "http_service.h"

using namespace vsksim::http;

namespace {

const char* kSessions = "/redfish/v1/SessionService/Sessions/";

std::string requestText(const std::string& method, const std::string& path, const std::string& body,
                        const std::string& token) {
  std::string t = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  if (!token.empty()) t += "X-Auth-Token: " + token + "\r\n";
  if (!body.empty()) t += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
  return t + "\r\n" + body;
}

struct Parsed {
  int status = 0;
  std::map<std::string, std::string> headers;
  std::string body;
  Json::Value json;
};

// Reads a reply text the way a strict client would.
Parsed parseReply(const std::string& text) {
  Parsed p;
  size_t end = text.find("\r\n\r\n");
  EXPECT_NE(end, std::string::npos) << text;
  std::istringstream head(text.substr(0, end));
  std::string line;
  std::getline(head, line);
  EXPECT_EQ(line.compare(0, 9, "HTTP/1.1 "), 0) << line;
  p.status = std::stoi(line.substr(9, 3));
  while (std::getline(head, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t colon = line.find(": ");
    p.headers[line.substr(0, colon)] = line.substr(colon + 2);
  }
  p.body = text.substr(end + 4);
  EXPECT_EQ(p.headers["Content-Length"], std::to_string(p.body.size()));
  if (!p.body.empty()) {
    std::istringstream in(p.body);
    Json::CharReaderBuilder b;
    std::string errors;
    EXPECT_TRUE(Json::parseFromStream(b, in, &p.json, &errors)) << p.body;
  }
  return p;
}

Json::Value json(const std::string& text) {
  Json::Value v;
  std::istringstream in(text);
  Json::CharReaderBuilder b;
  std::string errors;
  EXPECT_TRUE(Json::parseFromStream(b, in, &v, &errors)) << text;
  return v;
}

class ServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service.loadSection(json(R"({
      "accounts": [{"user": "admin", "password": "pa:ss"}],
      "host": "vsk.test",
      "resources": {
        "/redfish/v1/": {"Name": "root"},
        "/redfish/v1/Systems/": {"Members": [], "Members@odata.count": 0},
        "/redfish/v1/Managers/1/": {"Name": "Manager", "Status": {"State": "Enabled", "Health": "OK"}}
      }})"));
    service.setFaultSource([this](const std::string& name,
                                  const Service::FaultFilter& applies) -> std::optional<Json::Value> {
      for (auto it = faults.begin(); it != faults.end(); ++it) {
        if ((*it)["name"].asString() != name || !applies(*it)) continue;
        Json::Value f = *it;
        faults.erase(it);
        return f;
      }
      return std::nullopt;
    });
  }

  Parsed send(const std::string& method, const std::string& path, const std::string& body = "",
              const std::string& token = "") {
    return parseReply(service.handle(requestText(method, path, body, token)));
  }

  std::string login() {
    Parsed r = send("POST", kSessions, R"({"UserName":"admin","Password":"pa:ss"})");
    EXPECT_EQ(r.status, 201);
    return r.headers["X-Auth-Token"];
  }

  void fault(const std::string& text) { faults.push_back(json(text)); }

  Service service;
  std::deque<Json::Value> faults;
};

TEST_F(ServiceTest, MalformedRequestsAreRefusedWith400) {
  const char* cases[] = {
      "GET /redfish/v1/ HTTP/1.0\r\n\r\n",                                  // other version
      "GET  /redfish/v1/ HTTP/1.1\r\n\r\n",                                 // blank in the line
      "GET /redfish/v1/ HTTP/1.1\r\nHost: x\r\n",                           // no empty line
      "GET /redfish/v1/ HTTP/1.1\nHost: x\n\n",                             // bare line feeds
      "GET /redfish/v1/ HTTP/1.1\r\nBad header\r\n\r\n",                    // no colon
      "PUT /redfish/v1/x HTTP/1.1\r\nContent-Length: 5\r\n\r\n{\"a\":1}",   // length does not match
      "PUT /redfish/v1/x HTTP/1.1\r\n\r\n{}",                               // body without length
  };
  for (const char* text : cases) EXPECT_EQ(parseReply(service.handle(text)).status, 400) << text;
}

TEST_F(ServiceTest, LoginGivesTokenAndAbsoluteLocationAndLogoutEndsTheSession) {
  Parsed r = send("POST", kSessions, R"({"UserName":"admin","Password":"pa:ss"})");
  ASSERT_EQ(r.status, 201);
  std::string token = r.headers["X-Auth-Token"];
  EXPECT_FALSE(token.empty());
  std::string location = r.headers["Location"];
  EXPECT_EQ(location, "https://vsk.test/redfish/v1/SessionService/Sessions/1/");
  EXPECT_EQ(service.sessions().size(), 1u);

  EXPECT_EQ(send("GET", "/redfish/v1/Managers/1/", "", token).status, 200);
  EXPECT_EQ(send("GET", kSessions, "", token).json["Members@odata.count"].asInt(), 1);
  EXPECT_EQ(send("DELETE", "/redfish/v1/SessionService/Sessions/1/", "", token).status, 200);
  EXPECT_TRUE(service.sessions().empty());
  EXPECT_EQ(send("GET", "/redfish/v1/Managers/1/", "", token).status, 401);
}

TEST_F(ServiceTest, RequestsWithoutAValidSessionGet401) {
  EXPECT_EQ(send("POST", kSessions, R"({"UserName":"admin","Password":"wrong"})").status, 401);
  EXPECT_EQ(send("POST", kSessions, R"({"UserName":"admin"})").status, 400);
  EXPECT_EQ(send("GET", "/redfish/v1/Managers/1/").status, 401);
  EXPECT_EQ(send("GET", "/redfish/v1/Managers/1/", "", "forged").status, 401);
  EXPECT_TRUE(service.sessions().empty());

  service.loadSection(json(R"({"auth_required": false})"));
  EXPECT_EQ(send("GET", "/redfish/v1/Managers/1/").status, 200);
}

TEST_F(ServiceTest, PathsMatchWithoutCaseOrTrailingSlash) {
  std::string t = login();
  for (const char* path : {"/redfish/v1/Managers/1/", "/REDFISH/v1/managers/1", "/redfish/v1/Managers/1?x=1"}) {
    Parsed r = send("GET", path, "", t);
    EXPECT_EQ(r.status, 200) << path;
    EXPECT_EQ(r.json["Name"], "Manager") << path;
  }
  EXPECT_EQ(send("GET", "/redfish/v1/Managers/2/", "", t).status, 404);
}

TEST_F(ServiceTest, WritesAnswer200AndChangeTheTree) {
  std::string t = login();
  // PATCH merges: nested members merge, null removes.
  Parsed p = send("PATCH", "/redfish/v1/managers/1/", R"({"Status":{"Health":"Warning"},"Name":null,"New":1})", t);
  EXPECT_EQ(p.status, 200);
  Json::Value m = *service.document("/redfish/v1/Managers/1/");
  EXPECT_EQ(m["Status"]["State"], "Enabled");
  EXPECT_EQ(m["Status"]["Health"], "Warning");
  EXPECT_FALSE(m.isMember("Name"));
  EXPECT_EQ(m["New"], 1);
  EXPECT_EQ(send("PATCH", "/redfish/v1/Nowhere/", "{}", t).status, 404);

  // PUT replaces, or creates and lists the member in its collection.
  EXPECT_EQ(send("PUT", "/redfish/v1/Systems/7/", R"({"Name":"seven"})", t).status, 200);
  EXPECT_EQ((*service.document("/redfish/v1/Systems/"))["Members"][0]["@odata.id"], "/redfish/v1/Systems/7/");

  // POST creates a member of a collection.
  Parsed c = send("POST", "/redfish/v1/systems/", R"({"Name":"new"})", t);
  EXPECT_EQ(c.status, 200);
  EXPECT_EQ(c.headers["Location"], "https://vsk.test/redfish/v1/Systems/1/");
  EXPECT_EQ(c.json["Id"], "1");
  Json::Value systems = *service.document("/redfish/v1/Systems/");
  EXPECT_EQ(systems["Members@odata.count"], 2);
  EXPECT_EQ(send("POST", "/redfish/v1/Managers/1/", "{}", t).status, 405);
  EXPECT_EQ(send("PUT", "/redfish/v1/Systems/7/", "not json", t).status, 400);

  // DELETE removes the document, what lies below it and its listing.
  service.setDocument("/redfish/v1/Systems/7/Sub/", Json::Value(Json::objectValue));
  EXPECT_EQ(send("DELETE", "/redfish/v1/Systems/7", "", t).status, 200);
  EXPECT_FALSE(service.document("/redfish/v1/Systems/7/Sub/"));
  EXPECT_EQ((*service.document("/redfish/v1/Systems/"))["Members@odata.count"], 1);
  EXPECT_EQ(send("DELETE", "/redfish/v1/Systems/7", "", t).status, 404);
}

TEST_F(ServiceTest, RedirectRulesAnswer308WithTheirLocation) {
  std::string t = login();
  service.addRedirect("/redfish/v1/old/", "https://vsk.test/redfish/v1/Managers/1/");
  service.addRedirect("/redfish/v1/bare/", "/redfish/v1/Managers/1/");
  Parsed a = send("GET", "/redfish/v1/OLD", "", t);
  EXPECT_EQ(a.status, 308);
  EXPECT_EQ(a.headers["Location"], "https://vsk.test/redfish/v1/Managers/1/");
  EXPECT_EQ(send("GET", "/redfish/v1/bare/", "", t).headers["Location"], "/redfish/v1/Managers/1/");
}

TEST_F(ServiceTest, FaultsGiveErrorStatusGarbageAndExpiredSessions) {
  std::string t = login();
  fault(R"({"name": "redfish_status", "status": 500, "path": "/redfish/v1/Managers/1/", "method": "GET"})");
  EXPECT_EQ(send("GET", "/redfish/v1/", "", t).status, 200);  // aimed elsewhere: kept
  EXPECT_EQ(send("PATCH", "/redfish/v1/Managers/1/", "{}", t).status, 200);
  EXPECT_EQ(send("GET", "/redfish/v1/Managers/1/", "", t).status, 500);
  EXPECT_EQ(send("GET", "/redfish/v1/Managers/1/", "", t).status, 200);

  fault(R"({"name": "redfish_status"})");
  EXPECT_EQ(send("GET", "/redfish/v1/", "", t).status, 503);

  fault(R"({"name": "redfish_garbage", "text": "nonsense"})");
  EXPECT_EQ(service.handle(requestText("GET", "/redfish/v1/", "", t)), "nonsense");

  fault(R"({"name": "redfish_session_expiry"})");
  EXPECT_EQ(send("GET", "/redfish/v1/", "", t).status, 401);
  EXPECT_TRUE(service.sessions().empty());
}

TEST_F(ServiceTest, SavedSectionRestoresDocumentsButNoSessions) {
  std::string t = login();
  send("PUT", "/redfish/v1/Systems/1/", R"({"Name":"kept"})", t);
  Service restarted;
  restarted.loadSection(service.saveSection());
  EXPECT_EQ((*restarted.document("/redfish/v1/systems/1"))["Name"], "kept");
  EXPECT_TRUE(restarted.sessions().empty());
  EXPECT_EQ(restarted.settings()["accounts"][0]["user"], "admin");
}

TEST_F(ServiceTest, RoutesAnswerBeforeTheGenericTree) {
  service.addRoute("POST", "/redfish/v1/Managers/*/Actions/Reset", [](const Request& rq, ResourceTree& tree) {
    tree.patch("/redfish/v1/Managers/1/", json(R"({"Reset": true})"));
    Reply r = jsonReply(200, Json::Value(Json::objectValue));
    r.set("X-Route", rq.method);
    return std::optional<Reply>(r);
  });
  std::string t = login();
  Parsed r = send("POST", "/redfish/v1/managers/1/actions/RESET/", "{}", t);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.headers["X-Route"], "POST");
  EXPECT_TRUE((*service.document("/redfish/v1/Managers/1/"))["Reset"].asBool());
}

}  // namespace
