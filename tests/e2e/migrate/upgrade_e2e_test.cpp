// An upgrade as an administrator makes it, with the installed krt in the
// stand-in host laid out as the installer leaves it (installed.host): an
// earlier version's folder 2_3_5_0 with its database and key file, its
// settings backup and its provider's pages with one Pending entry; then
// krt -migratedb and the service. What the settings, the credential and the
// entry are afterwards.
#include "devhost_run.h"
#include "json_text.h"
#include "logtext.h"
#include "seeds.h"

#include <gtest/gtest.h>

#include <QString>

#include <map>
#include <string>
#include <vector>

namespace {

using e2e::has;
using e2e::Outcome;

const std::string kSource = KRT_SOURCE_DIR;
const std::string kInstalled = "KRT_HOST_SCENARIO=" + kSource + "/devhost/scenarios/installed.host";
const std::string kEntry = "/redfish/v1/UpdateService/UpdateTaskQueue/1/";
// The simulator's account: the credential the earlier version stored.
const std::string kUser = "krtadmin";
const std::string kPassword = "Krt-Sim-Pass1";

// What the administrator had set on the earlier version's pages.
const std::vector<std::string> kEarlierSettings = {
    "root.ServiceVersion=2.3.5.0",
    "root.Mode=AutoDeploy",
    "root.PollingIntervalInMinutes=30",
    "root.ServiceState=Stopped",
    R"(settings.RebootOptions={"Action":"Never","DelaySeconds":777,"RebootMessage":"Not before the window"})",
    "settings.SaveLogs=true",
    "settings.IgnoreWarnings=true",
    R"(settings.OptionalComponents={"NMX":false,"SNMP":true,"WBEM":false})",
    "settings.StageRetryCount=3",
    R"(settings.InstallationOptions={"Downgrade":true,"Rewrite":false,"FirmwareOnly":false,"SoftwareOnly":false})",
};
const std::string kPendingEntry =
    R"([{"component": {"filename": "tool.zip", "make": ["--layout", "vmexe", "--exit", "0"]}}])";

// $P the migration probe in /opt/krt/bin, $L the on-demand log, $S the
// service's; "page PATH" prints a document, "state" the entry's State;
// "svc" runs the service until the entry is no longer Pending (at most 60 s),
// then stops it (host-boot.sh: bounded, killed when it does not end).
const std::string kPrelude = R"SH(mkdir -p /opt/krt/bin; cp "$PROBE" /opt/krt/bin/migrate_probe
. "$KRT_DEVHOST/lib/host-boot.sh"
P=/opt/krt/bin/migrate_probe; L=/var/tmp/krt/krt_1.log; S=/var/tmp/krt/krtservice_1.log
page() { vsksimctl "{\"cmd\":\"resource\",\"path\":\"$1\"}" | python3 -c '
import json, sys; print(json.dumps(json.load(sys.stdin).get("document")))'; }
state() { page /redfish/v1/UpdateService/UpdateTaskQueue/1/ | python3 -c '
import json, sys; print(json.load(sys.stdin)["State"])'; }
svc() {
  service_start || exit 1
  n=0
  while [ "$(state)" = Pending ] && [ $n -lt 300 ]; do n=$((n + 1)); sleep 0.2; done
  service_stop || exit 1
}
)SH";

Outcome inHost(const std::string& seed, const std::string& script, const char* clockScale = e2e::kClockScale)
{
    std::vector<std::string> args;
    if (!seed.empty())
        args = {"--seed", seed};
    if (clockScale) {
        args.push_back("--clock-scale");
        args.push_back(clockScale);
    }
    args.insert(args.end(), {"--", "/bin/sh", "-c", kPrelude + script});
    return e2e::enter(args, {kInstalled, std::string("PROBE=") + MIGRATE_PROBE_PATH});
}

std::string section(const Outcome& run, const std::string& name)
{
    const auto parts = e2e::sections(run.output);
    return parts.count(name) ? parts.at(name) : std::string();
}

int logRecords(const std::string& log, const std::string& text, const char* type = nullptr)
{
    return recordsHolding(QString::fromStdString(log), QString::fromStdString(text),
                          type ? QString::fromLatin1(type) : QString());
}

// A settings file's entries: key -> value.
std::map<std::string, std::string> entries(const std::string& file)
{
    std::map<std::string, std::string> read;
    const std::vector<std::string> lines = e2e::lines(file);
    for (size_t i = 0; i + 1 < lines.size(); i += 2)
        read[lines[i]] = lines[i + 1];
    return read;
}

// TEXT with the value line of KEY replaced.
std::string withValue(std::string text, const std::string& key, const std::string& value)
{
    const std::string name = "[<" + key + ">]\n";
    const size_t at = text.find(name);
    if (at == std::string::npos)
        return text + "<no " + key + ">";
    const size_t start = at + name.size();
    return text.replace(start, text.find('\n', start) - start, value);
}

std::string makeSeed(const std::string& folder, const std::string& name, const std::vector<std::string>& options)
{
    const Outcome made = e2e::makeQueueSeed(folder, kPendingEntry, options, name);
    EXPECT_EQ(made.status, 0) << made.output;
    return folder + "/" + name;
}

// The earlier version's pages (its provider names older types), and the
// same settings registered by the running version, which the export of the
// earlier version is taken from: its service version leaves the staging
// folder out, as the earlier version's own export does.
class Upgrade : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_folder = e2e::makeTempFolder("krt-upgrade-e2e");
        ASSERT_FALSE(s_folder.empty());
        const Outcome copied = e2e::makeOlderSchemas(s_folder);
        ASSERT_EQ(copied.status, 0) << copied.output;
        std::vector<std::string> sets;
        for (const std::string& set : kEarlierSettings)
            sets.insert(sets.end(), {"--set", set});
        std::vector<std::string> older = sets;
        older.insert(older.end(), {"--schemas", s_folder + "/old-schemas"});
        s_earlier = makeSeed(s_folder, "earlier.json", older);
        const std::string current = makeSeed(s_folder, "current.json", sets);
        const Outcome exported = inHost(current, "krt -exportconfig /tmp/before.dat >/dev/null; cat /tmp/before.dat");
        ASSERT_EQ(exported.status, 0) << exported.output;
        s_before = exported.output;
        ASSERT_EQ(s_before.find("STAGINGDIRECTORY"), std::string::npos) << s_before;
        ASSERT_NE(s_before.find("[<ACTION>]\nNever\n"), std::string::npos) << s_before;
    }
    static void TearDownTestSuite() { e2e::removeTempFolder(s_folder); }

    static inline std::string s_folder;
    static inline std::string s_earlier;
    static inline std::string s_before;
};

struct BackupFault
{
    const char* name;
    // The backup exported before the upgrade, with the fault in it; null: no backup.
    std::string (*backup)(const std::string& exported);
    const char* skipped; // the entry left out; empty for none
    int fromBackup;      // of the 13 settings
};

class BackupFaults : public Upgrade, public ::testing::WithParamInterface<BackupFault>
{};

const BackupFault kBackupFaults[] = {
    {"KeyNamedTwice", [](const std::string& text) { return text + "[<REBOOTDELAY>]\n90\n"; }, "REBOOTDELAY", 12},
    {"RebootDelayOutOfRange", [](const std::string& text) { return withValue(text, "REBOOTDELAY", "5"); },
     "REBOOTDELAY", 12},
    {"PollingIntervalZero", [](const std::string& text) { return withValue(text, "POLLINGINTERVALINMINUTES", "0"); },
     "POLLINGINTERVALINMINUTES", 12},
    {"UnknownKey", [](const std::string& text) { return text + "[<NOSUCHKEY>]\nx\n"; }, "NOSUCHKEY", 13},
    {"NoBackup", nullptr, "", 0},
};

} // namespace

// Whatever is wrong with the backup, the settings after the upgrade are the
// ones the administrator had, reboot action Never included, and the service
// installs the entry in its first cycles.
TEST_P(BackupFaults, MustShowEverySettingOutlivesTheUpgrade)
{
    const BackupFault& fault = GetParam();
    std::string backup;
    if (fault.backup)
        backup = "printf '%s' " + e2e::quoted(fault.backup(s_before)) + " > /var/tmp/krt/backup_cfg.dat; ";
    const Outcome run = inHost(s_earlier, "$P prepare /opt/krt/2_3_5_0 " + kPassword + " " + kUser + "; " + backup
                                              + R"SH(krt -migratedb >/dev/null 2>&1 || true
svc
krt -exportconfig /tmp/after.dat >/dev/null; echo "export=$?"
echo @@after; cat /tmp/after.dat
echo @@entry; page /redfish/v1/UpdateService/UpdateTaskQueue/1/
echo @@log; cat $S
)SH");
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_TRUE(has(run, "export=0")) << run.output;
    std::map<std::string, std::string> after = entries(section(run, "after"));
    // The running version's own export names the staging folder.
    EXPECT_EQ(after.erase("[<STAGINGDIRECTORY>]"), 1u) << section(run, "after");
    EXPECT_EQ(after, entries(s_before));
    EXPECT_EQ(after["[<ACTION>]"], "Never");

    const std::string log = section(run, "log");
    EXPECT_EQ(logRecords(log, "Provider Migration: Removing KRT external provider"), 1) << log;
    EXPECT_EQ(logRecords(log, "Unable to import settings from backup"), 0) << log;
    const std::string backupFile = "/opt/krt/backup_cfg.dat";
    const std::string exportFile = "/opt/krt/backup_cfg_migration.dat";
    EXPECT_EQ(logRecords(log, "Skipping the entry"), *fault.skipped ? 1 : 0) << log;
    if (*fault.skipped) {
        EXPECT_EQ(logRecords(log, "Skipping the entry " + std::string(fault.skipped) + " of " + backupFile, "WARN"), 1)
            << log;
    }
    EXPECT_EQ(logRecords(log, "its value is taken from " + exportFile, "WARN"),
              *fault.skipped && fault.fromBackup < 13 ? 1 : 0)
        << log;
    EXPECT_EQ(logRecords(log, "The settings backup " + backupFile + " cannot be used", "WARN"), fault.backup ? 0 : 1)
        << log;
    EXPECT_EQ(logRecords(log,
                         "Carrying over 13 settings: " + std::to_string(fault.fromBackup) + " from " + backupFile
                             + " and " + std::to_string(13 - fault.fromBackup) + " from " + exportFile,
                         "INFO"),
              1)
        << log;
    EXPECT_EQ(e2e::parseJson(section(run, "entry"))["State"].asString(), "Complete") << section(run, "entry");
}

INSTANTIATE_TEST_SUITE_P(Upgrade, BackupFaults, ::testing::ValuesIn(kBackupFaults),
                         [](const ::testing::TestParamInfo<BackupFault>& info) { return info.param.name; });

namespace {

// "prepared" lays out the earlier version's folder with the simulator's
// account; "authenticates" raises the security state to 4, runs the service
// until its first cycle ended (at most 60 s) and prints "authenticated" when
// it logged in and no request was refused for want of a session.
const std::string kDatabaseHelpers = R"SH(
prepared() { $P prepare /opt/krt/2_3_5_0 "$1" "$2"; }
folders() { echo "folders=$(ls /opt/krt | grep '^[0-9]' | tr '\n' ' ')"; }
authenticates() {
  vsksimctl --quiet '{"cmd":"config","set":{"security_state":4}}'
  vsksimctl --quiet '{"cmd":"reset_counters"}'
  service_start || exit 1
  n=0
  until grep -q "Mode of update is detected as" $S 2>/dev/null || [ $n -ge 300 ]; do n=$((n + 1)); sleep 0.2; done
  service_stop || exit 1
  vsksimctl '{"cmd":"counters"}' | python3 -c '
import json, sys
named = json.load(sys.stdin)["counters"]["named"]
logins, denied = named.get("security.logins", 0), named.get("security.denied_token", 0)
print("authenticated" if logins > 0 and denied == 0 else "logins=%d denied=%d" % (logins, denied))'
}
)SH";

const std::string kCarried = "Successfully transfered and saved data for CKRTVskDetails";
// The end of a migration's script: the on-demand log, then the service's
// start at the higher security state.
const std::string kLogAndAuthentication = "echo @@log; cat $L\necho @@auth; authenticates\n";

class DatabaseMigration : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_folder = e2e::makeTempFolder("krt-migratedb-e2e");
        ASSERT_FALSE(s_folder.empty());
        const Outcome made = e2e::makeQueueSeed(s_folder, {"--set", "root.ServiceState=Stopped"}, "seed.json");
        ASSERT_EQ(made.status, 0) << made.output;
    }
    static void TearDownTestSuite() { e2e::removeTempFolder(s_folder); }

    static Outcome migrate(const std::string& script)
    {
        return inHost(s_folder + "/seed.json", kDatabaseHelpers + script, nullptr);
    }
    static bool authenticated(const Outcome& run) { return has(run, "authenticated"); }

    static inline std::string s_folder;
};

} // namespace

TEST_F(DatabaseMigration, MustShowASourceHeldBusyIsWaitedForAndItsCredentialCarried)
{
    const Outcome run = migrate("prepared " + kPassword + " " + kUser + R"SH(
python3 -c '
import sqlite3, time
held = sqlite3.connect("/opt/krt/2_3_5_0/krt.pdb", isolation_level=None)
held.execute("BEGIN EXCLUSIVE")
open("/tmp/held", "w").close()
time.sleep(5)
held.execute("COMMIT")' &
holder=$!
n=0; until [ -e /tmp/held ] || [ $n -ge 600 ]; do n=$((n + 1)); sleep 0.05; done
krt -migratedb >/dev/null 2>&1 || true
wait $holder && echo "held-to-the-end"
folders
)SH" + kLogAndAuthentication);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(has(run, "held-to-the-end")) << run.output;
    EXPECT_TRUE(has(run, "folders=2_3_5_0_old 2_3_6_0 ")) << run.output;
    const std::string log = section(run, "log");
    EXPECT_EQ(logRecords(log, kCarried, "INFO"), 1) << log;
    EXPECT_EQ(logRecords(log, "does not exist"), 0) << log;
    EXPECT_TRUE(authenticated(run)) << section(run, "auth");
}

TEST_F(DatabaseMigration, MustShowACorruptSourceFailsWithItsOwnLineAndARunAfterItsRestoreCarriesTheCredential)
{
    const Outcome run = migrate("prepared " + kPassword + " " + kUser + R"SH(
cp /opt/krt/2_3_5_0/krt.pdb /tmp/saved.pdb; truncate -s 4096 /opt/krt/2_3_5_0/krt.pdb
echo @@first; krt -migratedb 2>&1; folders
cp /tmp/saved.pdb /opt/krt/2_3_5_0/krt.pdb
echo @@second; krt -migratedb 2>&1; folders
)SH" + kLogAndAuthentication);
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string corrupt =
        "ERROR :: The database /opt/krt/2_3_5_0/krt.pdb is corrupt or no database (database disk image is malformed)";
    const Outcome first{0, section(run, "first")};
    EXPECT_TRUE(has(first, corrupt)) << first.output;
    // The running version's folder, made by the first run, is no source.
    EXPECT_TRUE(has(first, "folders=2_3_5_0 2_3_6_0 ")) << first.output;
    EXPECT_TRUE(has(Outcome{0, section(run, "second")}, "folders=2_3_5_0_old 2_3_6_0 ")) << run.output;
    const std::string log = section(run, "log");
    EXPECT_EQ(logRecords(log, corrupt, "ERROR"), 1) << log;
    EXPECT_EQ(logRecords(log, "Migration not allowed"), 0) << log;
    EXPECT_EQ(logRecords(log, "Found a DB file in 2_3_6_0 directory."), 0) << log;
    EXPECT_EQ(logRecords(log, kCarried, "INFO"), 1) << log;
    EXPECT_TRUE(authenticated(run)) << section(run, "auth");
}

TEST_F(DatabaseMigration, MustShowACredentialSetOnTheNewVersionFirstIsTheOneThatStays)
{
    const Outcome run = migrate(R"SH(prepared old-pass olduser
krt -set vskusername=)SH" + kUser
                                + " vskpassword=" + kPassword + R"SH( >/dev/null; echo "set=$?"
krt -migratedb >/dev/null 2>&1 || true
python3 -c '
import sqlite3
print("credentials=%d" % sqlite3.connect("/opt/krt/2_3_6_0/krt.pdb").execute(
    "select count(*) from CKRTVskDetails").fetchone()[0])'
$P read
)SH" + kLogAndAuthentication);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(has(run, "set=0")) << run.output;
    EXPECT_TRUE(has(run, "credentials=1")) << run.output;
    EXPECT_TRUE(has(run, "credential=" + kUser + "|" + kPassword + "|0")) << run.output;
    const std::string log = section(run, "log");
    EXPECT_EQ(logRecords(log,
                         "The running version holds a CKRTVskDetails record for localvsk already: it is kept, and "
                         "the earlier version's is not carried over",
                         "INFO"),
              1)
        << log;
    EXPECT_TRUE(authenticated(run)) << section(run, "auth");
}

TEST_F(DatabaseMigration, MustShowAMissingKeyFileIsSaidInTheLogAndOnTheConsole)
{
    const Outcome run = migrate("prepared " + kPassword + " " + kUser + R"SH(
rm /opt/krt/2_3_5_0/krt_aes
echo @@console; krt -migratedb 2>&1
echo @@log; cat $L
)SH");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string missing =
        "The key file /opt/krt/2_3_5_0/krt_aes of the earlier version is missing: the credential carried over cannot "
        "be decrypted and has to be set again (krt -set vskusername=<user> vskpassword=<password>)";
    EXPECT_TRUE(has(Outcome{0, section(run, "console")}, missing)) << run.output;
    EXPECT_EQ(logRecords(section(run, "log"), missing, "WARN"), 1) << section(run, "log");
}

// SET starts the service while it still holds the walk lock: the cycle that
// found the lock held runs again at the service's next turn, not a polling
// interval (here a day) later.
TEST(FirstWalkAfterTheUpgrade, MustShowSetModeAutoDeployInstallsThePendingEntryInTheServicesFirstCycles)
{
    const std::string folder = e2e::makeTempFolder("krt-firstwalk-e2e");
    ASSERT_FALSE(folder.empty());
    const std::string seed = makeSeed(
        folder, "seed.json", {"--set", "root.PollingIntervalInMinutes=1440", "--set", "root.ServiceState=Stopped"});
    const Outcome run = inHost(seed, R"SH(
krt -set mode=autodeploy >/tmp/set.out 2>&1; echo "set=$?"
n=0; while [ "$(state)" = Pending ] && [ $n -lt 300 ]; do n=$((n + 1)); sleep 0.2; done
echo "entry=$(state)"
service_stop || exit 1
echo @@log; cat $S
)SH",
                               e2e::kHostPaceClockScale);
    e2e::removeTempFolder(folder);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(has(run, "set=0")) << run.output;
    EXPECT_TRUE(has(run, "entry=Complete")) << run.output;
    const std::string log = section(run, "log");
    EXPECT_EQ(logRecords(log, "Another Krt run is working on the update task queue"), 1) << log;
    EXPECT_EQ(logRecords(log, "The update task queue is free again; running the cycle held back", "INFO"), 1) << log;
}

// An on-demand walk holds the lock through many of the service's turns: the
// service says so once, looks again at every turn without a record of its
// own, and runs the cycle it held back at the first turn after the walk.
TEST(FirstWalkAfterTheUpgrade, AWalkLockHeldLongIsSaidOnceAndTheHeldBackCycleFollowsItsRelease)
{
    const std::string folder = e2e::makeTempFolder("krt-heldback-e2e");
    ASSERT_FALSE(folder.empty());
    const Outcome made = e2e::makeQueueSeed(
        folder,
        R"([{"component": {"filename": "blocker.zip", "make": ["--layout", "vmexe", "--block", "--exit", "0"]}}])",
        {"--set", "root.Mode=AutoDeploy", "--set", "root.PollingIntervalInMinutes=1440", "--set",
         "root.ServiceState=Stopped"},
        "seed.json");
    ASSERT_EQ(made.status, 0) << made.output;
    const Outcome run = inHost(folder + "/seed.json", R"SH(
D=${KRT_DEVHOST_STATE:-/run/devhost}
krt -deploy >/tmp/deploy.out 2>&1 &
deploy=$!
n=0; until [ -s "$D/vmexe/calls" ] || [ $n -ge 600 ]; do n=$((n + 1)); sleep 0.1; done
service_start || exit 1
n=0; until grep -q "Another Krt run is working on the update task queue" $S 2>/dev/null || [ $n -ge 600 ]; do n=$((n + 1)); sleep 0.1; done
# Then some thirty of the service's 5 s turns on the moved clock.
sleep 3
touch "$D/vmexe/release"; wait $deploy; echo "deploy=$?"
n=0; until grep -q "running the cycle held back" $S || [ $n -ge 600 ]; do n=$((n + 1)); sleep 0.1; done
service_stop || exit 1
echo @@log; cat $S
)SH");
    e2e::removeTempFolder(folder);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(has(run, "deploy=0")) << run.output;
    const std::string log = section(run, "log");
    EXPECT_EQ(logRecords(log, "Another Krt run is working on the update task queue", "INFO"), 1) << log;
    EXPECT_EQ(logRecords(log, "is held by another Krt process"), 1) << log;
    EXPECT_EQ(logRecords(log, "The update task queue is free again; running the cycle held back", "INFO"), 1) << log;
}
