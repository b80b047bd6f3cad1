// The staging directory's refusal rule, as a pure function over paths: what
// may never be emptied, whatever the namespace says.
#include "cstagingfolder.h"
#include "qtprint.h"

#include <gtest/gtest.h>

namespace {

TEST(StagingFolderRule, RefusesTheRootTopLevelSystemAndKrtFoldersAndWhatHoldsThem)
{
    const QStringList kept = {"/var/tmp/krt", "/opt/krt", "/usr/local/krt", "/srv/real/engine"};
    const struct {
        const char* path;
        bool refused;
    } cases[] = {
        {"/", true},
        {"//", true},
        {"/tmp", true},
        {"/home", true},
        {"/var", true},
        {"/root", true},
        {"/bin/x", true},
        {"/boot/grub", true},
        {"/dev/shm/stage", true},
        {"/etc/krt", true},
        {"/lib/modules", true},
        {"/lib64/x", true},
        {"/libx32/x", true},
        {"/proc/1", true},
        {"/sbin/x", true},
        {"/sys/block", true},
        {"/usr/local/stage", true},
        {"/usr/local/krt/stage", true},
        {"/var/tmp", true},
        {"/var/tmp/krt", true},
        {"/opt", true},
        {"/opt/krt", true},
        {"/srv/real", true},
        {"/srv/real/engine", true},
        {"/var/tmp/krt/stagingdirectory", false},
        {"/var/tmp/krt/stagingdirectory/", false},
        {"/opt/krt/stagingdirectory", false},
        {"/tmp/stage", false},
        {"/var/tmp/krtx", false},
        {"/srv/real/engine2", false},
        {"/srv/realer", false},
        {"/home/admin/stage", false},
        {"/binaries/stage", false},
        {"relative/stage", true},
        {"", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CStagingFolder::refusedForClearing(QString::fromLatin1(c.path), kept), c.refused) << c.path;
}

}  // namespace
