// The staging directory's path rule, as a pure function over paths: what may
// never be emptied, whatever the namespace says.
#include "cstagingfolder.h"
#include "qtprint.h"

#include <gtest/gtest.h>

namespace {

// A row passes one path with the same two lists. Matching is by whole path components, so
// "/srv/real" is refused for holding "/srv/real/engine", while "/srv/realer" and
// "/srv/real/engine2" pass despite the shared prefix.
TEST(StagingFolderRule, RefusesSystemHomeAndKrtFoldersWhatHoldsThemAndWhatLiesInThemButTheDefaults)
{
    const QStringList kept = {"/var/tmp/krt", "/opt/krt", "/usr/local/krt", "/srv/real/engine"};
    // Both defaults are needed to show how far the exception reaches. The first lies in a kept
    // folder and may be cleared, with or without a trailing slash, but "x" beneath it may not: the
    // exception is for the folder itself. The second stays refused because "/etc" is a system
    // folder.
    const QStringList defaults = {"/var/tmp/krt/stagingdirectory", "/etc/stagingdirectory"};
    const struct
    {
        const char* path;
        // Relative and empty paths expect true as well, so a path that cannot be placed in the
        // tree is refused.
        bool refused;
    } cases[] = {
        {"/", true},
        {"//", true},
        {"/tmp", true},
        {"/home", true},
        {"/var", true},
        {"/opt", true},
        {"/root", true},
        {"/root/.ssh", true},
        {"/home/admin/stage", true},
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
        {"/var/tmp/krt/2_3_6_0", true},
        {"/opt/krt", true},
        {"/opt/krt/bin", true},
        {"/opt/krt/doc", true},
        {"/opt/krt/stagingdirectory", true},
        {"/srv/real", true},
        {"/srv/real/engine", true},
        {"/srv/real/engine/x", true},
        // A default lifts the Krt-folder part only.
        {"/etc/stagingdirectory", true},
        {"/var/tmp/krt/stagingdirectory", false},
        {"/var/tmp/krt/stagingdirectory/", false},
        {"/var/tmp/krt/stagingdirectory/x", true},
        {"/tmp/stage", false},
        {"/tmp/krt/stagingdirectory", false},
        {"/var/tmp/krtx", false},
        {"/srv/real/engine2", false},
        {"/srv/realer", false},
        {"/binaries/stage", false},
        {"relative/stage", true},
        {"", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CStagingFolder::refusedForClearing(QString::fromLatin1(c.path), kept, defaults), c.refused) << c.path;
}

} // namespace
