// The migration in the stand-in host: an earlier version's folder beside the
// installation's bin folder, migrated by a program started from there.
#include "devhost_run.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kSource = KRT_SOURCE_DIR;

using e2e::has;
using e2e::Outcome;

// Runs the script in a fresh stand-in host laid out from the scenario, with
// $P the probe in /opt/krt/bin and $L the main log file.
Outcome inHost(const std::string& scenario, const std::string& script)
{
    const std::string setup = "set -e; mkdir -p /opt/krt/bin; cp " MIGRATE_PROBE_PATH
                              " /opt/krt/bin/migrate_probe; P=/opt/krt/bin/migrate_probe; L=/var/tmp/krt/krt_1.log; ";
    return e2e::enterShell(setup + script, {"KRT_HOST_SCENARIO=" + kSource + "/devhost/scenarios/" + scenario});
}

// The version folders under the installation's parent, one line.
const std::string kListFolders = "echo folders=$(ls /opt/krt | grep \"^[0-9]\"); ";
const std::string kPrepare = "$P prepare /opt/krt/2_3_5_0 \"s3cr3t pass word\"; ";

TEST(MigrationInHost, CredentialsAndTheirKeyFileReachTheRunningVersion)
{
    const Outcome run =
        inHost("installed.host", "echo work=$(readlink /var/tmp/krt); " + kPrepare
                                     + "mkdir /opt/krt/2_3_4_0 /opt/krt/2_3_3_0; : > /opt/krt/2_3_4_0/krt.pdb; "
                                       "$P migrate; "
                                     + kListFolders
                                     + "stat -c key=%a /opt/krt/2_3_6_0/krt_aes; "
                                       "cmp /opt/krt/2_3_5_0_old/krt_aes /opt/krt/2_3_6_0/krt_aes && echo key-carried; "
                                       "grep -o \"Migration will be done from 2.3.5.0 to 2.3.6.0\" $L; "
                                       "$P read");
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_TRUE(has(run, "work=/opt/krt")) << run.output;
    EXPECT_TRUE(has(run, "migrate=0")) << run.output;
    // A folder without a database is no version folder and keeps its name.
    EXPECT_TRUE(has(run, "folders=2_3_3_0 2_3_4_0_old 2_3_5_0_old 2_3_6_0")) << run.output;
    EXPECT_TRUE(has(run, "key=600")) << run.output;
    EXPECT_TRUE(has(run, "key-carried")) << run.output;
    EXPECT_TRUE(has(run, "Migration will be done from 2.3.5.0 to 2.3.6.0")) << run.output;
    // providertype, which the earlier version lacked, has its default.
    EXPECT_TRUE(has(run, "credential=admin|s3cr3t pass word|0")) << run.output;
}

TEST(MigrationInHost, TheRunningVersionsOwnFolderIsNeverRetired)
{
    // The running version has opened its database already; the hint names
    // the earlier version to take.
    const Outcome run = inHost("installed.host", kPrepare
                                                     + "$P read; printf 2.3.5.0 > /var/tmp/krt/krtversion.txt; "
                                                       "$P migrate; "
                                                     + kListFolders + "$P read");
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_TRUE(has(run, "credential=none")) << run.output;
    EXPECT_TRUE(has(run, "migrate=0")) << run.output;
    EXPECT_TRUE(has(run, "folders=2_3_5_0_old 2_3_6_0")) << run.output;
    EXPECT_TRUE(has(run, "credential=admin|s3cr3t pass word|0")) << run.output;
}

TEST(MigrationInHost, WithoutTheInstalledLayoutTheTransferFailsAndNothingIsRetired)
{
    const Outcome run = inHost("default.host", kPrepare + "$P migrate; " + kListFolders
                                                   + "test -e /opt/krt/2_3_5_0/krt_aes && echo key-in-place; "
                                                     "grep -o \"ERROR :: to save data for CKRTVskDetails\" $L; "
                                                     "$P read");
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_TRUE(has(run, "migrate=0")) << run.output;
    EXPECT_TRUE(has(run, "folders=2_3_5_0")) << run.output;
    EXPECT_TRUE(has(run, "key-in-place")) << run.output;
    EXPECT_TRUE(has(run, "ERROR :: to save data for CKRTVskDetails")) << run.output;
    EXPECT_TRUE(has(run, "credential=none")) << run.output;
}

TEST(MigrationInHost, AnUnreadableEarlierDatabaseEndsWithOneAndChangesNothing)
{
    const Outcome run = inHost(
        "installed.host", "mkdir /opt/krt/2_3_5_0; head -c 4096 /dev/zero | tr \"\\000\" x > /opt/krt/2_3_5_0/krt.pdb; "
                          "$P migrate; "
                              + kListFolders
                              + "grep -o \"ERROR :: Error getting node information from the selected database.\" $L; "
                                "$P read");
    ASSERT_EQ(0, run.status) << run.output;
    EXPECT_TRUE(has(run, "migrate=1")) << run.output;
    EXPECT_TRUE(has(run, "folders=2_3_5_0 2_3_6_0")) << run.output;
    EXPECT_TRUE(has(run, "ERROR :: Error getting node information from the selected database.")) << run.output;
    EXPECT_TRUE(has(run, "credential=none")) << run.output;
}

} // namespace
