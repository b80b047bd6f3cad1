/*
 * Drives the service in process: request texts go into the service and the parsed replies are
 * checked, often together with the stored tree, the sessions or the request log. Tests that work
 * on resources log in first and pass the token along, since the starting policy refuses requests
 * without one. That login counts as a session and as a log entry, which the expected numbers
 * include. Documents are seeded with setDocument and read back with document, past the request
 * path, while loadSection changes settings in the middle of a test.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "service_fixture.h"

using namespace vsksim::http;
using namespace vsksim::http::test;

namespace {

// None of these texts carries a token, yet the answer is 400 and not 401: the form of a request is
// judged before its sender.
TEST_F(ServiceTest, MalformedRequestsAreRefusedWith400)
{
    // The length case declares 5 bytes but brings the 7 of {"a":1}; the head must match the body
    // exactly.
    const char* cases[] = {
        "GET /redfish/v1/ HTTP/1.0\r\n\r\n",                                // other version
        "GET  /redfish/v1/ HTTP/1.1\r\n\r\n",                               // blank in the line
        "GET /redfish/v1/ HTTP/1.1\r\nHost: x\r\n",                         // no empty line
        "GET /redfish/v1/ HTTP/1.1\nHost: x\n\n",                           // bare line feeds
        "GET /redfish/v1/ HTTP/1.1\r\nBad header\r\n\r\n",                  // no colon
        "PUT /redfish/v1/x HTTP/1.1\r\nContent-Length: 5\r\n\r\n{\"a\":1}", // length does not match
        "PUT /redfish/v1/x HTTP/1.1\r\n\r\n{}",                             // body without length
    };
    for (const char* text : cases)
        EXPECT_EQ(parseReply(service.handle(text)).status, 400) << text;
}

TEST_F(ServiceTest, LoginGivesTokenAndAbsoluteLocationAndLogoutEndsTheSession)
{
    Parsed r = send("POST", kSessions, R"({"UserName":"admin","Password":"pa:ss"})");
    ASSERT_EQ(r.status, 201);
    std::string token = r.headers["X-Auth-Token"];
    EXPECT_FALSE(token.empty());
    std::string location = r.headers["Location"];
    // The Location is absolute, with the default host in front, and the first session of a service
    // gets number 1.
    EXPECT_EQ(location, "https://vsk.test/redfish/v1/SessionService/Sessions/1/");
    EXPECT_EQ(service.sessions().size(), 1u);

    EXPECT_EQ(send("GET", "/redfish/v1/Managers/1/", "", token).status, 200);
    // A session sees itself in the collection, so the count is 1 and not 0.
    EXPECT_EQ(send("GET", kSessions, "", token).json["Members@odata.count"].asInt(), 1);
    // A session may end itself with its own token; from then on the same token counts as unknown,
    // as the 401 below shows.
    EXPECT_EQ(send("DELETE", "/redfish/v1/SessionService/Sessions/1/", "", token).status, 200);
    EXPECT_TRUE(service.sessions().empty());
    EXPECT_EQ(send("GET", "/redfish/v1/Managers/1/", "", token).status, 401);
}

TEST_F(ServiceTest, RequestsWithoutAValidSessionGet401)
{
    EXPECT_EQ(send("POST", kSessions, R"({"UserName":"admin","Password":"wrong"})").status, 401);
    // A login without a password is an incomplete request, 400, while a complete one with the
    // wrong password is 401.
    EXPECT_EQ(send("POST", kSessions, R"({"UserName":"admin"})").status, 400);
    EXPECT_EQ(send("GET", "/redfish/v1/Managers/1/").status, 401);
    EXPECT_EQ(send("GET", "/redfish/v1/Managers/1/", "", "forged").status, 401);
    // Neither the failed logins nor the forged token left a session behind.
    EXPECT_TRUE(service.sessions().empty());

    // The boolean setting opens the service to requests without a token, and loading it alone
    // leaves the documents in place.
    service.loadSection(json(R"({"auth_required": false})"));
    EXPECT_EQ(send("GET", "/redfish/v1/Managers/1/").status, 200);
}

TEST_F(ServiceTest, AnEmptyPatchAnswers200AndChangesNothing)
{
    std::string t = login();
    // Taken as a copy before the requests, since the comparison at the end needs the old state and
    // not the live document.
    const Json::Value before = *service.document("/redfish/v1/Managers/1/");
    // No body at all, an object without members and mere white space all count as an empty patch.
    // The reply still carries the full document.
    for (const char* body : {"", "{}", " \r\n"}) {
        Parsed r = send("PATCH", "/redfish/v1/Managers/1/", body, t);
        EXPECT_EQ(r.status, 200) << "[" << body << "]";
        EXPECT_EQ(r.json["Name"], "Manager") << "[" << body << "]";
    }
    EXPECT_EQ(*service.document("/redfish/v1/Managers/1/"), before);
    EXPECT_EQ(send("PUT", "/redfish/v1/Managers/1/", " ", t).status, 400) << "only a PATCH may come without a body";
}

TEST_F(ServiceTest, PathsMatchWithoutCaseOrTrailingSlash)
{
    std::string t = login();
    // The query is ignored when looking up the document, as are case and the last slash.
    for (const char* path : {"/redfish/v1/Managers/1/", "/REDFISH/v1/managers/1", "/redfish/v1/Managers/1?x=1"}) {
        Parsed r = send("GET", path, "", t);
        EXPECT_EQ(r.status, 200) << path;
        EXPECT_EQ(r.json["Name"], "Manager") << path;
    }
    // Loose matching stops there: another id is still another resource.
    EXPECT_EQ(send("GET", "/redfish/v1/Managers/2/", "", t).status, 404);
}

TEST_F(ServiceTest, WritesAnswer200AndChangeTheTree)
{
    std::string t = login();
    // PATCH merges: nested members merge, null replaces (and stays, as null).
    Parsed p = send("PATCH", "/redfish/v1/managers/1/", R"({"Status":{"Health":"Warning"},"Name":null,"New":1})", t);
    EXPECT_EQ(p.status, 200);
    Json::Value m = *service.document("/redfish/v1/Managers/1/");
    // Only Health was sent, so State surviving shows that the nested object was merged and not
    // replaced.
    EXPECT_EQ(m["Status"]["State"], "Enabled");
    EXPECT_EQ(m["Status"]["Health"], "Warning");
    // Has to come before the line below: operator[] on a non-const Json::Value creates a missing
    // member as null, and would then hide that "Name" had been lost.
    EXPECT_TRUE(m.isMember("Name"));
    EXPECT_TRUE(m["Name"].isNull());
    EXPECT_EQ(m["New"], 1);
    // PATCH needs an existing document, even with an empty patch; creating one is left to PUT and
    // POST.
    EXPECT_EQ(send("PATCH", "/redfish/v1/Nowhere/", "{}", t).status, 404);

    // PUT replaces, or creates and lists the member in its collection.
    EXPECT_EQ(send("PUT", "/redfish/v1/Systems/7/", R"({"Name":"seven"})", t).status, 200);
    EXPECT_EQ((*service.document("/redfish/v1/Systems/"))["Members"][0]["@odata.id"], "/redfish/v1/Systems/7/");

    // POST creates a member of a collection.
    Parsed c = send("POST", "/redfish/v1/systems/", R"({"Name":"new"})", t);
    EXPECT_EQ(c.status, 200);
    // The new member becomes number 1 although 7 exists, so ids do not continue from the highest
    // one. The path keeps the collection's own spelling, not the lower case of the request.
    EXPECT_EQ(c.headers["Location"], "https://vsk.test/redfish/v1/Systems/1/");
    EXPECT_EQ(c.json["Id"], "1");
    Json::Value systems = *service.document("/redfish/v1/Systems/");
    // Number 7 from the PUT and number 1 from the POST.
    EXPECT_EQ(systems["Members@odata.count"], 2);
    // A manager has no list of members, so there is nothing to post into, and the answer is 405.
    EXPECT_EQ(send("POST", "/redfish/v1/Managers/1/", "{}", t).status, 405);
    // Number 7 must outlive this refused write, since it is deleted with success further down.
    EXPECT_EQ(send("PUT", "/redfish/v1/Systems/7/", "not json", t).status, 400);

    // DELETE removes the document, what lies below it and its listing.
    service.setDocument("/redfish/v1/Systems/7/Sub/", Json::Value(Json::objectValue));
    EXPECT_FALSE(service.document("/redfish/v1/Systems/7/")->isMember("Members")) << "a parent gains no list";
    EXPECT_EQ(send("DELETE", "/redfish/v1/Systems/7", "", t).status, 200);
    EXPECT_FALSE(service.document("/redfish/v1/Systems/7/Sub/"));
    // The count goes from 2 to 1: just the deleted member left the list, and number 1 stays.
    EXPECT_EQ((*service.document("/redfish/v1/Systems/"))["Members@odata.count"], 1);
    EXPECT_EQ(send("DELETE", "/redfish/v1/Systems/7", "", t).status, 404);
}

// GETs of unchanged documents are served from what the last GET wrote out:
// every kind of change must show in the next GET.
TEST_F(ServiceTest, EachGetShowsTheTreeAsItIsNow)
{
    std::string t = login();
    const char* manager = "/redfish/v1/Managers/1/";
    // This first GET is what makes the text be kept; without it the later reads could not catch a
    // stale one.
    EXPECT_EQ(send("GET", manager, "", t).json["Name"], "Manager");
    EXPECT_EQ(send("PATCH", manager, R"({"Name":"patched"})", t).status, 200);
    // Read under another spelling, which must not lead to an older copy of the same document.
    EXPECT_EQ(send("GET", "/REDFISH/v1/managers/1", "", t).json["Name"], "patched");
    // Changes the document without a request, so the kept text has to be dropped in the tree and
    // not just by the handling of writes.
    service.setDocument(manager, json(R"({"Name":"replaced"})"));
    EXPECT_EQ(send("GET", manager, "", t).json["Name"], "replaced");

    // The collection itself is not written to in this part. Its count goes 0, 1, 0 because a child
    // comes and goes, so a change to a child must also refresh the parent.
    EXPECT_EQ(send("GET", "/redfish/v1/Systems/", "", t).json["Members@odata.count"], 0);
    EXPECT_EQ(send("PUT", "/redfish/v1/Systems/3/", R"({"Name":"three"})", t).status, 200);
    EXPECT_EQ(send("GET", "/redfish/v1/Systems/", "", t).json["Members@odata.count"], 1); // listed in its parent
    EXPECT_EQ(send("DELETE", "/redfish/v1/Systems/3/", "", t).status, 200);
    EXPECT_EQ(send("GET", "/redfish/v1/Systems/", "", t).json["Members@odata.count"], 0);

    EXPECT_TRUE(service.removeDocument(manager));
    EXPECT_EQ(send("GET", manager, "", t).status, 404);
}

TEST_F(ServiceTest, RedirectRulesAnswer308WithTheirLocation)
{
    std::string t = login();
    // One target is absolute and one is a bare path. Both must come back exactly as given, without
    // a host being added to the second.
    service.addRedirect("/redfish/v1/old/", "https://vsk.test/redfish/v1/Managers/1/");
    service.addRedirect("/redfish/v1/bare/", "/redfish/v1/Managers/1/");
    // Rules match like documents do, without regard to case or the last slash.
    Parsed a = send("GET", "/redfish/v1/OLD", "", t);
    EXPECT_EQ(a.status, 308);
    EXPECT_EQ(a.headers["Location"], "https://vsk.test/redfish/v1/Managers/1/");
    EXPECT_EQ(send("GET", "/redfish/v1/bare/", "", t).headers["Location"], "/redfish/v1/Managers/1/");
}

TEST_F(ServiceTest, FaultsGiveErrorStatusGarbageAndExpiredSessions)
{
    std::string t = login();
    // A fault waits until a request fits both its path and its method, and is then used up. The
    // first GET has another path and the PATCH another method, so both pass; the next GET of the
    // manager gets 500 and the one after it is normal again.
    fault(R"({"name": "redfish_status", "status": 500, "path": "/redfish/v1/Managers/1/", "method": "GET"})");
    EXPECT_EQ(send("GET", "/redfish/v1/", "", t).status, 200); // aimed elsewhere: kept
    EXPECT_EQ(send("PATCH", "/redfish/v1/Managers/1/", "{}", t).status, 200);
    EXPECT_EQ(send("GET", "/redfish/v1/Managers/1/", "", t).status, 500);
    EXPECT_EQ(send("GET", "/redfish/v1/Managers/1/", "", t).status, 200);

    // Without a path or method the fault hits the next request, and without a status it answers
    // 503.
    fault(R"({"name": "redfish_status"})");
    EXPECT_EQ(send("GET", "/redfish/v1/", "", t).status, 503);

    fault(R"({"name": "redfish_garbage", "text": "nonsense"})");
    // The reply is compared as raw text because it has no status line or headers for parseReply to
    // read.
    EXPECT_EQ(service.handle(requestText("GET", "/redfish/v1/", "", t)), "nonsense");

    // The sessions are dropped before the token is checked, so even the request that sets off the
    // fault gets 401 with a token that was good a moment ago.
    fault(R"({"name": "redfish_session_expiry"})");
    EXPECT_EQ(send("GET", "/redfish/v1/", "", t).status, 401);
    EXPECT_TRUE(service.sessions().empty());
}

TEST_F(ServiceTest, SavedSectionRestoresDocumentsButNoSessions)
{
    std::string t = login();
    send("PUT", "/redfish/v1/Systems/1/", R"({"Name":"kept"})", t);
    // A bare service without the fixture's documents or account, so whatever it shows below came
    // from the saved section.
    Service restarted;
    restarted.loadSection(service.saveSection());
    EXPECT_EQ((*restarted.document("/redfish/v1/systems/1"))["Name"], "kept");
    EXPECT_TRUE(restarted.sessions().empty());
    EXPECT_EQ(restarted.settings()["accounts"][0]["user"], "admin");
}

TEST_F(ServiceTest, RoutesAnswerBeforeTheGenericTree)
{
    // The star stands for the manager's id. The request below differs from the pattern in case and
    // has a trailing slash, and must still reach the handler.
    service.addRoute("POST", "/redfish/v1/Managers/*/Actions/Reset", [](const Request& rq, ResourceTree& tree) {
        // The handler works on the tree directly, so its change must be in the stored document
        // when the reply is back.
        tree.patch("/redfish/v1/Managers/1/", json(R"({"Reset": true})"));
        Reply r = jsonReply(200, Json::Value(Json::objectValue));
        // A mark that only this handler sets, proving that the reply came from the route.
        r.set("X-Route", rq.method);
        return std::optional<Reply>(r);
    });
    std::string t = login();
    Parsed r = send("POST", "/redfish/v1/managers/1/actions/RESET/", "{}", t);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.headers["X-Route"], "POST");
    EXPECT_TRUE((*service.document("/redfish/v1/Managers/1/"))["Reset"].asBool());
}

TEST_F(ServiceTest, RequestLogKeepsWhatCameFromWhereWithFiltersClearAndCap)
{
    std::string t = login();
    Context control;
    control.source = "control";
    Context http;
    http.source = "http";
    send("GET", "/redfish/v1/MANAGERS/1?x=1", "", t, control);
    send("PATCH", "/redfish/v1/Managers/1/", R"({"Name":"m"})", t, http);
    // Not even a request, and without a source given, but it is logged all the same with its 400.
    service.handle("BROKEN\r\n\r\n");

    Json::Value all = service.requests({}, false)["requests"];
    // The login, the GET, the PATCH and the broken text, oldest first. The login was sent without
    // a context and so counts as coming from "channel".
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0]["source"], "channel");
    EXPECT_EQ(all[0]["method"], "POST");
    EXPECT_EQ(all[0]["status"], 201);
    EXPECT_EQ(all[1]["source"], "control");
    EXPECT_EQ(all[1]["path"], "/redfish/v1/MANAGERS/1?x=1") << "the path as it was sent";
    EXPECT_EQ(all[1]["headers"]["X-Auth-Token"], t);
    EXPECT_EQ(all[2]["source"], "http");
    EXPECT_EQ(all[2]["body"], R"({"Name":"m"})");
    EXPECT_EQ(all[2]["status"], 200);
    EXPECT_EQ(all[3]["status"], 400);

    RequestLog::Filter byPath;
    // The filter ignores case, the query and the last slash, so it finds both the GET with "?x=1"
    // and the PATCH, though the log keeps the paths as they were sent.
    byPath.path = "/redfish/v1/managers/1/";
    EXPECT_EQ(service.requests(byPath, false)["requests"].size(), 2u);
    RequestLog::Filter byMethod;
    // Lower case on purpose: the log holds "PATCH", and the filter must match it anyway.
    byMethod.method = "patch";
    byMethod.source = "http";
    EXPECT_EQ(service.requests(byMethod, false)["requests"].size(), 1u);
    RequestLog::Filter since;
    // The bound itself is left out: counting from the third entry returns just the fourth.
    since.since = all[2]["seq"].asUInt64();
    // True as second argument empties the log after reading. It empties all of it, not only the
    // one entry that passed the filter, as the next read shows.
    EXPECT_EQ(service.requests(since, true)["requests"].size(), 1u);
    Json::Value cleared = service.requests({}, false);
    EXPECT_TRUE(cleared["requests"].empty());
    // The last sequence number survives the clearing, so a caller can go on from there without
    // missing or repeating entries.
    EXPECT_EQ(cleared["last"], all[3]["seq"]);

    // With room for two, the three GETs of managers 0, 1 and 2 push out the oldest. Managers 1 and
    // 2 remain, and one entry is counted as dropped.
    service.loadSection(json(R"({"request_log_size": 2})"));
    for (int i = 0; i < 3; ++i)
        send("GET", "/redfish/v1/Managers/" + std::to_string(i) + "/", "", t);
    Json::Value capped = service.requests({}, false);
    ASSERT_EQ(capped["requests"].size(), 2u);
    EXPECT_EQ(capped["requests"][0]["path"], "/redfish/v1/Managers/1/");
    EXPECT_EQ(capped["dropped"].asInt(), 1);
}

TEST_F(ServiceTest, StatusFaultsCarryARawBodyAndAimAtAQuery)
{
    std::string t = login();
    // The query is part of the aim here. A read without it passes and leaves the fault waiting,
    // while the expanded one matches despite its lower case and missing slash.
    fault(R"({"name": "redfish_status", "status": 200, "body": "[]", "path": "/redfish/v1/Systems/?$expand=."})");
    EXPECT_EQ(send("GET", "/redfish/v1/Systems/", "", t).json["Members@odata.count"], 0) << "the plain read is spared";
    Parsed r = send("GET", "/redfish/v1/systems?$expand=.", "", t);
    EXPECT_EQ(r.status, 200);
    // The given body takes the place of the document even though the status is 200, so the client
    // sees success with content of the wrong shape.
    EXPECT_EQ(r.body, "[]");

    fault(R"({"name": "redfish_status", "status": 400,
            "body": "Maximum number of connections are already established"})");
    // This body is not JSON, so the raw reply is checked. The version, a blank and the status make
    // up the 12 characters compared, and the body starts 4 after the beginning of the empty line.
    std::string text = service.handle(requestText("PATCH", "/redfish/v1/Managers/1/", "{}", t));
    EXPECT_EQ(text.compare(0, 12, "HTTP/1.1 400"), 0) << text;
    EXPECT_EQ(text.substr(text.find("\r\n\r\n") + 4), "Maximum number of connections are already established");
}

TEST_F(ServiceTest, ExpandedCollectionsCarryTheMembersDocuments)
{
    std::string t = login();
    service.setDocument("/redfish/v1/Systems/1/", json(R"({"Name": "one"})"));
    // Set after the member, so that this list stands as written, including a link to a document
    // that does not exist.
    service.setDocument("/redfish/v1/Systems/", json(R"({"Members": [{"@odata.id": "/redfish/v1/Systems/1/"},
      {"@odata.id": "/redfish/v1/Systems/gone/"}]})"));
    Parsed plain = send("GET", "/redfish/v1/Systems/", "", t);
    // The stored document has no count; it is worked out from the list when read, and the dead
    // link counts too.
    EXPECT_EQ(plain.json["Members@odata.count"], 2);
    EXPECT_EQ(plain.json["Members"][0], json(R"({"@odata.id": "/redfish/v1/Systems/1/"})"));
    Parsed full = send("GET", "/redfish/v1/Systems/?$expand=.", "", t);
    // The member's document is merged with its link, and the entry keeps the id.
    EXPECT_EQ(full.json["Members"][0], json(R"({"@odata.id": "/redfish/v1/Systems/1/", "Name": "one"})"));
    // A member without a document stays a plain link and does not make the whole read fail.
    EXPECT_EQ(full.json["Members"][1], json(R"({"@odata.id": "/redfish/v1/Systems/gone/"})"));
    EXPECT_EQ(full.json["@odata.id"], "/redfish/v1/Systems/");
}

TEST_F(ServiceTest, VirtualMediaImageInsertsAndEjects)
{
    std::string t = login();
    const std::string cd = "/redfish/v1/Managers/1/VirtualMedia/2/";
    service.setDocument(cd, json(R"({"MediaTypes": ["CD", "DVD"], "Image": null, "Inserted": false})"));
    // The patch does not mention Inserted; the service derives it from the image. The other
    // members are merged as usual.
    Parsed r = send("PATCH", cd, R"({"Image": "http://h/b.iso", "Oem": {"Zk": {"BootOnNextServerReset": false}}})", t);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.json["Inserted"], true);
    EXPECT_EQ(r.json["Oem"]["Zk"]["BootOnNextServerReset"], false);
    // A patch without an image must leave the medium in, so Inserted cannot simply be worked out
    // from what was sent.
    EXPECT_EQ(send("PATCH", cd, R"({"WriteProtected": true})", t).json["Inserted"], true);
    Json::Value ejected = send("PATCH", cd, R"({"Image": null})", t).json;
    EXPECT_EQ(ejected["Inserted"], false);
    // Asked before the member is read, because reading it with operator[] would create it as null.
    EXPECT_TRUE(ejected.isMember("Image"));
    EXPECT_TRUE(ejected["Image"].isNull());
    // Setting an image does not create the device.
    EXPECT_EQ(send("PATCH", "/redfish/v1/Managers/1/VirtualMedia/9/", R"({"Image": "x"})", t).status, 404);
}

// Only a changed image reaches the host side: inserting the same image
// again, a PATCH without "Image" and a second eject are not news.
TEST_F(ServiceTest, ChangedImagesAreToldWithTheDevicesMediaTypes)
{
    std::string t = login();
    const std::string cd = "/redfish/v1/Managers/1/VirtualMedia/2/";
    const std::string floppy = "/redfish/v1/Managers/1/VirtualMedia/1/";
    service.setDocument(cd, json(R"({"MediaTypes": ["CD", "DVD"], "Image": null})"));
    service.setDocument(floppy, json(R"({"MediaTypes": ["Floppy"], "Image": null})"));
    // The observer writes into this list by reference, so it has to live until the last PATCH
    // below.
    std::vector<std::string> told;
    service.setMediaObserver([&](const std::vector<std::string>& types, const std::string& image) {
        // One text for each call: the media types with a comma after each, a bar, then the image.
        // Nothing behind the bar means the medium was ejected.
        std::string line;
        for (const auto& type : types)
            line += type + ",";
        told.push_back(line + "|" + image);
    });
    // Seven patches give four calls. The first, fourth and fifth change the CD's image from
    // nothing to a, then b, then back to nothing, and the last one fills the floppy. The second
    // repeats an image, the third has none, and the sixth ejects an empty drive.
    const struct
    {
        std::string path, body;
    } patches[] = {
        {cd, R"({"Image": "http://h/a.iso"})"},
        {cd, R"({"Image": "http://h/a.iso"})"},
        {cd, R"({"WriteProtected": false})"},
        {cd, R"({"Image": "http://h/b.iso"})"},
        {cd, R"({"Image": null})"},
        {cd, R"({"Image": null})"},
        {floppy, R"({"Image": "http://h/f.img"})"},
    };
    for (const auto& p : patches)
        EXPECT_EQ(send("PATCH", p.path, p.body, t).status, 200) << p.body;
    EXPECT_EQ(told, (std::vector<std::string>{"CD,DVD,|http://h/a.iso", "CD,DVD,|http://h/b.iso", "CD,DVD,|",
                                              "Floppy,|http://h/f.img"}));
}

TEST_F(ServiceTest, ClockIsTheHostTimeMovedByItsOffset)
{
    std::string t = login();
    // The stored time is empty; the service fills it in on reading and leaves the other members
    // alone.
    service.setDocument("/redfish/v1/Managers/1/DateTime/", json(R"({"DateTime": "", "Name": "clock"})"));
    // 86400 seconds are one day, far more than the tolerance below, so an ignored offset could not
    // pass.
    service.setClockOffset(86400);
    std::time_t expected = std::time(nullptr) + 86400;
    Parsed r = send("GET", "/redfish/v1/Managers/1/DateTime/", "", t);
    std::string text = r.json["DateTime"].asString();
    std::tm tm{};
    const char* end = strptime(text.c_str(), "%Y-%m-%dT%H:%M:%SZ", &tm);
    // strptime returns null on a mismatch and otherwise the first character it did not use, so
    // both parts are needed to rule out trailing text.
    ASSERT_TRUE(end && *end == '\0') << text;
    // timegm reads the fields as UTC, which the "Z" promises; mktime would shift them by the
    // host's time zone. Five seconds allow for the time between the two readings.
    EXPECT_NEAR(static_cast<double>(timegm(&tm)), static_cast<double>(expected), 5.0);
    EXPECT_EQ(r.json["Name"], "clock");

    Service restarted;
    restarted.loadSection(service.saveSection());
    EXPECT_EQ(restarted.clockOffset(), 86400) << "the offset outlives a restart";
}

TEST_F(ServiceTest, AFrozenClockMovesOnlyWhenSetOrAdvancedAndRunsOnFromThereWhenThawed)
{
    std::string t = login();
    service.setDocument("/redfish/v1/Managers/1/DateTime/", json(R"({"DateTime": ""})"));
    // Sends a new GET at each call, so every reading comes through the service and not from a
    // saved value.
    auto reading = [&] { return send("GET", "/redfish/v1/Managers/1/DateTime/", "", t).json["DateTime"].asString(); };
    // Frozen before the time is set, so that the exact comparisons below do not depend on how fast
    // the test runs.
    service.freezeClock(true);
    service.setClockTo(1780315200); // 2026-06-01T12:00:00Z
    EXPECT_TRUE(service.clockFrozen());
    EXPECT_EQ(reading(), "2026-06-01T12:00:00Z");
    // 120 seconds move the frozen reading from 12:00:00 to 12:02:00.
    service.advanceClock(120);
    EXPECT_EQ(reading(), "2026-06-01T12:02:00Z");
    service.freezeClock(false);
    EXPECT_FALSE(service.clockFrozen());
    // The start of 1780315200 plus the 120 seconds. Thawing must not fall back to the host's time;
    // the tolerance covers what has passed since.
    EXPECT_NEAR(static_cast<double>(service.clockNow()), 1780315320.0, 5.0) << "runs on from its reading";
}

} // namespace
