// Lock files another user made in the shared /tmp before Krt did, with the
// installed krt in the stand-in host: the walk lock's old name no longer
// matters and root takes the REST lock's name back, so a command and the
// service go on; a name root cannot take back is named with its owner on the
// console and in the log, and once in the system log however many cycles
// meet it, and the service goes on once it is gone.
#include "devhost_run.h"
#include "json_text.h"
#include "logtext.h"
#include "seeds.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using e2e::Outcome;

const std::string kSource = KRT_SOURCE_DIR;
const std::string kCannotTakeBack = "The lock file /tmp/vskrest.lock belongs to user nobody (uid 65534) and Krt "
                                    "cannot take it back (Directory not empty): remove it, then run Krt again";

const std::string kEntries = R"([
  {"component": {"filename": "first.zip", "make": ["--layout", "vmexe", "--exit", "0"]}},
  {"component": {"filename": "second.zip", "make": ["--layout", "vmexe", "--exit", "0"]}}
])";

// Shell functions inside: waits bounded to 60 s, the entries, the log.
const std::string kHelpers = R"SH(
. "$KRT_DEVHOST/lib/host-boot.sh"
Q=/redfish/v1/UpdateService/UpdateTaskQueue
as_nobody() { setpriv --reuid 65534 --regid 65534 --clear-groups "$@"; }
state() { vsksimctl "{\"cmd\":\"resource\",\"path\":\"$Q/$1/\"}" | python3 -c 'import json, sys; print(json.load(sys.stdin)["document"]["State"])'; }
until_true() { n=0; until "$@"; do n=$((n + 1)); [ $n -le 600 ] || { echo "gave up waiting for: $*"; exit 1; }; sleep 0.1; done; }
entry_is() { [ "$(state "$1")" = "$2" ]; }
cycles() { [ "$(cat /var/tmp/krt/krtservice_*.log 2>/dev/null | grep -c 'Running automode')" -ge "$1" ]; }
report() {
  echo @@entries; for n in 1 2; do vsksimctl "{\"cmd\":\"resource\",\"path\":\"$Q/$n/\"}"; done
  echo @@log; cat /var/tmp/krt/*.log
  echo @@syslog; cat "$KRT_SYSLOG_FILE"
}
)SH";

class LockFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder_ = e2e::makeTempFolder("lockfiles");
        ASSERT_FALSE(folder_.empty());
        std::ofstream(folder_ + "/entries.json") << kEntries;
        // Cycles two minutes apart, two seconds on the moved clock.
        const Outcome made = e2e::run({"/usr/bin/python3", kSource + "/devhost/lib/make-queue-seed", "--set",
                                       "root.Mode=AutoDeploy", "--set", "root.PollingIntervalInMinutes=2",
                                       folder_ + "/entries.json", folder_ + "/seed.json"});
        ASSERT_EQ(made.status, 0) << made.output;
    }
    void TearDown() override { e2e::removeTempFolder(folder_); }

    std::map<std::string, std::string> inHost(const std::string& script)
    {
        run_ = e2e::enter({"--seed", folder_ + "/seed.json", "--clock-scale", e2e::kClockScale, "--", "/bin/sh", "-c",
                           kHelpers + script});
        EXPECT_EQ(run_.status, 0) << run_.output;
        return e2e::sections(run_.output);
    }

    std::string folder_;
    Outcome run_;
};

void expectBothInstalled(const std::map<std::string, std::string>& s)
{
    const std::vector<Json::Value> docs = e2e::documentsIn(s.at("entries"));
    ASSERT_EQ(docs.size(), 2u) << s.at("entries");
    for (const Json::Value& doc : docs) {
        EXPECT_EQ(doc["State"], "Complete") << doc;
        EXPECT_EQ(doc["Result"]["MessageId"], "Success") << doc;
    }
}

int syslogLines(const std::map<std::string, std::string>& s, const std::string& text)
{
    int count = 0;
    for (const std::string& line : e2e::lines(s.at("syslog")))
        count += line.find(text) != std::string::npos ? 1 : 0;
    return count;
}

TEST_F(LockFiles, MustShowFilesAnotherUserMadeFirstStopNeitherASetNorTheService)
{
    const auto s = inHost(R"SH(
as_nobody sh -c ': > /tmp/queuewalk.lock; : > /tmp/vskrest.lock'
echo @@set; krt -set pollingintervalinminutes=7; echo "exit=$?"
echo @@lock; stat -c '%U %a' /tmp/vskrest.lock
service_start || exit 1
until_true entry_is 2 Complete
service_stop || exit 1
report
)SH");
    ASSERT_EQ(run_.status, 0) << run_.output;
    const Outcome set{0, s.at("set")};
    EXPECT_TRUE(e2e::has(set, "Set PollingIntervalInMinutes : 7")) << s.at("set");
    EXPECT_TRUE(e2e::has(set, "exit=0")) << s.at("set");
    EXPECT_EQ(e2e::lines(s.at("lock")), std::vector<std::string>{"root 600"}) << "taken back";
    expectBothInstalled(s);
}

TEST_F(LockFiles, MustShowALockFileThatCannotBeTakenBackIsNamedWithItsOwnerAndToldOnce)
{
    const auto s = inHost(R"SH(
as_nobody mkdir -p /tmp/vskrest.lock/held
echo @@set; krt -set pollingintervalinminutes=7; echo "exit=$?"
echo @@status; krt -status; echo "exit=$?"
service_start || exit 1
until_true cycles 3
echo @@pending; state 1; state 2
# Once the administrator removed it, the service's next cycle goes on.
rm -r /tmp/vskrest.lock
until_true entry_is 2 Complete
service_stop || exit 1
report
)SH");
    ASSERT_EQ(run_.status, 0) << run_.output;
    EXPECT_EQ(e2e::lines(s.at("set")), (std::vector<std::string>{kCannotTakeBack, "exit=1"}));
    EXPECT_EQ(e2e::lines(s.at("status")), (std::vector<std::string>{kCannotTakeBack, "exit=1"}));
    EXPECT_GE(recordsHolding(QString::fromStdString(s.at("log")), QString::fromStdString(kCannotTakeBack),
                             QStringLiteral("ERROR")),
              3)
        << "the two commands and the service";
    EXPECT_EQ(e2e::lines(s.at("pending")), (std::vector<std::string>{"Pending", "Pending"}));
    // One line for each command, one for the service through all its cycles.
    EXPECT_EQ(syslogLines(s, kCannotTakeBack), 3) << s.at("syslog");
    expectBothInstalled(s);
}

} // namespace
