// The management-processor queries against vsksim on krt.json: firmware and
// the gate, the access messages, the TPM, the provider links, the clock and
// reachability, over documents seeded in vsksim's tree.
#include "ns_sim_fixture.h"

#include "logrecords.h"
#include "qtprint.h"

#include <QTemporaryDir>

#include <cmath>

using namespace rest_sim;

namespace {

// The fault rules further down spell this path out again inside their JSON text, so a change here
// has to be repeated there.
const std::string kManager = "/redfish/v1/Managers/1/";
const std::string kSystem1 = "/redfish/v1/Systems/1/";

// The message texts are compared whole with what the adapter throws, so a change of wording on
// either side fails the tests.
const std::string kFirmwareTooOld = "Current Vsk version is less than v2.30. Upgrade Vsk firmware to v2.30 or higher";
const std::string kUnauthorized = "The Vsk refused KRT's requests as unauthorized (HTTP 401). Use krt -set "
                                  "vskusername=<username> vskpassword=<password> to set Vsk credentials it accepts.";
const std::string kNoDriver =
    "Vsk Channel Interface Driver is not installed; KRT cannot function with out Vsk Channel Interface Driver";
const std::string kCommunication =
    "Communication to Vsk failed. If Vsk is configured in any of the higher security modes, then use krt -set "
    "vskusername=<username> vskpassword=<password> to set the Vsk credentials.";
const std::string kHigherSecurity =
    "Vsk is in a higher security mode. KRT needs credentials to communicate with Vsk. Use krt -set "
    "vskusername=<username> vskpassword=<password> to set the Vsk credentials.";

// The host's esxcli stand-in on PATH, knowing the channel driver or not,
// while the object lives.
class DriverStandIn
{
public:
    // Both variables are saved in the initializer list, before the body replaces them, so that the
    // destructor can put them back.
    explicit DriverStandIn(bool installed) : m_path(qgetenv("PATH")), m_state(qgetenv("KRT_DEVHOST_STATE"))
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("calls"));
        // An installed driver is a vibs file holding the line "vsk"; a missing one is no file at
        // all. The QFile closes, and so flushes, at the end of this block, before the environment
        // points to the folder.
        if (installed) {
            QFile vibs(m_dir.filePath(QStringLiteral("vibs")));
            EXPECT_TRUE(vibs.open(QIODevice::WriteOnly));
            vibs.write("vsk\n");
        }
        qputenv("KRT_DEVHOST_STATE", m_dir.path().toUtf8());
        qputenv("PATH", QByteArray(KRT_SOURCE_DIR "/devhost/bin:") + m_path);
    }
    ~DriverStandIn()
    {
        qputenv("PATH", m_path);
        // qgetenv gives the same empty value for an unset and an empty variable, so both end up
        // unset here.
        if (m_state.isEmpty())
            qunsetenv("KRT_DEVHOST_STATE");
        else
            qputenv("KRT_DEVHOST_STATE", m_state);
    }

private:
    QByteArray m_path;
    QByteArray m_state;
    // Removes its folder when destroyed, which happens after the destructor's body: by then the
    // environment no longer names it.
    QTemporaryDir m_dir;
};

class QueriesSim : public NamespaceSim
{
protected:
    // Reads the whole manager document and writes it back with this one member changed, so the
    // others stay as they were. An empty text leaves the member out instead of storing an empty
    // string.
    void setFirmware(const std::string& text)
    {
        Json::Value manager = document(kManager);
        manager.removeMember("FirmwareVersion");
        if (!text.empty())
            manager["FirmwareVersion"] = text;
        setDocument(kManager, redfish_sim::compact(manager));
    }
    std::string accessMessage(CRISAdapter& a)
    {
        return thrownBy([&] { a.VskversionAndFWLcheckMessaging(); });
    }
};

} // namespace

// Sends each firmware text through the parser, the gate and the message. One adapter serves the
// whole table, so a result kept from an earlier case would show as a failure in a later one.
TEST_F(QueriesSim, TheFirmwareGatePassesTheMinimumItselfAndExplainsEachRefusal)
{
    start(3);
    // With the driver present, an unreadable version ends in the communication message; without
    // it, the missing driver would be named instead.
    DriverStandIn driver(true);
    auto a = adapter();
    struct Case
    {
        std::string firmware; // empty: no "FirmwareVersion"
        // What getVskFirmwareVersion returns: 0 when the text yields a version, 1 when it does
        // not.
        int code;
        int type;
        double version;
        // What the gate returns: 0 to pass, 24 for firmware that is too old, or the parser's own
        // code 1.
        int gate;
        std::string message; // empty: the gate passes, nothing thrown
    };
    // The minimum of 2.30 binds Vsk 4, while Vsk 5 passes with 1.10. Versions compare as numbers,
    // so 10.05 is newer than 2.30. Further decimals are cut, not rounded: v2.345 gives 2.34. Two
    // decimals, a digit before the point, the capital V and a known generation are all required;
    // v2.3 therefore fails.
    const Case cases[] = {
        {"Vsk 4 v2.30", 0, 4, 2.30, 0, ""},
        {"Vsk 4 v2.29", 0, 4, 2.29, 24, kFirmwareTooOld},
        {"Vsk 4 v2.31", 0, 4, 2.31, 0, ""},
        {"Vsk 4 v10.05", 0, 4, 10.05, 0, ""},
        {"Vsk 5 v1.10", 0, 5, 1.10, 0, ""},
        {"Firmware: Vsk 4 v2.50 Mar 03 2026", 0, 4, 2.50, 0, ""},
        {"Vsk 4 Vsk 5 v1.10", 0, 5, 1.10, 0, ""},
        {"Vsk 4 v2.345", 0, 4, 2.34, 0, ""},
        {"Vsk 4 v.30", 1, -1, -1, 1, kCommunication},
        {"Vsk 4 v2.3", 1, -1, -1, 1, kCommunication},
        {"vsk 4 v2.30", 1, -1, -1, 1, kCommunication},
        {"Vsk 3 v9.99", 1, -1, -1, 1, kCommunication},
        {"", 1, -1, -1, 1, kCommunication},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        setFirmware(c.firmware);
        // The failing cases expect these -1 values back: a failed parse must leave both outputs
        // alone.
        int type = -1;
        float version = -1;
        EXPECT_EQ(a->getVskFirmwareVersion(type, version), c.code);
        EXPECT_EQ(type, c.type);
        // The version is a float, which cannot hold 2.30 exactly. The tolerance absorbs that and
        // stays far below the 0.01 between neighbouring versions.
        EXPECT_NEAR(version, c.version, 1e-5);
        EXPECT_EQ(a->VskversionAndFWLcheck(), c.gate);
        EXPECT_EQ(accessMessage(*a), c.message);
    }
}

// Takes the same manager read through a 401 and a 500. The faults have a count of 1, so each is
// set again before the next call.
TEST_F(QueriesSim, AccessMessagesNameTheRefusedLoginTheDriverOrTheSecurityMode)
{
    start(3);
    auto a = adapter();
    // Without credentials the client has no new login to repeat a 401 with.
    const std::string refused =
        R"({"name": "redfish_status", "status": 401, "count": 1, "method": "GET", "path": "/redfish/v1/Managers/1/"})";
    fault(refused);
    int type = 0;
    float version = 0;
    // Taken right before the call, so that the log excerpt holds this call's requests alone.
    const int64_t since = lastRequest();
    EXPECT_EQ(a->getVskFirmwareVersion(type, version), 25);
    EXPECT_EQ(linesSince(since), (std::vector<std::string>{"GET /redfish/v1/Managers/1/ 401"}));
    fault(refused);
    EXPECT_EQ(a->VskversionAndFWLcheck(), 25);
    fault(refused);
    EXPECT_EQ(accessMessage(*a), kUnauthorized);

    const std::string broken =
        R"({"name": "redfish_status", "status": 500, "count": 1, "method": "GET", "path": "/redfish/v1/Managers/1/"})";
    {
        DriverStandIn driver(false);
        fault(broken);
        EXPECT_EQ(accessMessage(*a), kNoDriver);
    }
    {
        // Production: the plain communication message.
        DriverStandIn driver(true);
        fault(broken);
        EXPECT_EQ(accessMessage(*a), kCommunication);
    }
}

TEST_F(QueriesSim, WithoutCredentialsInAHigherSecurityModeTheMessageSaysSo)
{
    // No fault is set and the driver is present, so the message comes from the way the simulator
    // is started: 4 here, 3 in the other tests.
    start(4);
    DriverStandIn driver(true);
    auto a = adapter();
    EXPECT_EQ(accessMessage(*a), kHigherSecurity);
}

// tpmCheck returns 0 as soon as one module's state reads "Enabled" in either case, 1 when none
// does, and 26 when the system document cannot be read.
TEST_F(QueriesSim, TheTpmIsEnabledWhenAnyModuleSaysSo)
{
    start(3);
    auto a = adapter();
    struct Case
    {
        const char* what;
        std::string modules; // the "TrustedModules" member; empty: none
        int code;
    };
    // "TrustedModules" may be a list or a single object. A module without a status is passed over
    // and does not end the search.
    const Case cases[] = {
        {"one enabled", R"([{"Status": {"State": "Enabled"}}])", 0},
        {"a single object, lower case", R"({"Status": {"State": "enabled"}})", 0},
        {"without status, then enabled", R"([{"FirmwareVersion": "7"}, {"Status": {"State": "Enabled"}}])", 0},
        {"disabled", R"([{"Status": {"State": "Disabled"}}, {"Status": {}}])", 1},
        {"an empty list", "[]", 1},
        {"no module list", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Json::Value system = document(kSystem1);
        // Removed first, so that an empty text tests a missing member, which is not the same
        // document as the empty list "[]".
        system.removeMember("TrustedModules");
        if (!c.modules.empty())
            system["TrustedModules"] = parse(c.modules);
        setDocument(kSystem1, redfish_sim::compact(system));
        EXPECT_EQ(a->tpmCheck(), c.code);
    }

    // Unreadable: 26, logged unless the answer was 401.
    const QString logged = QStringLiteral("Error while querying /redfish/v1/Systems/1/");
    {
        // Each block has its own capture, so a record from one failure cannot decide the check of
        // the other.
        LogRecordCapture log;
        fault(
            R"({"name": "redfish_status", "status": 401, "count": 1, "method": "GET", "path": "/redfish/v1/Systems/1/"})");
        EXPECT_EQ(a->tpmCheck(), 26);
        EXPECT_FALSE(log.anyContains(logged));
    }
    {
        LogRecordCapture log;
        fault(
            R"({"name": "redfish_status", "status": 500, "count": 1, "method": "GET", "path": "/redfish/v1/Systems/1/"})");
        EXPECT_EQ(a->tpmCheck(), 26);
        EXPECT_TRUE(log.anyContains(logged));
    }
}

TEST_F(QueriesSim, ProviderLinksFindTheToolsEntryAndTheOsSettings)
{
    start(3);
    auto a = adapter();
    QString provider = "none", ns = "none", type = "none", os = "none";
    // Finding nothing still returns 0 and leaves the four strings as they were; a caller has to
    // look at them to know.
    EXPECT_EQ(a->getRISLinksForRIZeredAndOSSettings(provider, ns, type, os), 0);
    EXPECT_EQ((QStringList{provider, ns, type, os}), (QStringList{"none", "none", "none", "none"}));

    setDocument(
        "/redfish/v1/Providers/3/",
        R"({"Resources": [{"href": "/redfish/v1/systems/1/ZKKRT/"}, {"href": "/redfish/v1/systems/1/zkserversettings/"}]})");
    setDocument(
        "/redfish/v1/Providers/4/",
        R"({"Resources": [{"Type": "KRTSettings.v2_3_6.KRTSettings"}, {"href": "/redfish/v1/Systems/1/ZKKRT/", "Type": "KRT.v2_3_6.KRT"}]})");
    setDocument("/redfish/v1/Providers/5/", R"({"Resources": [{"href": "/redfish/v1/other/zkkrt/", "Type": "Late"}]})");
    // The member without a link costs no request. Provider 3 has a matching link but no "Type", so
    // it supplies the OS settings alone; provider 4 supplies the tools entry. Provider 5 would
    // bring in "Late" if the search ran on.
    setDocument("/redfish/v1/Providers/",
                R"({"Members": [{"Name": "no link"}, {"@odata.id": "/redfish/v1/Providers/3/"},
                                {"@odata.id": "/redfish/v1/Providers/4/"}, {"@odata.id": "/redfish/v1/Providers/5/"}]})");
    int64_t since = lastRequest();
    EXPECT_EQ(a->getRISLinksForRIZeredAndOSSettings(provider, ns, type, os), 0);
    EXPECT_EQ((QStringList{provider, ns, type, os}),
              (QStringList{"/redfish/v1/Providers/4/", "/redfish/v1/Systems/1/ZKKRT/", "KRT.v2_3_6.KRT",
                           "/redfish/v1/systems/1/zkserversettings/"}));
    // Both found after the third member: the fourth is not read.
    EXPECT_EQ(linesSince(since),
              (std::vector<std::string>{"GET /redfish/v1/Providers/ 200", "GET /redfish/v1/Providers/3/ 200",
                                        "GET /redfish/v1/Providers/4/ 200"}));

    // A member that cannot be read ends the search with its code.
    setDocument(
        "/redfish/v1/Providers/",
        R"({"Members": [{"@odata.id": "/redfish/v1/Providers/9/"}, {"@odata.id": "/redfish/v1/Providers/4/"}]})");
    provider = ns = type = os = "none";
    since = lastRequest();
    EXPECT_EQ(a->getRISLinksForRIZeredAndOSSettings(provider, ns, type, os), 66);
    EXPECT_EQ(provider, "none");
    // The list and the unreadable member: provider 4 is not tried, although it would match.
    EXPECT_EQ(linesSince(since).size(), 2u);
}

TEST_F(QueriesSim, ClockRawGetAndReachability)
{
    start(3);
    auto a = adapter();
    sim_->command("clock", parse(R"({"set": "2026-05-01T10:20:30Z"})"));
    // Compared down to the minute, so the seconds may move on: a start at 10:20:30 leaves half a
    // minute.
    EXPECT_EQ(a->getVskTime().left(16), "2026-05-01T10:20");
    EXPECT_TRUE(a->isVSKAccessible());

    QSharedPointer<CHIntent> manager;
    EXPECT_EQ(a->executeRawGetCommand(QString::fromStdString(kManager), manager), 0);
    bool ok = false;
    EXPECT_EQ(manager->gs(QStringLiteral("FirmwareVersion"), ok), "Vsk 5 v2.10");

    LogRecordCapture log;
    fault(
        R"({"name": "redfish_status", "status": 500, "count": 1, "method": "GET", "path": "/redfish/v1/Managers/1/DateTime/"})");
    // A failed clock read gives an empty string and a log record, not an exception.
    EXPECT_EQ(a->getVskTime(), QString());
    EXPECT_TRUE(log.anyContains("Unable to get VSK Time at this moment."));
    // A 503 on the managers collection is enough to make the processor count as unreachable.
    fault(R"({"name": "redfish_status", "status": 503, "count": 1, "method": "GET", "path": "/redfish/v1/Managers/"})");
    EXPECT_FALSE(a->isVSKAccessible());
}
