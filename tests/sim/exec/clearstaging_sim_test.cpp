// The clear-staging executor on a registered namespace: when the request
// status lets it clear, the older installation's folder moved to the
// current default, and the staging-folder rule, live only on folders of the
// test's own in the binary's private /tmp (the rule looks at every folder
// above the staging folder, so they must not depend on TMPDIR).
#include "ns_sim_fixture.h"

#include "cclearstagingdirectorycommandexecutor.h"
#include "constants.h"
#include "crisinterface.h"
#include "cstagingfolder.h"
#include "execconstants.h"
#include "global.h"
#include "logcapture.h"
#include "qtprint.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace rest_sim;

namespace {

// All that matters is that it differs from root's 0. Giving files to it needs root, so these tests
// have to run as root.
const uid_t kOtherUser = 65534;

// Makes the parent folders as well, and replaces a file that is already there. A failed ASSERT
// leaves this helper only; the calling test is marked failed but goes on.
void put(const QString& path, const QByteArray& content = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QStringList entries(const QString& path)
{
    // Hidden and System bring in dot files and dangling links, so an empty list means that the
    // folder really holds nothing. The names come sorted, which lets tests compare whole lists.
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Every entry below PATH (links not followed) with its kind, owner, mode
// and content: what a clearing must leave as it was.
QByteArray treeSum(const QString& path)
{
    // PATH itself is not part of the sum, only what lies below it. Times are left out too, so
    // rewriting a file with the same content keeps the sum.
    QCryptographicHash sum(QCryptographicHash::Sha256);
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    QStringList lines;
    while (it.hasNext()) {
        const QString entry = it.next();
        struct stat info
        {};
        ::lstat(QFile::encodeName(entry).constData(), &info);
        QByteArray content;
        QFile file(entry);
        // Only regular files are read; opening a link would bring in the content of its target. A
        // link is described by its target instead.
        if (S_ISREG(info.st_mode) && file.open(QIODevice::ReadOnly))
            content = file.readAll().toHex();
        // Target and content go in through one two-argument arg(), so a "%5" inside a link target
        // is not taken for a placeholder.
        lines << QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(entry)
                     .arg(info.st_mode, 0, 8)
                     .arg(info.st_uid)
                     .arg(QFileInfo(entry).symLinkTarget(), QString::fromLatin1(content));
    }
    // QDirIterator promises no order, so without sorting two sums of an unchanged tree could
    // differ.
    lines.sort();
    sum.addData(lines.join(QLatin1Char('\n')).toUtf8());
    return sum.result().toHex();
}

// Gives each test a scratch folder of its own and points the global engine folder into it, so the
// default staging folder and the rule's Krt folder lie there as well. These globals outlive a test
// and are therefore saved and put back.
class ClearStagingSim : public NamespaceSim
{
protected:
    void SetUp() override
    {
        NamespaceSim::SetUp();
        ASSERT_TRUE(scratch_.isValid());
        // Both are saved before either is changed below.
        savedEngine_ = CGlobal::g_engineTmpDir;
        savedOld_ = CGlobal::g_oldZKKRTDir;
        CGlobal::g_engineTmpDir = QDir(folder("engine"));
        // The returned value is not used; what counts is CGlobal::g_oldZKKRTDir, which the test of
        // the older folder reads.
        CGlobal::getOldZKKRTDir();
    }
    void TearDown() override
    {
        // The hook is a global too, and a test that set it may have stopped early at an ASSERT. It
        // must not fire in the next test.
        CStagingFolder::g_checkedHook = nullptr;
        CGlobal::g_engineTmpDir = savedEngine_;
        CGlobal::g_oldZKKRTDir = savedOld_;
        // A test may end before start() has made a simulator; then the base class has nothing to
        // take down.
        if (sim_)
            NamespaceSim::TearDown();
    }

    // A folder of the test's own (made as any program would), canonical.
    QString folder(const QString& name)
    {
        // Gets no mark, and its mode depends on the umask. Tests that need a refusal for exactly
        // one reason set the mode themselves.
        const QString path = base() + "/" + name;
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }
    // Canonical, so that no link on the way to the scratch folder can trigger the rule about links
    // or make the paths in the expected messages differ.
    QString base() const { return QDir(scratch_.path()).canonicalPath(); }
    // A folder Krt made for staging.
    QString staging(const QString& name)
    {
        const QString path = base() + "/" + name;
        QString reason;
        // The real prepare() makes the folder, so it carries the mark, owner and mode that the
        // rule asks for. It refuses a place the rule forbids, so tests spoil the surroundings only
        // afterwards.
        EXPECT_TRUE(CStagingFolder::prepare(path, reason)) << reason.toStdString();
        return path;
    }
    // Comes before the CRISInterface is built, as that keeps the values it has read. Both texts
    // are pasted into JSON as they are, so they must not contain quotes or backslashes.
    void seed(const QString& status, const QString& directory)
    {
        patchDocument(kSettings, R"({"RequestStatus": ")" + status.toStdString() + R"("})");
        patchDocument(kRoot, R"({"StagingDirectory": ")" + directory.toStdString() + R"("})");
    }
    struct Run
    {
        int result;
        std::string console;
    };
    // The result is stored before the captured text is fetched, because fetching it ends the
    // capture. It must hold nothing but the executor's output.
    Run run(CCommandExecutor& executor)
    {
        testing::internal::CaptureStdout();
        const int result = executor.execute();
        return {result, testing::internal::GetCapturedStdout()};
    }

    QTemporaryDir scratch_{QStringLiteral("/tmp/clearstaging-XXXXXX")};
    QDir savedEngine_;
    QDir savedOld_;
};

// Allowed for internal use (i) and in the queued mode (q), in the order
// none, i, q, i+q.
TEST_F(ClearStagingSim, TheRequestStatusAndHowItWasBuiltDecideWhetherItClears)
{
    start(3);
    auto a = registered();
    const QString folder = staging("staging");
    const struct
    {
        const char* status;
        // One sign per build number, '+' where clearing is allowed. "-+++" for "Staged" means
        // refused for build 0 and allowed for builds 1, 2 and 3.
        const char* allowed;
    } cases[] = {
        {"Staging", "--++"},       {"Installing", "--++"},  {"InstalledPendingReboot", "--++"},
        {"Staged", "-+++"},        {"staged", "-+++"},      {"staging", "--++"},
        {"Idle", "++++"},          {"StageFailed", "++++"}, {"Activated", "++++"},
        {"InstallFailed", "++++"},
    };
    for (const auto& c : cases) {
        seed(c.status, folder);
        // The number is read as two bits, bit 0 for internalUse and bit 1 for queuedMode: 0 is
        // neither, 1 is i, 2 is q, 3 is both.
        for (int build = 0; build < 4; ++build) {
            CClearStagingDirectoryCommandExecutor::Options options;
            options.internalUse = build & 1;
            options.queuedMode = build & 2;
            // Put back in each round, since an allowed clearing has removed it; after a refused
            // one it is simply written again.
            put(folder + "/file");
            CRISInterface ris(*a, false);
            CClearStagingDirectoryCommandExecutor clear(false, false, ris, options);
            const bool allowed = c.allowed[build] == '+';
            const Run done = run(clear);
            const std::string what = std::string(c.status) + " build " + std::to_string(build);
            EXPECT_EQ(done.result, allowed ? 0 : 1) << what;
            // The message repeats the status as it was stored: "staged" is judged like "Staged"
            // but printed in small letters.
            EXPECT_EQ(done.console, allowed ? "Cleared Staging directory\n"
                                            : "Current deploy status is " + std::string(c.status)
                                                  + ". Staging directory cannot be cleared in this state\n")
                << what;
            // The folder's mark stays, so it can be cleared again.
            EXPECT_EQ(entries(folder),
                      allowed ? QStringList{STAGING_FOLDER_MARK} : QStringList({STAGING_FOLDER_MARK, "file"}))
                << what;
        }
    }
}

// The older installation's folder, in any letters, becomes the current
// default, written through the executor's own cache only.
TEST_F(ClearStagingSim, TheOlderInstallationsFolderMovesToTheCurrentDefault)
{
    start(3);
    auto a = registered();
    // The whole path is turned into capitals, so it can match the older folder only if letter case
    // is ignored.
    const QString old = CGlobal::g_oldZKKRTDir.absoluteFilePath(STAGING_DIRECTORY_NAME).toUpper();
    const QString current = CGlobal::g_engineTmpDir.absoluteFilePath(STAGING_DIRECTORY_NAME);
    seed("Idle", old);
    CRISInterface ris(*a, false);
    // Makes sure this interface has read the older path before the run; the check that it still
    // holds it afterwards rests on this.
    ASSERT_EQ(ris.getString(RIZERED_NS, STAGING_DIRECTORY_TAG), old);
    // The default needs no mark.
    put(current + "/tool/a.zip");
    // put() made the folder with a mode that depends on the umask; 0700 keeps the rule about other
    // writers out of this test.
    ASSERT_EQ(::chmod(QFile::encodeName(current).constData(), 0700), 0);

    LogCapture log;
    CClearStagingDirectoryCommandExecutor::Options step;
    step.internalUse = true;
    CClearStagingDirectoryCommandExecutor clear(false, false, ris, step);
    // Taken right before the run, so the PATCH comparison below sees nothing from the setup.
    const int64_t since = lastRequest();
    const Run done = run(clear);
    EXPECT_EQ(done.result, 0);
    EXPECT_EQ(done.console, "Cleared Staging directory\n");
    // Not even a mark is left behind: this is the default folder, which was taken without one.
    EXPECT_TRUE(entries(current).isEmpty());
    EXPECT_TRUE(QDir(current).exists());
    EXPECT_EQ(document(kRoot)["StagingDirectory"].asString(), current.toStdString());
    Json::Value expected;
    expected["StagingDirectory"] = current.toStdString();
    // Exactly one PATCH, and it carries this one setting; a second write or a further field would
    // fail here.
    EXPECT_EQ(bodiesSince(since, "PATCH", kRoot), std::vector<Json::Value>{expected});
    // The caller's interface still gives the older path, because the executor wrote through its
    // own. Code that goes on using the caller's must not expect the new one.
    EXPECT_EQ(ris.getString(RIZERED_NS, STAGING_DIRECTORY_TAG), old);
    for (const QString& record :
         {"Clearing staging directory " + old, QStringLiteral("Updating branded staging directory to debranded one"),
          "The new staging directory is: " + current, QStringLiteral("Cleared Staging directory")})
        EXPECT_TRUE(log.hasMessage("INFO", record)) << record.toStdString();

    // A failed write is only logged; the new folder is looked at anyway.
    seed("Idle", old);
    failNext("PATCH", kRoot, 500);
    CRISInterface again(*a, false);
    CClearStagingDirectoryCommandExecutor second(false, false, again);
    // With the new folder gone, the message about it shows that the executor went on to the new
    // path even though storing it had failed.
    ASSERT_TRUE(QDir(current).removeRecursively());
    const Run missing = run(second);
    // A missing folder counts as nothing to do: the result is 0 although an ERROR is logged.
    EXPECT_EQ(missing.result, 0);
    EXPECT_EQ(missing.console, "Clear staging: Staging directory " + current.toStdString() + " does not exist\n");
    EXPECT_TRUE(log.hasMessage("INFO", "Failed to update the new staging directory in RIS"));
    EXPECT_TRUE(log.hasMessage("ERROR", "Clear staging: Staging directory " + current + " does not exist"));
}

// Refused folders are never emptied: the tree behind each stays as it was,
// and the refusal is one line naming the folder and why.
TEST_F(ClearStagingSim, TheStagingFolderRuleRefusesWhatIsNotKrtsOwn)
{
    start(3);
    auto a = registered();
    // Several cases below reach this folder by a detour. It would pass the rule under its own
    // name, so it is the detour that gets refused.
    const QString own = staging("own");
    put(own + "/keep.txt", "k");
    ASSERT_TRUE(QFile::link(own, base() + "/link"));
    const QString notMade = folder("notmade");
    ::chmod(QFile::encodeName(notMade).constData(), 0700);
    put(notMade + "/keep.txt");
    const QString foreign = staging("foreign");
    put(foreign + "/keep.txt");
    // Owner and mode are spoiled after staging() has made and marked the folder, so each case
    // breaks the rule in one point only.
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), kOtherUser, kOtherUser), 0);
    const QString open = staging("open");
    put(open + "/keep.txt");
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0777), 0);
    const QString groupOpen = staging("groupopen");
    put(groupOpen + "/keep.txt");
    ASSERT_EQ(::chmod(QFile::encodeName(groupOpen).constData(), 0770), 0);
    // Krt's own folders below a folder another user may change.
    const QString theirs = folder("theirs");
    // Prepared while the parent still belongs to root; prepare() would refuse to make it once the
    // parent has been given away.
    const QString inTheirs = staging("theirs/stage");
    put(inTheirs + "/keep.txt");
    ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), kOtherUser, kOtherUser), 0);
    const QString shared = folder("shared");
    const QString inShared = staging("shared/stage");
    put(inShared + "/keep.txt");
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0777), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(base()).constData(), QFile::encodeName(base() + "/userlink").constData()), 0);
    // lchown changes the link itself. A plain chown would follow it and give away the scratch
    // folder, which would spoil the other cases.
    ASSERT_EQ(::lchown(QFile::encodeName(base() + "/userlink").constData(), kOtherUser, kOtherUser), 0);
    // The engine folder (logs, database) lies inside, or holds, the one named.
    const QString holder = folder("holder");
    put(holder + "/engine/krt_1.log");
    // Made before the engine folder is moved around it by the assignment below; after that,
    // prepare() would refuse this place.
    const QString inEngine = staging("holder/engine/other");
    put(inEngine + "/keep.txt");
    CGlobal::g_engineTmpDir = QDir(holder + "/engine");
    ::chmod(QFile::encodeName(holder).constData(), 0700);
    // A mount point, though Krt's own in all else.
    const QString mounted = folder("mounted");
    // The new file system hides what the folder held before, so the mark has to be written by hand
    // after mounting. That leaves the mount point as the sole ground for refusal.
    ASSERT_EQ(::mount("tmpfs", QFile::encodeName(mounted).constData(), "tmpfs", 0, "mode=0700"), 0);
    put(mounted + "/" + STAGING_FOLDER_MARK, "");
    put(mounted + "/keep.txt");
    const QString file = base() + "/plain";
    put(file);
    // An empty path must never mean the working folder.
    const QString working = folder("working");
    put(working + "/keep.txt");
    const QString savedWorking = QDir::currentPath();
    // Qt resolves an empty path against the working folder. With a folder of the test's own there,
    // a wrongly accepted empty path would show as a changed tree and would not touch the place the
    // test was started from.
    ASSERT_TRUE(QDir::setCurrent(working));

    const QString refusal = "Failed to clear staging directory: the staging directory ";
    const struct
    {
        const char* what;
        QString named;
        std::string console;
        // Often not the named folder but the one that would suffer: the target of a link, or the
        // whole parent that holds the named folder.
        QString tree; // what stays as it was
    } cases[] = {
        {"a link to Krt's own", base() + "/link", (refusal + base() + "/link is a symbolic link\n").toStdString(), own},
        {"a link named with a closing slash", base() + "/link/",
         (refusal + base() + "/link is a symbolic link\n").toStdString(), own},
        {"a folder Krt did not make", notMade,
         (refusal + notMade
          + " was not made by Krt; to let Krt use it, empty it, then run krt -set stagingdirectory=" + notMade + "\n")
             .toStdString(),
         notMade},
        {"a folder of another owner", foreign, (refusal + foreign + " is not owned by root\n").toStdString(), foreign},
        {"a world-writable folder", open, (refusal + open + " may be written by others than root\n").toStdString(),
         open},
        {"a group-writable folder", groupOpen,
         (refusal + groupOpen + " may be written by others than root\n").toStdString(), groupOpen},
        {"in a folder of another user", inTheirs,
         (refusal + inTheirs + " lies in " + theirs + ", which others than root may change\n").toStdString(), theirs},
        {"in a world-writable folder", inShared,
         (refusal + inShared + " lies in " + shared + ", which others than root may change\n").toStdString(), shared},
        {"through another user's link", base() + "/userlink/own",
         (refusal + base() + "/userlink/own passes through " + base() + "/userlink, a link of another user\n")
             .toStdString(),
         own},
        {"through \"..\"", own + "/../own",
         ("Failed to clear staging directory: the staging directory \"" + own
          + "/../own\" names a parent folder "
            "(\"..\")\n")
             .toStdString(),
         own},
        {"a folder holding the engine folder", holder,
         (refusal + holder + " is, holds or lies in a system or Krt folder\n").toStdString(), holder},
        {"a folder in the engine folder", inEngine,
         (refusal + inEngine + " is, holds or lies in a system or Krt folder\n").toStdString(), holder},
        {"a mount point", mounted, (refusal + mounted + " is a mount point\n").toStdString(), mounted},
        // The root then fails its rule and reads as empty: never the
        // working folder.
        {"no path at all", "", "Failed to clear staging directory: the staging directory \"\" is no absolute path\n",
         working},
    };
    for (const auto& c : cases) {
        seed("Idle", c.named);
        // Summed before the run for each case. Some trees serve several cases, such as own, so
        // damage is pinned to the case that did it.
        const QByteArray before = treeSum(c.tree);
        CRISInterface ris(*a, false);
        LogCapture log;
        CClearStagingDirectoryCommandExecutor clear(false, false, ris);
        const Run done = run(clear);
        EXPECT_EQ(done.result, 1) << c.what;
        EXPECT_EQ(done.console, c.console) << c.what;
        EXPECT_EQ(treeSum(c.tree), before) << c.what;
        // One record per refusal, so the reason is not logged again on the way out of the
        // executor.
        EXPECT_EQ(log.count("Failed to clear staging directory"), 1) << c.what;
    }
    // A file is no folder to clear: reported missing, as the graphs expect.
    seed("Idle", file);
    // The last path to try: it exists but is a plain file. The result is 0, as for a missing
    // folder, and the file must survive.
    CRISInterface ris(*a, false);
    CClearStagingDirectoryCommandExecutor clear(false, false, ris);
    const Run done = run(clear);
    EXPECT_EQ(done.result, 0);
    EXPECT_EQ(done.console, "Clear staging: Staging directory " + file.toStdString() + " does not exist\n");
    EXPECT_TRUE(QFileInfo(file).isFile());
    // The process leaves the scratch folder before that is removed; later tests would otherwise
    // run in a working folder that no longer exists.
    QDir::setCurrent(savedWorking);
    ::umount(QFile::encodeName(mounted).constData());
}

// The folder is cleared through what was checked: a link swapped in for it
// between the check and the clearing is never followed.
QString g_swapFolder;
// What the planted link points to. A global, like the folder above, because the hook is a plain
// function that receives just the path.
QString g_swapTarget;
// Called by CStagingFolder once the folder has passed its check. The rename has to come first,
// since symlink() fails while the name is still taken. The checked folder lives on under its new
// name, where the test can look at what became of it.
void swapInALink(const QString& path)
{
    ASSERT_EQ(::rename(QFile::encodeName(path).constData(), QFile::encodeName(g_swapFolder).constData()), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(g_swapTarget).constData(), QFile::encodeName(path).constData()), 0);
}

TEST_F(ClearStagingSim, ALinkSwappedInAfterTheCheckIsNotFollowed)
{
    start(3);
    auto a = registered();
    const QString folder = staging("stage");
    put(folder + "/tool/a.zip");
    // Lies in the same scratch folder, as rename() cannot move a folder to another file system.
    g_swapFolder = base() + "/moved";
    g_swapTarget = this->folder("victim");
    put(g_swapTarget + "/keep.txt", "k");
    put(g_swapTarget + "/sub/keep.txt", "k");
    const QByteArray victim = treeSum(g_swapTarget);
    seed("Idle", folder);
    // Set after staging() has called prepare(), so that the swap hits the executor's check and not
    // the making of the folder. TearDown() clears it.
    CStagingFolder::g_checkedHook = &swapInALink;

    CRISInterface ris(*a, false);
    CClearStagingDirectoryCommandExecutor clear(false, false, ris);
    const Run done = run(clear);
    EXPECT_EQ(done.result, 0);
    EXPECT_EQ(done.console, "Cleared Staging directory\n");
    // Proves that the swap took place; without it the two checks below would say nothing about
    // links.
    EXPECT_TRUE(QFileInfo(folder).isSymLink());
    EXPECT_EQ(treeSum(g_swapTarget), victim);
    EXPECT_EQ(entries(g_swapFolder), QStringList{STAGING_FOLDER_MARK}) << "the checked folder is the one emptied";
}

// Hidden entries are Krt's to clear like any other, at every level; only the
// mark at the top stays.
TEST_F(ClearStagingSim, AClearingTakesHiddenEntriesAtEveryLevelAndKeepsOnlyTheMark)
{
    start(3);
    auto a = registered();
    const QString folder = staging("stage");
    put(folder + "/.hidden");
    put(folder + "/bun/.hidden");
    put(folder + "/bun/.git/config");
    // A file with the mark's name further down is content like any other and has to go. A clearing
    // that spared the name at each level would leave "bun" behind.
    put(folder + "/bun/" + STAGING_FOLDER_MARK);
    put(folder + "/shown");
    seed("Idle", folder);

    CRISInterface ris(*a, false);
    CClearStagingDirectoryCommandExecutor clear(false, false, ris);
    const Run done = run(clear);
    EXPECT_EQ(done.result, 0);
    EXPECT_EQ(done.console, "Cleared Staging directory\n");
    EXPECT_EQ(entries(folder), QStringList{STAGING_FOLDER_MARK});
}

// A mount inside the folder is not Krt's to empty, at any level and also
// when it binds a folder of the same file system: the clearing stops there
// and names it.
TEST_F(ClearStagingSim, AClearingNeverEntersAMountAtAnyLevel)
{
    start(3);
    auto a = registered();
    const QString outside = folder("outside");
    put(outside + "/keep.txt", "k");
    // Taken before the bind mounts. The put() through a mount later writes the same "k" into the
    // same file, which leaves this sum unchanged.
    const QByteArray kept = treeSum(outside);
    const struct
    {
        const char* what;
        QString at;
        bool bind;
    } cases[] = {
        {"another file system at the top", "mounted", false},
        {"a bind mount one level down", "one/bound", true},
        {"a bind mount two levels down", "one/two/bound", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The number of slashes gives each case its own folder: "mounted" has none and gets
        // stage-0, "one/bound" gets stage-1 and "one/two/bound" gets stage-2. An entry left over
        // from one case cannot disturb the next.
        const QString folder = staging(QStringLiteral("stage-%1").arg(c.at.count(QLatin1Char('/'))));
        put(folder + "/a.zip");
        const QString mounted = folder + "/" + c.at;
        ASSERT_TRUE(QDir().mkpath(mounted));
        // A bind mount of a folder on the same file system has the same device number as its
        // surroundings, so comparing device numbers would miss it.
        if (c.bind)
            ASSERT_EQ(::mount(QFile::encodeName(outside).constData(), QFile::encodeName(mounted).constData(), nullptr,
                              MS_BIND, nullptr),
                      0);
        else
            ASSERT_EQ(::mount("tmpfs", QFile::encodeName(mounted).constData(), "tmpfs", 0, "mode=0700"), 0);
        put(mounted + "/keep.txt", "k");
        seed("Idle", folder);

        CRISInterface ris(*a, false);
        CClearStagingDirectoryCommandExecutor clear(false, false, ris);
        const Run done = run(clear);
        EXPECT_EQ(done.result, 1);
        // The message names the mount point itself and not the staging folder, so the
        // administrator knows what to unmount. Nothing is checked about a.zip: whether it went
        // before the clearing stopped depends on the order of the entries.
        EXPECT_EQ(done.console, "Failed to clear staging directory: " + mounted.toStdString()
                                    + " could not be removed (a mount point, not entered)\n");
        // Looked at while the mount is still in place; after unmounting, the path would show the
        // empty folder beneath it.
        EXPECT_TRUE(QFile::exists(mounted + "/keep.txt"));
        ::umount(QFile::encodeName(mounted).constData());
    }
    EXPECT_EQ(treeSum(outside), kept);
}

// The installed layout: the engine folder is a link to the installation, a
// Krt folder. Its default staging folder is taken in either spelling,
// made or not, as the older layout's clearing rewrites the setting to it.
TEST(StagingFolder, ADefaultFolderIsTakenInEachOfItsSpellingsMadeOrNot)
{
    ASSERT_EQ(::geteuid(), 0u) << "the ownership rule needs root";
    QTemporaryDir scratch(QStringLiteral("/tmp/stagingdefault-XXXXXX"));
    ASSERT_TRUE(scratch.isValid());
    const QString base = QDir(scratch.path()).canonicalPath();
    ASSERT_TRUE(QDir().mkpath(base + "/install"));
    // The engine folder is itself a link here, so the staging folder below it has two paths, one
    // through the link and one through the installation.
    ASSERT_TRUE(QFile::link(base + "/install", base + "/engine"));
    const QDir savedEngine = CGlobal::g_engineTmpDir;
    CGlobal::g_engineTmpDir = QDir(base + "/engine");
    const QString folder = base + "/install/stagingdirectory";
    // One spelling goes through the engine link, the other takes the real path with a closing
    // slash. Both name the same folder and must be recognised as the default, which is exempt from
    // the rules on links and on Krt folders.
    for (const QString& spelling : {base + "/engine/stagingdirectory", folder + "/"}) {
        for (const bool made : {false, true}) {
            SCOPED_TRACE(spelling.toStdString() + (made ? ", made" : ", not made"));
            if (made) {
                // Made by hand and without a mark, so prepare() can accept it only because it is
                // the default.
                ASSERT_EQ(::mkdir(QFile::encodeName(folder).constData(), 0700), 0);
            }
            QString reason;
            EXPECT_TRUE(CStagingFolder::prepare(spelling, reason)) << reason.toStdString();
            EXPECT_TRUE(QDir(folder).exists());
            // The folder must be gone before the next round: a "not made" round needs it missing,
            // and mkdir() would fail on one that exists.
            ASSERT_TRUE(QDir(folder).removeRecursively());
        }
    }
    CGlobal::g_engineTmpDir = savedEngine;
}

TEST(StagingFolder, AMissingFolderIsMadeAndMarkedAndOnlyKrtsOwnIsTaken)
{
    ASSERT_EQ(::geteuid(), 0u) << "the ownership rule needs root";
    QTemporaryDir scratch(QStringLiteral("/tmp/stagingfolder-XXXXXX"));
    ASSERT_TRUE(scratch.isValid());
    const QString base = scratch.path();
    QString reason;

    const QString made = base + "/new/stagingdirectory";
    // With a umask of 0 nothing is masked away, so the modes 0700 and 0755 checked below must come
    // from prepare() itself.
    const mode_t saved = ::umask(0);
    EXPECT_TRUE(CStagingFolder::prepare(made, reason)) << reason.toStdString();
    ::umask(saved);
    struct stat info
    {};
    ASSERT_EQ(::lstat(QFile::encodeName(made).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::lstat(QFile::encodeName(base + "/new").constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0755u) << "a parent nobody else may write to";
    EXPECT_EQ(entries(made), QStringList{STAGING_FOLDER_MARK});
    EXPECT_TRUE(CStagingFolder::prepare(made, reason)) << "an own one is taken as it is";

    // A folder Krt did not make: the administrator's SET takes it only
    // while it holds nothing, hidden entries counted.
    for (const char* name : {"/empty", "/full", "/dotted"}) {
        ASSERT_TRUE(QDir().mkpath(base + name));
        ::chmod(QFile::encodeName(base + name).constData(), 0700);
    }
    // "full" holds a visible entry and "dotted" only hidden ones. "empty" stays as it is, so it is
    // the one folder of the three that can be adopted.
    put(base + "/full/data");
    put(base + "/dotted/.git/config");
    put(base + "/dotted/.secret");
    // prepare() does not take over an unmarked folder, not even an empty one; the message sends
    // the administrator to the command for that.
    EXPECT_FALSE(CStagingFolder::prepare(base + "/empty", reason));
    EXPECT_EQ(reason, "the staging directory " + base
                          + "/empty was not made by Krt; to let Krt use it, empty it, "
                            "then run krt -set stagingdirectory="
                          + base + "/empty");
    // Preset to true, so the false below must come from adopt(), which also has to set it when it
    // refuses.
    bool marked = true;
    EXPECT_FALSE(CStagingFolder::adopt(base + "/full", reason, marked));
    EXPECT_FALSE(marked);
    // The refused folder got no mark either; otherwise prepare() would take it for Krt's own next
    // time.
    EXPECT_EQ(entries(base + "/full"), QStringList{"data"});
    EXPECT_FALSE(CStagingFolder::adopt(base + "/dotted", reason, marked));
    EXPECT_EQ(reason, "the staging directory " + base + "/dotted is not empty");
    EXPECT_EQ(entries(base + "/dotted"), (QStringList{".git", ".secret"}));
    EXPECT_TRUE(CStagingFolder::isEmpty(base + "/empty"));
    EXPECT_FALSE(CStagingFolder::isEmpty(base + "/dotted"));
    // Adopting writes the mark, which is why prepare() accepts the same folder right afterwards.
    EXPECT_TRUE(CStagingFolder::adopt(base + "/empty", reason, marked)) << reason.toStdString();
    EXPECT_TRUE(marked);
    EXPECT_TRUE(CStagingFolder::prepare(base + "/empty", reason)) << reason.toStdString();
    EXPECT_TRUE(CStagingFolder::adopt(base + "/empty", reason, marked));
    // The flag says whether this very call wrote the mark, not whether the folder has one. A
    // caller can tell by it if there is a mark of its own to take back with disown().
    EXPECT_FALSE(marked) << "Krt's own already";
    // Takes the mark away again, and with it the permission: the prepare() below refuses as it did
    // at first.
    CStagingFolder::disown(base + "/empty");
    EXPECT_FALSE(CStagingFolder::prepare(base + "/empty", reason));

    // Nothing is made through a link or in a folder another user planted.
    ASSERT_TRUE(QFile::link(base + "/nowhere", base + "/dangling"));
    // The link points to nothing, so a mkdir that followed it would create "nowhere". Its absence
    // is checked along with the refusal.
    EXPECT_FALSE(CStagingFolder::prepare(base + "/dangling", reason));
    EXPECT_FALSE(QFileInfo::exists(base + "/nowhere"));
    ASSERT_TRUE(QDir().mkpath(base + "/planted"));
    // The parent belongs to another user, who could swap whatever is made in it, so prepare() has
    // to refuse before making anything.
    ASSERT_EQ(::chown(QFile::encodeName(base + "/planted").constData(), kOtherUser, kOtherUser), 0);
    EXPECT_FALSE(CStagingFolder::prepare(base + "/planted/stagingdirectory", reason));
    EXPECT_FALSE(QFileInfo::exists(base + "/planted/stagingdirectory"));
    // A place in a system folder. The test runs as root, so only the rule, and no missing
    // permission, can keep the folder from being made.
    EXPECT_FALSE(CStagingFolder::prepare("/etc/krt-stage", reason));
    EXPECT_FALSE(QFileInfo::exists("/etc/krt-stage"));

    put(base + "/plain");
    EXPECT_FALSE(CStagingFolder::prepare(base + "/plain", reason));
    EXPECT_EQ(reason, "the staging directory " + base + "/plain is no directory");
    // Neither path is absolute; both would depend on the working folder of the moment.
    EXPECT_FALSE(CStagingFolder::prepare("relative/x", reason));
    EXPECT_FALSE(CStagingFolder::prepare("", reason));

    // Removal takes the folder with its mark and hidden entries; a folder
    // Krt did not make stays.
    put(made + "/tool/a.zip");
    put(made + "/tool/.hidden");
    EXPECT_TRUE(CStagingFolder::remove(made, reason)) << reason.toStdString();
    EXPECT_FALSE(QFileInfo::exists(made));
    // "full" was refused by adopt() and has no mark, so remove() must fail and leave its content
    // alone.
    EXPECT_FALSE(CStagingFolder::remove(base + "/full", reason));
    EXPECT_EQ(entries(base + "/full"), QStringList{"data"});
}

} // namespace
