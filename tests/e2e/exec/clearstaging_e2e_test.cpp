// krt -clearstaging as installed, on staging directories PATCHed into the
// root page through the namespace: every folder that is not Krt's own is
// refused with one line and exit 1, its tree as it was; Krt's own is emptied,
// but for a mount inside it, at any level.
#include "devhost_run.h"
#include "seeds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// staging DIR puts DIR into the root page; sum DIR prints a digest of the
// tree below DIR (names, kinds, modes, owners, link targets and contents; the
// log files and database side files the run itself writes left out).
const std::string kPrelude = R"SH(
staging() { vsksimctl --quiet "{\"cmd\":\"resource\",\"path\":\"/redfish/v1/systems/1/zkkrt/\",\"patch\":{\"StagingDirectory\":\"$1\"}}"; }
sum() {
  (cd "$1" && find . \( -name '*.log' -o -name '*-wal' -o -name '*-shm' \) -prune -o \
     -printf '%p %y %m %u %l\n' | sort; find . -type f ! -name '*.log' ! -name '*-wal' ! -name '*-shm' \
     -exec sha256sum {} + | sort) | sha256sum
}
try() {
  staging "$1"; before=$(sum "$2"); echo "@@$1"
  krt -clearstaging > /tmp/out 2>&1; echo "exit=$?"; echo "lines=$(wc -l < /tmp/out)"; cat /tmp/out
  [ "$(sum "$2")" = "$before" ] && echo "tree=unchanged"
}
mkdir -p /root/.ssh; echo key > /root/.ssh/authorized_keys; chmod 700 /root/.ssh
mkdir -p /srv/open /srv/theirs /var/tmp/krt/2_3_6_0
for d in /srv/open /srv/theirs; do touch $d/.krtstaging $d/keep; done
chmod 777 /srv/open; chown -R 65534:65534 /srv/theirs
ln -s /root/.ssh /srv/link
)SH";

TEST(ClearStagingMustShow, EveryFolderThatIsNotKrtsOwnIsRefusedWithOneLineAndStaysAsItWas)
{
    const std::string folder = e2e::makeTempFolder("krt-clearstaging-e2e");
    ASSERT_FALSE(folder.empty());
    const e2e::Outcome made = e2e::makeQueueSeed(folder, {}, "seed.json");
    ASSERT_EQ(made.status, 0) << made.output;
    // The folder named, and the tree whose digest must not change.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"/root/.ssh", "/root/.ssh"},     {"/opt/krt/bin", "/opt/krt"},
        {"/opt/krt", "/opt/krt"},         {"/etc", "/etc"},
        {"/var/tmp/krt", "/var/tmp/krt"}, {"/srv/open", "/srv/open"},
        {"/srv/theirs", "/srv/theirs"},   {"/srv/link", "/root/.ssh"},
    };
    std::string script = kPrelude;
    for (const auto& [named, tree] : refused)
        script += "try " + named + " " + tree + "\n";
    // The default folder is Krt's own: it is emptied.
    script += "mkdir -p /tmp/krt/stagingdirectory/tool; touch /tmp/krt/stagingdirectory/tool/a.zip\n"
              "staging /tmp/krt/stagingdirectory; echo @@own; krt -clearstaging; echo \"exit=$?\"; "
              "ls -A /tmp/krt/stagingdirectory\n";
    const e2e::Outcome run = e2e::enter({"--seed", folder + "/seed.json", "--", "/bin/sh", "-c", script});
    e2e::removeTempFolder(folder);
    ASSERT_EQ(run.status, 0) << run.output;
    const auto sections = e2e::sections(run.output);
    for (const auto& [named, tree] : refused) {
        SCOPED_TRACE(named);
        const auto found = sections.find(named);
        ASSERT_NE(found, sections.end()) << run.output;
        const std::vector<std::string> lines = e2e::lines(found->second);
        ASSERT_EQ(lines.size(), 4u) << found->second;
        EXPECT_EQ(lines[0], "exit=1");
        EXPECT_EQ(lines[1], "lines=1");
        EXPECT_EQ(lines[2].rfind("Failed to clear staging directory: the staging directory ", 0), 0u) << lines[2];
        EXPECT_NE(lines[2].find(named), std::string::npos) << lines[2];
        EXPECT_EQ(lines[3], "tree=unchanged");
    }
    EXPECT_EQ(e2e::lines(sections.at("own")), (std::vector<std::string>{"Cleared Staging directory", "exit=0"}))
        << run.output;
}

// A folder bound into the staging folder two levels down shares its file
// system: the clearing still never enters it, and names it.
TEST(ClearStagingMustShow, ABindMountTwoLevelsDownKeepsItsContent)
{
    const std::string folder = e2e::makeTempFolder("krt-clearstaging-bind-e2e");
    ASSERT_FALSE(folder.empty());
    const e2e::Outcome made = e2e::makeQueueSeed(folder, {}, "seed.json");
    ASSERT_EQ(made.status, 0) << made.output;
    const std::string script = kPrelude + R"SH(
S=/tmp/krt/stagingdirectory
mkdir -p $S/a/b/bound /srv/keep; echo kept > /srv/keep/file; touch $S/top.zip $S/a/b/.hidden
/usr/bin/mount --bind /srv/keep $S/a/b/bound
staging $S; echo @@clear; krt -clearstaging; echo "exit=$?"
echo @@kept; cat /srv/keep/file; ls -A $S/a/b/bound; [ -e $S/top.zip ] || echo "top gone"
/usr/bin/umount $S/a/b/bound
)SH";
    const e2e::Outcome run = e2e::enter({"--seed", folder + "/seed.json", "--", "/bin/sh", "-c", script});
    e2e::removeTempFolder(folder);
    ASSERT_EQ(run.status, 0) << run.output;
    const auto sections = e2e::sections(run.output);
    EXPECT_EQ(e2e::lines(sections.at("clear")),
              (std::vector<std::string>{"Failed to clear staging directory: /tmp/krt/stagingdirectory/a/b/bound could "
                                        "not be removed (a mount point, not entered)",
                                        "exit=1"}))
        << run.output;
    EXPECT_EQ(e2e::lines(sections.at("kept")), (std::vector<std::string>{"kept", "file", "top gone"}));
}

} // namespace
