// The tool's state reported into the appliance's "InstallState", against
// vsksim on krt.json: for which requestor, the cached request against a fresh
// read of the page (the appliance writing between Krt's read and its
// report), the mapping of an interrupted state, the guard and what each
// report carries.
#include "ns_sim_fixture.h"

#include "constants.h"
#include "crisinterface.h"
#include "logcapture.h"

using namespace rest_sim;

namespace {

// The clock value that SetUp() hands to setClock() for the whole test. reportsSince() accepts a
// report's stamp if it lies less than 60 seconds from this time, so a stamp taken from the host's
// present-day clock fails.
const char* const kNow = "2024-05-18T02:00:00Z";

// The appliance's page with its request in STATE and the optional ids.
std::string page(const char* state)
{
    // Both message ids and the mode are present but empty. Their presence is what counts: a report
    // after such a page carries the values from the tool's Settings, as in fullReport(), not the
    // empty strings from here.
    return std::string(R"({"EnableVskQueuedUpdates": true, "InstallState": {"State": ")") + state
           + R"(", "MessageID": "", "AdditionalMessageIDs": [{"MessageID": ""}], "InstallOrStageOccurredViaMode": ""}})";
}

// The same without the optional ids.
std::string barePage(const char* state)
{
    return std::string(R"({"InstallState": {"State": ")") + state + R"("}})";
}

// The full report of the tool's state STATE as the rows' Settings hold it.
std::string fullReport(const char* state)
{
    // The values match what reader() merges into Settings, so the two must be changed together.
    // The line break inside the raw string is harmless, because the tests compare parsed JSON and
    // not text.
    return std::string(R"({"State": ")") + state
           + R"(", "MessageID": "Success", "AdditionalMessageIDs": [{"MessageID": "StagedInAutoMode"}],
                "InstallOrStageOccurredViaMode": "StagedInAutoMode"})";
}

// Each test gets a CRISInterface from reader() whose cache holds one page, then puts a different
// page on the appliance, calls syncRIZeredtoOS() and looks at the outcome through toolState() and
// reportsSince(). The result code, the tool's stored state and the reports sent are thus checked
// apart from each other.
class ReportsSim : public NamespaceSim
{
protected:
    void SetUp() override
    {
        NamespaceSim::SetUp();
        start(3);
        adapter_ = registered();
        seedAppliance(page("Staged"));
        setClock(kNow);
        // Kept as the base for every later reader() call, which merges into a copy. A state or
        // message id written in one row therefore doesn't leak into the next.
        settings_ = withoutServerMembers(document(kSettings));
    }
    // The tool at REQUESTOR with Settings in STATUS (and CHANGES), the cache
    // holding the page CACHED.
    std::unique_ptr<CRISInterface> reader(const char* requestor, const char* status, const std::string& cached,
                                          const std::string& changes = "{}")
    {
        patchDocument(kRoot, std::string(R"({"OperationRequestor": ")") + requestor + "\"}");
        Json::Value settings = withMembers(settings_, R"({"MessageID": "Success", "InstallOrStageOccurredViaMode":
            "StagedInAutoMode", "AdditionalMessageIDs": [{"MessageID": "StagedInAutoMode"}]})");
        settings["RequestStatus"] = status;
        // CHANGES is merged last, so a row can override what was set above: {"MessageID": null}
        // replaces the "Success" of the default Settings.
        setDocument(kSettings, redfish_sim::compact(withMembers(settings, changes)));
        // The page has to be in place before the loop below initializes OS_SETTINGS_NS, since that
        // read fills the cache. A test that wants cache and page to differ changes the page after
        // this method has returned.
        setDocument(kOsSettings, cached);
        auto ris = std::make_unique<CRISInterface>(*adapter_, false);
        for (const QString& ns : {RIZERED_NS, RIZERED_SETTINGS_NS, OS_SETTINGS_NS})
            EXPECT_EQ(ris->initialize(ns), 0);
        return ris;
    }
    // The "InstallState" reports sent after SINCE, each without its time,
    // which must be the management processor's.
    std::vector<Json::Value> reportsSince(int64_t since)
    {
        std::vector<Json::Value> reports;
        for (Json::Value body : bodiesSince(since, "PATCH", kOsSettings)) {
            // A report may carry "InstallState" and nothing beside it; a further member in the
            // PATCH would write to parts of the page that belong to the appliance.
            EXPECT_EQ(body.getMemberNames(), std::vector<std::string>{"InstallState"});
            Json::Value report = body["InstallState"];
            // A report without the stamp fails as well: the missing member reads as an empty
            // string, which gives an invalid QDateTime.
            const QDateTime at = QDateTime::fromString(
                QString::fromStdString(report["InstalledStateTimestamp"].asString()), Qt::ISODate);
            EXPECT_TRUE(at.isValid()) << report;
            EXPECT_LT(qAbs(at.secsTo(QDateTime::fromString(QString::fromLatin1(kNow), Qt::ISODate))), 60);
            // Taken out once checked, because its exact second varies and the rest can then be
            // compared with fixed JSON.
            report.removeMember("InstalledStateTimestamp");
            reports.push_back(report);
        }
        return reports;
    }
    // Read from vsksim and not from the interface's cache, so it shows whether a changed state
    // really reached the management processor.
    std::string toolState() { return document(kSettings)["RequestStatus"].asString(); }

    std::unique_ptr<CRISAdapter> adapter_;
    Json::Value settings_;
};

} // namespace

TEST_F(ReportsSim, TheStateIsReportedUnlessTheApplianceChangedItOrMayNotBeOverwritten)
{
    enum Fault { None, PageUnreadable, StatusWriteFails, ReportFails, ChangedAfterRead };
    struct Row
    {
        const char* what;
        const char* requestor;
        const char* status; // the tool's "RequestStatus"
        std::string cached;
        // Differs from the cached page in the rows that stand for a change by the appliance. With
        // ChangedAfterRead it is a fragment to patch in, not a whole page.
        std::string fresh; // the page at the report (with ChangedAfterRead: the appliance's PATCH)
        bool messageIdOnly;
        int result;
        const char* statusAfter;
        std::string report; // the one report sent, without its time; empty: none
        const char* logged; // an information record; "?" first: a warning
        Fault fault = None;
        std::string settings = "{}";
    };
    // Result 16 marks a change between cache and page. With "Staged" cached and "Installing" on
    // the page, the tool's "Staged" becomes "StageFailed", which is stored and then reported. If
    // the page holds "Pending" instead, the state is still mapped and stored, but no report goes
    // out, so the new request survives. Equal states give 0 and leave the tool's state alone; two
    // "Pending" states still let the report through, while two "Uninitialized" ones hold it back.
    const Row rows[] = {
        {"the administrator's request: nothing read or sent", "OS Administrator", "Staged", page("Staged"),
         page("Pending"), false, 0, "Staged", "", "Operation requestor is not KMB; skipping update to KMB namespace"},
        {"the appliance in lower case, no change: the full report", "zkkembra", "Staged", page("Staged"),
         page("staged"), false, 0, "Staged", fullReport("Staged"), "No state mismatch in KMB"},
        {"a new request after Krt's read: StageFailed, and the guard keeps the request", "ZKKembra", "Staged",
         page("Staged"), R"({"InstallState": {"State": "Pending"}})", false, 16, "StageFailed", "",
         "State mismatch in KMB detected", ChangedAfterRead},
        {"both pending: the tool's state overwrites it", "ZKKembra", "Staging", page("Pending"), page("Pending"), false,
         0, "Staging", fullReport("Staging"), nullptr},
        {"both uninitialized: the report is skipped", "ZKKembra", "Idle", page("Uninitialized"), page("Uninitialized"),
         false, 0, "Idle", "", "State in KMB name space is pending/uninitialized; skipping update to KMB\n"},
        {"a fresh page without InstallState is a change", "ZKKembra", "Installing", page("Staged"),
         R"({"EnableVskQueuedUpdates": true})", false, 16, "InstallFailed", "", nullptr},
        {"the appliance's first request during the run", "ZKKembra", "Activated", R"({"EnableVskQueuedUpdates": true})",
         page("Pending"), false, 16, "ActivateFailed", "", nullptr},
        {"a change under a state the mapping keeps is still reported", "ZKKembra", "Pending", page("Pending"),
         page("Scheduled"), false, 16, "Pending", fullReport("Pending"), nullptr},
        {"cached without the optional ids: the report leaves them out", "ZKKembra", "Staged", barePage("Staged"),
         page("Staged"), false, 0, "Staged", R"({"State": "Staged", "MessageID": "Success"})", nullptr},
        {"no request in the cache, one on the page: a change, reported without the optional ids", "ZKKembra", "Staged",
         R"({"EnableVskQueuedUpdates": true})", page("Staged"), false, 16, "StageFailed",
         R"({"State": "StageFailed", "MessageID": "Success"})", "InstallState is NUll\n"},
        {"the page unreadable", "ZKKembra", "Staged", page("Staged"), page("Staged"), false, 1, "Staged", "",
         "Failed to read OS Settings name space", PageUnreadable},
        {"the message id alone", "ZKKembra", "Staged", page("Staged"), page("Staged"), true, 0, "Staged",
         R"({"MessageID": "Success"})", nullptr},
        {"the message id over a changed state: the full report", "ZKKembra", "Staged", page("Staged"),
         page("Installing"), true, 16, "StageFailed", fullReport("StageFailed"), nullptr},
        {"the message id, both uninitialized: warned and skipped", "ZKKembra", "Idle", page("Uninitialized"),
         page("Uninitialized"), true, 0, "Idle", "",
         "?State in KMB name space is pending/uninitialized; skipping update to KMB\n"},
        {"the mapped state cannot be written: its code", "ZKKembra", "Staged", page("Staged"), page("Pending"), false,
         17, "Staged", "", nullptr, StatusWriteFails},
        {"a report that fails still gives 0", "ZKKembra", "Staged", page("Staged"), page("Staged"), false, 0, "Staged",
         fullReport("Staged"), nullptr, ReportFails},
        {"no MessageID in the tool's Settings: nothing sent", "ZKKembra", "Staged", page("Staged"), page("Staged"),
         false, 0, "Staged", "", nullptr, None, R"({"MessageID": null})"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Armed before reader() because the one read it waits for is the read made by
        // initialize(OS_SETTINGS_NS). The cache gets the old page and the patch lands right behind
        // it.
        if (r.fault == ChangedAfterRead)
            patchAfterReads(kOsSettings, 1, r.fresh);
        std::unique_ptr<CRISInterface> ris = reader(r.requestor, r.status, r.cached, r.settings);
        if (r.fault != ChangedAfterRead)
            setDocument(kOsSettings, r.fresh);
        // Armed after reader(), whose own GET of this page would otherwise use up the fault.
        if (r.fault == PageUnreadable)
            failNext("GET", kOsSettings, 500);
        if (r.fault == StatusWriteFails)
            failNext("PATCH", kSettings, 500);
        if (r.fault == ReportFails)
            failNext("PATCH", kOsSettings, 500);
        LogCapture log;
        // Taken after all preparation, so that the requests of reader() don't count as reports.
        const int64_t since = lastRequest();
        EXPECT_EQ(ris->syncRIZeredtoOS(r.messageIdOnly), r.result);
        EXPECT_EQ(toolState(), r.statusAfter);
        const std::vector<Json::Value> reports = reportsSince(since);
        if (r.report.empty()) {
            EXPECT_TRUE(reports.empty());
        } else {
            // Exactly one report, equal in every member. In the ReportFails row the PATCH is
            // answered with 500 but still counts as sent.
            EXPECT_EQ(reports, std::vector<Json::Value>{parse(r.report)});
        }
        // Stricter than having no report: for the administrator the page isn't even read.
        if (std::string(r.requestor) == "OS Administrator") {
            EXPECT_TRUE(linesSince(since).empty());
        }
        if (r.logged) {
            // The marker is cut off by moving the pointer one character on, so the text searched
            // for starts after the "?".
            const bool warning = r.logged[0] == '?';
            EXPECT_TRUE(log.has(warning ? "WARN" : "INFO", QString::fromUtf8(r.logged + (warning ? 1 : 0))))
                << log.records().toStdString();
        }
    }
}

TEST_F(ReportsSim, TheCacheFollowsItsOwnReportsButNotTheAppliancesChanges)
{
    // A report becomes the cached state: the next report sees no change.
    std::unique_ptr<CRISInterface> ris = reader("ZKKembra", "Staging", page("Pending"));
    int64_t since = lastRequest();
    EXPECT_EQ(ris->syncRIZeredtoOS(false), 0);
    ASSERT_EQ(ris->setString(RIZERED_SETTINGS_NS, "RequestStatus", "Staged"), 0);
    // Result 0 depends on the cache having followed the first report. The page now says "Staging";
    // a cache still at "Pending" would make the tool's own report look like a change and give 16.
    EXPECT_EQ(ris->syncRIZeredtoOS(false), 0);
    EXPECT_EQ(reportsSince(since),
              (std::vector<Json::Value>{parse(fullReport("Staging")), parse(fullReport("Staged"))}));
    EXPECT_EQ(document(kOsSettings)["InstallState"]["State"], "Staged");

    // A change the appliance made stays a change until the page is read again.
    ris = reader("ZKKembra", "Scheduled", page("Staged"));
    // Set after reader() has read "Staged", so cache and page now disagree.
    setDocument(kOsSettings, page("Pending"));
    since = lastRequest();
    EXPECT_EQ(ris->syncRIZeredtoOS(false), 16);
    // The first call read the page too, yet the difference is still found: comparing doesn't
    // refresh the cache, and asking for the message id alone makes no exception.
    EXPECT_EQ(ris->syncRIZeredtoOS(true), 16);
    EXPECT_TRUE(reportsSince(since).empty());
    // Dropping the namespace and initializing it again reads the page anew. The cache then holds
    // "Pending" like the page, the request no longer counts as a change, and the tool's state
    // overwrites it.
    ris->unInitialize(OS_SETTINGS_NS);
    ASSERT_EQ(ris->initialize(OS_SETTINGS_NS), 0);
    EXPECT_EQ(ris->syncRIZeredtoOS(false), 0);
    // SINCE still dates from before the two refused calls, so this also shows that the three calls
    // together sent one report.
    EXPECT_EQ(reportsSince(since), std::vector<Json::Value>{parse(fullReport("Scheduled"))});
}
