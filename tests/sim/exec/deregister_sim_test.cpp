// The deregister executor with doubles of the service manager and of the
// stop executor, against a registered namespace: the service step, its
// audit event, and the provider removal of DEREGISTER.
#include "ns_sim_fixture.h"

#include "cderegistercommandexecutor.h"
#include "constants.h"
#include "crisinterface.h"
#include "crizeredservicemanager.h"
#include "fakehealthlog.h"
#include "logcapture.h"
#include "probeexecutor.h"
#include "unusedrisinterface.h"

using namespace rest_sim;

namespace {

// Service manager whose uninstall alone is scripted and counted; the other calls return fixed
// values. The outcome of stopping comes from the separate stop executor, so stopService() here has
// no bearing on the cases.
class FakeServiceManager : public CRIZeredServiceManager
{
public:
    explicit FakeServiceManager(int uninstallResult) : uninstallResult(uninstallResult) {}
    int getServiceStatus() override { return 8; }
    int startService() override { return 0; }
    int stopService() override { return 0; }
    int installService(QString) override { return 0; }
    int unInstallService() override
    {
        // Counted before the result is returned, so a failed uninstall counts as well: the row
        // with uninstallResult 1 still expects one uninstall.
        ++uninstalls;
        return uninstallResult;
    }

    int uninstallResult;
    int uninstalls = 0;
};

// One run: the first five members set it up, the rest are what it must leave behind. The rows are
// filled by position, so a member added or moved here shifts every row.
struct DeregisterCase
{
    const char* what;
    bool removeProvider;
    int stopResult;
    int uninstallResult;
    const char* fault; // a fault before the run: "root" (unreadable) or "delete"
    // The code of the service step if that failed, otherwise the code of the provider removal. A
    // failed stop gives 5 even though the removal after it succeeds; 17 shows only because the
    // service step had answered 0.
    int result;
    int uninstalls;
    // The whole standard output, compared exactly: the service line comes first, then the provider
    // line if a removal was tried.
    std::string console;
    QString event;
    // Each run begins with one registered provider, so 1 means it was left in place and 0 that it
    // was removed.
    int providersAfter;
};

using DeregisterSim = NamespaceSim;

TEST_F(DeregisterSim, TheServiceStepDecidesUnlessItSucceededAndDeregisterAlsoRemovesTheProvider)
{
    const std::string ok = "Service deregistration successful\n";
    const std::string removed = "Successfully removed KRT RIS Provider\n";
    // An unreadable root and a failed DELETE both leave the provider behind, but only the second
    // is an error: the first ends with 0 and prints nothing about the provider.
    const DeregisterCase cases[] = {
        {"everything succeeds", true, 0, 0, nullptr, 0, 1, ok + removed, "KRT service deregistration successful", 0},
        {"the namespace cannot be read: no removal", true, 0, 0, "root", 0, 1, ok,
         "KRT service deregistration successful", 1},
        {"the stop fails: no uninstall, the provider goes, its code stays", true, 5, 0, nullptr, 5, 0,
         "Failed to stop service. Service deregistration failed\n" + removed,
         "KRT failed to stop its service. Service deregistration failed", 0},
        {"the uninstall fails: its code stays", true, 0, 1, nullptr, 1, 1, "Service deregistration failed\n" + removed,
         "KRT service deregistration failed", 0},
        {"the removal fails: its code", true, 0, 0, "delete", 17, 1, ok + "Failed to remove the KRT RIS Provider\n",
         "KRT service deregistration successful", 1},
        {"in a SET graph: a failed uninstall, the provider untouched", false, 0, 1, nullptr, 1, 1,
         "Service deregistration failed\n", "KRT service deregistration failed", 1},
    };
    for (const DeregisterCase& c : cases) {
        // Each row gets its own simulator and registration, ended by the TearDown() at the foot of
        // the loop. googletest calls TearDown() once more after the body, so it has to bear a
        // second call.
        start(3);
        auto a = registered();
        ASSERT_EQ(providerCount(), 1);
        // One member of each of the three pages is read here, before the run. The check at the end
        // of the loop depends on it: only pages already held can show whether the removal dropped
        // them.
        CRISInterface ris(*a, false);
        ASSERT_EQ(ris.getString(RIZERED_SETTINGS_NS, REQUEST_STATUS_TAG), "Idle");
        ASSERT_EQ(ris.getBool(RIZERED_NS, IS_SELF_UPDATE_TAG), false);
        setDocument(kInventory, R"({"HasFailedDependencies": false})");
        ASSERT_EQ(ris.getBool(RIZERED_SYSTEM_INVENTORY_NS, INVENTORY_HAS_FAILED_DEPENDENCIES), false);
        FakeHealthLog healthLog;
        FakeSysLog sysLog;
        LogCapture log;
        auto manager = QSharedPointer<FakeServiceManager>::create(c.uninstallResult);
        auto stop = QSharedPointer<ProbeExecutor>::create(false, false, &ris, c.stopResult);
        CDeregisterCommandExecutor deregister(false, false, manager, stop, *a, ris, c.removeProvider);
        // The faults are armed after the setup reads and the construction, so that execute() meets
        // them and not the preparation.
        if (c.fault && std::string(c.fault) == "root")
            failNext("GET", kRoot, 500);
        if (c.fault && std::string(c.fault) == "delete")
            fault(R"({"name": "redfish_status", "count": 1, "method": "DELETE", "status": 500})");

        const int64_t since = lastRequest();
        testing::internal::CaptureStdout();
        EXPECT_EQ(deregister.execute(), c.result) << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.console) << c.what;
        EXPECT_EQ(stop->runs, 1) << c.what;
        EXPECT_EQ(manager->uninstalls, c.uninstalls) << c.what;
        // A list of one, so exactly one audit event is expected: removing the provider, or failing
        // to, adds none of its own.
        EXPECT_EQ(sysLog.lines, QStringList(c.event)) << c.what;
        // The log gets the service line without its newline. For the failed stop, section() cuts
        // the console text down to "Failed to stop service. Service deregistration failed".
        EXPECT_TRUE(log.hasMessage("INFO", c.event == "KRT service deregistration successful"
                                               ? QStringLiteral("Service deregistration successful")
                                               : QString::fromStdString(c.console).section('\n', 0, 0)))
            << c.what;
        EXPECT_EQ(providerCount(), c.providersAfter) << c.what;
        // Without removeProvider the run must not send the simulator a single request.
        if (!c.removeProvider) {
            EXPECT_TRUE(linesSince(since).empty()) << c.what;
        }

        // After a removal the three pages are read afresh on their next use.
        const bool gone = c.console.find(removed) != std::string::npos;
        const int64_t before = lastRequest();
        // initialize() requests a page only if the interface does not already hold it, so the
        // reads counted from here tell kept pages from dropped ones.
        ris.initialize(RIZERED_NS);
        ris.initialize(RIZERED_SETTINGS_NS);
        ris.initialize(RIZERED_SYSTEM_INVENTORY_NS);
        for (const std::string& page : {kRoot, kSettings, kInventory})
            EXPECT_EQ(readsSince(before, page) > 0, gone) << c.what << " " << page;
        TearDown();
    }
}

// The constructor itself must throw, before anything is executed; the null stop executor beside it
// is not what the message names.
TEST(Deregister, ANullServiceManagerIsRefused)
{
    CRISInterface& ris = unusedRisInterface();
    CRISAdapter& adapter = *reinterpret_cast<CRISAdapter*>(&ris);
    try {
        CDeregisterCommandExecutor deregister(false, false, QSharedPointer<CRIZeredServiceManager>(),
                                              QSharedPointer<CCommandExecutor>(), adapter, ris, true);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        // The message contains the name of the pointer type, so renaming that type changes the
        // expected text. An exception not derived from std::runtime_error would pass the catch and
        // fail the test.
        EXPECT_STREQ(e.what(), "Uninitialized pointer of type CRIZeredServiceManagerSharedPtr");
    }
}

} // namespace
