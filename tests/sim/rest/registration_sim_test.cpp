// Provider registration against vsksim on krt.json, as its request log sees
// it: the implicit registration of a fresh management processor, failures
// and their rollback, the register-sequence file, the installed files that
// cannot be read, forced registration and deregistration. The installed
// files are a copy in a folder of the test's own, beside a bin/ folder.
#include "ns_sim_fixture.h"

#include "logrecords.h"
#include "qtprint.h"

#include <QProcess>

using namespace rest_sim;

namespace {

const std::string kProviders = "/redfish/v1/Providers/";
// In sending order, each as method, path and status. The test of failing schemas picks entries by
// index and cuts the path out by position, so both the order and the format matter.
const std::vector<std::string> kSchemaPuts = {
    "PUT /redfish/v1/schemastore/en/KRT.v2_3_6.KRT/ 200",
    "PUT /redfish/v1/schemastore/en/KRTSettings.v2_3_6.KRTSettings/ 200",
    "PUT /redfish/v1/schemastore/en/KRTTaskSettings.v2_3_6.KRTTaskSettings/ 200",
    "PUT /redfish/v1/schemastore/en/KRTSystemInventory.v2_3_6.KRTSystemInventory/ 200",
};
// These appear in recovery alone, ahead of the schemas; an ordinary registration does not send
// them.
const std::vector<std::string> kRegistryPuts = {
    "PUT /redfish/v1/registrystore/registries/en/krtreg.v2_3_6.krtreg/ 200",
    "PUT /redfish/v1/registrystore/registries/jp/krtreg.v2_3_6.krtreg/ 200",
};
// The start of a complete registration: the provider is created first, then its three pages are
// written. Tests of early failures compare against the first entries of this list.
const std::vector<std::string> kProviderAndPages = {
    "POST /redfish/v1/Providers/ 201",
    "PUT " + kRoot + " 200",
    "PUT " + kSettings + " 200",
    "PUT " + kTaskSettings + " 200",
};

class RegistrationSim : public NamespaceSim
{
protected:
    // Left behind when a rollback fails and read by the next registration, which deletes it once
    // the recovery has worked.
    QString sequenceFile() const { return installed(QStringLiteral("KRTRegisterSequence.json")); }
};

// Runs python3-jsonschema's check of the installed schemas over ARGUMENTS.
void expectSchemaCheckPasses(const QString& schemas, const QStringList& arguments)
{
    QProcess check;
    // Merged, so that the failure text below carries the checker's error output as well.
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start(QStringLiteral(KRT_SYSTEM_PYTHON3),
                QStringList{QStringLiteral(KRT_SOURCE_DIR "/tests/support/schemas_check.py"), schemas} + arguments);
    // Waits up to a minute, and also fails if the checker could not be started. In a helper,
    // ASSERT returns from the helper alone; the calling test goes on.
    ASSERT_TRUE(check.waitForFinished(60000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAll().toStdString();
}

} // namespace

// Asking whether the namespace exists is enough to register it: the first GET of the root page
// answers 404, the whole registration follows, and a second GET confirms the page.
TEST_F(RegistrationSim, AFreshManagementProcessorGetsTheProviderThePagesAndTheSchemas)
{
    start(3);
    auto a = adapter();
    const int64_t since = lastRequest();
    EXPECT_TRUE(a->doesZKKRTNameSpaceExists());
    // Fetched once, before the test sends a GET of its own, so the ten entries keep fixed
    // positions for the checks below.
    const Json::Value logged = requestsSince(since);
    EXPECT_EQ(lines(logged), std::vector<std::string>{"GET " + kRoot + " 404"} + kProviderAndPages + kSchemaPuts
                                 + std::vector<std::string>{"GET " + kRoot + " 200"});

    QSharedPointer<CHIntent> root;
    ASSERT_EQ(a->executeRawGetCommand(QString::fromStdString(kRoot), root), 0);
    bool ok = false;
    EXPECT_EQ(root->gs(QStringLiteral("@odata.type"), ok).toStdString(), "#KRT.v2_3_6.KRT");

    // The bodies as they were sent: the three pages against their schemas,
    // the four schemas against the meta-schema.
    ASSERT_EQ(logged.size(), 10u);
    // Indexed like the log: 0 is the first GET and 1 the POST, both left empty, 2 to 4 are the
    // pages and 5 to 8 the schemas. The closing GET at 9 has no entry.
    const QStringList kinds{"", "", "root", "settings", "tasksettings", "schema", "schema", "schema", "schema"};
    QStringList arguments;
    // Starts at 2 to skip the GET and the POST. Each body goes into a file of its own and is
    // passed on as kind and path, for example "root=" followed by the path of sent-2.json. The
    // file is closed at the end of each pass, so it is complete before the checker runs.
    for (int i = 2; i < kinds.size(); ++i) {
        const QString file = QStringLiteral("%1/sent-%2.json").arg(install_.path()).arg(i);
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QByteArray::fromStdString(logged[i]["body"].asString()));
        arguments << kinds[i] + QLatin1Char('=') + file;
    }
    expectSchemaCheckPasses(install_.path() + QStringLiteral("/schemas"), arguments);

    // The root page carries the version and the staging default.
    const Json::Value sentRoot = parse(logged[2]["body"].asString());
    EXPECT_EQ(sentRoot["ServiceVersion"].asString(), "2.3.6.0");
    EXPECT_EQ(sentRoot["StagingDirectory"].asString(), "/tmp/krt/stagingdirectory");
}

// A failed POST makes the adapter read the manager's firmware to choose its explanation: Vsk 5
// v2.10 passes the gate and gets the general message, Vsk 4 v2.29 gets the one about the minimum
// version.
TEST_F(RegistrationSim, AFailedPostIsExplainedAndLeavesNothing)
{
    start(3);
    struct Case
    {
        const char* firmware;
        std::string message;
    };
    const Case cases[] = {
        {"Vsk 5 v2.10", "Failed to register KRT as external provider"},
        {"Vsk 4 v2.29", "Current Vsk version is less than v2.30. Upgrade Vsk firmware to v2.30 or higher"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firmware);
        Json::Value rq = pathOf("/redfish/v1/Managers/1/");
        // A patch of one member; the rest of the manager document stays as it is.
        rq["patch"]["FirmwareVersion"] = c.firmware;
        sim_->command("resource", rq);
        fault(
            R"({"name": "redfish_status", "status": 500, "count": 1, "method": "POST", "path": "/redfish/v1/Providers/"})");
        auto a = adapter();
        const int64_t since = lastRequest();
        EXPECT_EQ(thrownBy([&] { a->initializeZKKRTNS(false); }), c.message);
        // The failed POST is followed by the firmware read alone: no page is written, and there is
        // no provider to delete.
        EXPECT_EQ(linesSince(since),
                  (std::vector<std::string>{"POST /redfish/v1/Providers/ 500", "GET /redfish/v1/Managers/1/ 200"}));
        EXPECT_EQ(providerCount(), 0);
    }
}

// The three blocks build on each other and must keep their order: they share one simulator and one
// installed folder, and the third needs the sequence file and the provider that the second leaves
// behind.
TEST_F(RegistrationSim, APageThatFailsIsRolledBackOrRecordedForTheNextRegistration)
{
    start(3);
    {
        // The Settings page fails, the rollback works: no provider is left.
        fault(
            R"({"name": "redfish_status", "status": 500, "count": 1, "method": "PUT", "path": "/redfish/v1/systems/1/zkkrt/settings/"})");
        // A new adapter in each block starts unregistered, so even the implicit registration runs
        // in full.
        auto a = adapter();
        EXPECT_EQ(thrownBy([&] { a->initializeZKKRTNS(false); }),
                  "Internal error occurred while KRT provider registration, KRT provider deregistered successfully");
        EXPECT_EQ(providerCount(), 0);
        EXPECT_FALSE(QFile::exists(sequenceFile()));
    }
    {
        // The rollback fails too: the file tells which page failed.
        fault(
            R"({"name": "redfish_status", "status": 500, "count": 1, "method": "PUT", "path": "/redfish/v1/systems/1/zkkrt/settings/"})");
        // This rule names no path, because the provider's address is given out by the simulator
        // during the POST.
        fault(R"({"name": "redfish_status", "status": 500, "count": 1, "method": "DELETE"})");
        LogRecordCapture log;
        auto a = adapter();
        EXPECT_EQ(thrownBy([&] { a->initializeZKKRTNS(false); }),
                  "Internal error occurred while KRT provider registration, but not able to deregister KRT provider");
        // Compared as parsed JSON, so spacing in the written file does not matter. A failure at
        // the settings page is recorded as 4.
        EXPECT_EQ(parse(readInstalled("KRTRegisterSequence.json").toStdString()), parse(R"({"RegisterSequence": 4})"));
        EXPECT_TRUE(log.anyContains(QStringLiteral("Recovery file %1 is created").arg(sequenceFile())));
        // The provider whose DELETE failed is still there for the next block to take over.
        EXPECT_EQ(providerCount(), 1);
    }
    {
        // The next complete registration publishes the registries and the
        // schemas from the file, then deletes it.
        auto a = adapter();
        const int64_t since = lastRequest();
        EXPECT_EQ(a->initializeZKKRTNS(false), 0);
        // The schemas go out twice, once with the registration and once from the recovery. A
        // recorded 4 is not 1, so the recovery sends the registries too: 4 + 4 + 2 + 4 = 14
        // requests.
        EXPECT_EQ(linesSince(since), kProviderAndPages + kSchemaPuts + kRegistryPuts + kSchemaPuts);
        EXPECT_FALSE(QFile::exists(sequenceFile()));
        EXPECT_EQ(providerCount(), 1);
    }
}

// Registers once and then plants one sequence file after another, so that the later calls show the
// recovery step by itself.
TEST_F(RegistrationSim, TheRecoveryStepFollowsTheRegisterSequenceFile)
{
    start(3);
    auto a = adapter();
    ASSERT_EQ(a->initializeZKKRTNS(false), 0);
    struct Case
    {
        const char* what;
        QByteArray content; // empty: no file
        std::vector<std::string> requests;
        bool kept;
        QString logged;
    };
    // The number 1 asks for the schemas alone; any other value tried here, even the text "1",
    // brings the registries as well. An unparsable file is kept and sends nothing, since its step
    // cannot be known.
    const Case cases[] = {
        {"no file", "", {}, false, ""},
        {"1: only the schemas", R"({"RegisterSequence": 1})", kSchemaPuts, false,
         "KRT Message Catalog or schema registration is success during recovery attempt"},
        {"2: registries and schemas", R"({"RegisterSequence": 2})", kRegistryPuts + kSchemaPuts, false, ""},
        {"1 as a text counts as another value", R"({"RegisterSequence": "1"})", kRegistryPuts + kSchemaPuts, false, ""},
        {"unparsable: kept, nothing sent",
         "{",
         {},
         true,
         "Failed to read from file ../schemas/KRTRegisterSequence.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case may have left, so that "no file" really means none.
        QFile::remove(sequenceFile());
        if (!c.content.isEmpty())
            writeInstalled(QStringLiteral("KRTRegisterSequence.json"), c.content);
        LogRecordCapture log;
        const int64_t since = lastRequest();
        // The process has registered: an implicit registration only recovers.
        EXPECT_EQ(a->initializeZKKRTNS(false), 0);
        EXPECT_EQ(linesSince(since), c.requests);
        EXPECT_EQ(QFile::exists(sequenceFile()), c.kept);
        if (!c.logged.isEmpty()) {
            EXPECT_TRUE(log.anyContains(c.logged));
        }
    }

    // The registries fail: the file stays for the next attempt.
    writeInstalled(QStringLiteral("KRTRegisterSequence.json"), R"({"RegisterSequence": 5})");
    // The first registry fails, so neither the second one nor the schemas are sent.
    fault(
        R"({"name": "redfish_status", "status": 500, "count": 1, "method": "PUT", "path": "/redfish/v1/registrystore/registries/en/krtreg.v2_3_6.krtreg/"})");
    LogRecordCapture log;
    const int64_t since = lastRequest();
    // The call still returns 0: a failed recovery shows in the log and in the file that stays, not
    // in the result.
    EXPECT_EQ(a->initializeZKKRTNS(false), 0);
    EXPECT_EQ(linesSince(since),
              (std::vector<std::string>{"PUT /redfish/v1/registrystore/registries/en/krtreg.v2_3_6.krtreg/ 500"}));
    EXPECT_TRUE(QFile::exists(sequenceFile()));
    EXPECT_TRUE(log.anyContains("KRT Message Catalog registration failed"));
}

// Lets each of the four schema PUTs fail in turn. The schemas before it are sent, those after it
// are not, and the registration succeeds all the same.
TEST_F(RegistrationSim, ASchemaThatFailsStopsTheSchemasButNotTheRegistration)
{
    start(3);
    struct Case
    {
        int failing;    // index of the schema PUT answered 500
        QString logged; // the record of that failure; empty: none
    };
    const Case cases[] = {
        {0, "Failed to register schema for /redfish/v1/schemastore/en/KRT.v2_3_6.KRT/"},
        {1, "Failed to register schema for /redfish/v1/schemastore/en/KRTSettings.v2_3_6.KRTSettings/"},
        {2, "Failed to register schema for ../schemas/KRTTasksettings_Redfish.json"},
        {3, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        // Cuts the path out of a log line: 4 characters for "PUT " in front and 4 for " 200" at
        // the end, hence the start at 4 and the length less 8.
        const std::string failing = kSchemaPuts[c.failing].substr(4, kSchemaPuts[c.failing].size() - 8);
        fault(R"({"name": "redfish_status", "status": 500, "count": 1, "method": "PUT", "path": ")" + failing + "\"}");
        LogRecordCapture log;
        auto a = adapter();
        const int64_t since = lastRequest();
        // Forced, so that each pass sends the provider and the pages again, whatever an earlier
        // pass has registered.
        EXPECT_EQ(a->initializeZKKRTNS(true), 0);
        // With a failing index of 2, the first two PUTs keep their 200 and the third is added with
        // a 500; the fourth must not appear.
        std::vector<std::string> sent(kSchemaPuts.begin(), kSchemaPuts.begin() + c.failing);
        sent.push_back("PUT " + failing + " 500");
        EXPECT_EQ(linesSince(since), kProviderAndPages + sent);
        const QStringList schemaRecords = log.messages("INFO").filter(QStringLiteral("Failed to register schema"));
        EXPECT_EQ(schemaRecords, c.logged.isEmpty() ? QStringList() : QStringList{c.logged});
        EXPECT_TRUE(log.anyContains("Failed to PUT values to /redfish/v1/schemastore/en/KRT.v2_3_6.KRT/ schemas"));
    }
}

// The blocks share the installed folder, so damage done by one lasts into the next unless it is
// repaired there.
TEST_F(RegistrationSim, AnInstalledFileThatCannotBeReadIsNeverSentAsAnEmptyDocument)
{
    start(3);
    {
        // The root schema is missing: no schema is published, the
        // registration still succeeds.
        QFile::remove(installed(QStringLiteral("KRTSchema_Redfish.json")));
        LogRecordCapture log;
        auto a = adapter();
        const int64_t since = lastRequest();
        EXPECT_EQ(a->initializeZKKRTNS(false), 0);
        EXPECT_EQ(linesSince(since), kProviderAndPages);
        EXPECT_TRUE(log.anyContains(
            QStringLiteral("Failed to read from file %1").arg(installed(QStringLiteral("KRTSchema_Redfish.json")))));
    }
    {
        // An unparsable provider description: no POST at all.
        writeInstalled(QStringLiteral("KRTProvider_Lyn10.json"), "{\"Resources\": [");
        auto a = adapter();
        const int64_t since = lastRequest();
        // Forced, because the first block has already registered and an implicit call would not
        // reach the provider description.
        EXPECT_EQ(thrownBy([&] { a->initializeZKKRTNS(true); }), "Failed to register KRT as external provider");
        // The one request is the firmware read that chooses the message, just as after a POST that
        // was refused.
        EXPECT_EQ(linesSince(since), (std::vector<std::string>{"GET /redfish/v1/Managers/1/ 200"}));
    }
    {
        // A missing initial-values file: that page is not written; the
        // registration rolls back.
        QFile::remove(installed(QStringLiteral("KRTProvider_Lyn10.json")));
        // Repairs the description broken by the block above. QFile::copy does not overwrite an
        // existing file, which is why the broken one is removed first.
        ASSERT_TRUE(QFile::copy(QStringLiteral(KRT_SOURCE_DIR "/schemas/KRTProvider_Lyn10.json"),
                                installed(QStringLiteral("KRTProvider_Lyn10.json"))));
        QFile::remove(installed(QStringLiteral("KRTTasksettings.json")));
        LogRecordCapture log;
        auto a = adapter();
        const int64_t since = lastRequest();
        EXPECT_EQ(thrownBy([&] { a->initializeZKKRTNS(true); }),
                  "Internal error occurred while KRT provider registration, KRT provider deregistered successfully");
        const std::vector<std::string> sent = linesSince(since);
        // An ASSERT, because the iterators below reach three entries into the list.
        ASSERT_GE(sent.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 3),
                  std::vector<std::string>(kProviderAndPages.begin(), kProviderAndPages.begin() + 3));
        // The rollback's requests are not spelled out here; what counts is that none of them
        // touches the task settings page.
        for (const std::string& line : sent)
            EXPECT_EQ(line.find(kTaskSettings), std::string::npos) << line;
        EXPECT_TRUE(log.anyContains(QStringLiteral("Failed to read initial values from %1")
                                        .arg(installed(QStringLiteral("KRTTasksettings.json")))));
    }
}

// Calls the same adapter three times: implicit, implicit again, then forced. The second call sends
// nothing, the third repeats the whole first sequence.
TEST_F(RegistrationSim, ForcedRegistrationSendsEverythingAgainAndImplicitOnlyOnce)
{
    start(3);
    auto a = adapter();
    int64_t since = lastRequest();
    EXPECT_EQ(a->initializeZKKRTNS(false), 0);
    EXPECT_EQ(linesSince(since), kProviderAndPages + kSchemaPuts);

    // Registered in this process: an implicit registration sends nothing.
    since = lastRequest();
    EXPECT_EQ(a->initializeZKKRTNS(false), 0);
    EXPECT_EQ(linesSince(since), std::vector<std::string>());

    since = lastRequest();
    EXPECT_EQ(a->initializeZKKRTNS(true), 0);
    EXPECT_EQ(linesSince(since), kProviderAndPages + kSchemaPuts);
    // The newer POST took the claim over: one provider.
    EXPECT_EQ(providerCount(), 1);
}

// Deregistration reads the provider list, then the member to recognise the tools entry, and
// deletes it by its link. It returns 1 when there is nothing to delete and 0 after a deletion.
TEST_F(RegistrationSim, DeregistrationDeletesTheToolsEntryOrReportsThatThereIsNone)
{
    start(3);
    auto a = adapter();
    int64_t since = lastRequest();
    EXPECT_EQ(a->deregisterRIZeredNS(), 1);
    EXPECT_EQ(linesSince(since), (std::vector<std::string>{"GET /redfish/v1/Providers/ 200"}));

    ASSERT_EQ(a->initializeZKKRTNS(false), 0);
    // The link is taken from the simulator's own document and not assumed. The first member is the
    // right one, as this registration created the sole provider.
    const std::string entry =
        sim_->command("resource", pathOf(kProviders))["document"]["Members"][0]["@odata.id"].asString();
    since = lastRequest();
    EXPECT_EQ(a->deregisterRIZeredNS(), 0);
    EXPECT_EQ(linesSince(since), (std::vector<std::string>{"GET /redfish/v1/Providers/ 200", "GET " + entry + " 200",
                                                           "DELETE " + entry + " 200"}));
    EXPECT_EQ(providerCount(), 0);
}
