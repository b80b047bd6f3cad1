/*
 * Decides whether a given path may serve as the staging folder, and makes, empties or removes it.
 * The calls that change a folder run check(), which judges the path by its text, its links and the
 * kept folders before it opens or makes anything, then tests owner, mode, mount and mark on open
 * descriptors. These come back in a Checked and close when the caller returns, so clearing works
 * on the very folder that was tested, even if the path has since come to name another. isEmpty()
 * only opens and lists, without the rule.
 */
#include "cstagingfolder.h"

#include "constants.h"
#include "execconstants.h"
#include "global.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

CStagingFolder::CheckedHook CStagingFolder::g_checkedHook = nullptr;

namespace {

// Folders of the host whose content is never taken, nor anything inside.
const QStringList kSystemFolders = {QStringLiteral("bin"),  QStringLiteral("boot"), QStringLiteral("dev"),
                                    QStringLiteral("etc"),  QStringLiteral("home"), QStringLiteral("proc"),
                                    QStringLiteral("root"), QStringLiteral("sbin"), QStringLiteral("sys"),
                                    QStringLiteral("usr")};
const int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
const mode_t kParentMode = 0755;
const mode_t kFolderMode = 0700;
const mode_t kMarkMode = 0600;
const mode_t kOthersWrite = S_IWGRP | S_IWOTH;

// How far a call may go: EXISTING only opens, CREATE makes what is missing, ADOPT makes it too and
// also takes over an existing folder that is empty.
enum Use { EXISTING, CREATE, ADOPT };

// Sole owner of one file descriptor, where -1 means none. Copying is barred because two owners
// would close the same number twice, the second time perhaps closing a file opened in between.
class Descriptor
{
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

// The checked folder: open, with the folder it was opened from.
struct Checked
{
    // Kept because a folder is removed by its name in the parent, and because the mount test takes
    // both descriptors.
    Descriptor parent;
    Descriptor folder;
    QByteArray name;
};

QString named(const QString& path)
{
    return QStringLiteral("the staging directory %1").arg(path);
}

bool isSystemFolder(const QString& topLevel)
{
    return kSystemFolders.contains(topLevel) || topLevel.startsWith(QLatin1String("lib"));
}

// Whether FOLDER is PATH or holds it.
bool holds(const QString& folder, const QString& path)
{
    // The added slash keeps the match to whole names: /tmp/krt holds /tmp/krt/a but not /tmp/krt2.
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// CLEAN, an absolute path, resolved as far as it exists (a link counts as
// existing), its missing tail as written below that: where a folder not made
// yet will lie. Empty when what exists cannot be resolved.
QString resolvedThroughExisting(const QString& clean)
{
    // With /tmp a link to /var/tmp and nothing below it, /tmp/krt/new stops at krt: /tmp resolves
    // to /var/tmp and the tail is put back, giving /var/tmp/krt/new.
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString existing = QStringLiteral("/");
    int missingFrom = 0;
    for (; missingFrom < parts.size(); ++missingFrom) {
        const QString next = QDir::cleanPath(existing + QLatin1Char('/') + parts.at(missingFrom));
        struct stat info;
        // lstat looks at the link itself, so a dangling link counts as existing; it then has no
        // canonical path and the result is empty, rather than a path with the link taken for a
        // missing folder.
        if (::lstat(QFile::encodeName(next).constData(), &info) != 0)
            break;
        existing = next;
    }
    QString resolved = QFileInfo(existing).canonicalFilePath();
    if (resolved.isEmpty())
        return QString();
    for (int i = missingFrom; i < parts.size(); ++i)
        resolved = QDir::cleanPath(resolved + QLatin1Char('/') + parts.at(i));
    return resolved;
}

// A folder in each of its spellings, made or not.
void addGivenAndResolved(const QString& folder, QStringList& list)
{
    const QString clean = QDir::cleanPath(folder);
    list.append(clean);
    const QString resolved = resolvedThroughExisting(clean);
    if (!resolved.isEmpty() && resolved != clean)
        list.append(resolved);
}

// Absolute, cleaned, and without a ".." that a link before it would send
// elsewhere than the text says.
bool plainAbsolute(const QString& given, QString& clean, QString& reason)
{
    if (given.isEmpty() || !QDir::isAbsolutePath(given)) {
        reason = QStringLiteral("the staging directory \"%1\" is no absolute path").arg(given);
        return false;
    }
    // Tested before cleanPath, which would fold /tmp/a/../b to /tmp/b by text alone. Whole parts
    // are compared, so a name like a..b passes.
    if (given.split(QLatin1Char('/')).contains(QStringLiteral(".."))) {
        reason = QStringLiteral("the staging directory \"%1\" names a parent folder (\"..\")").arg(given);
        return false;
    }
    clean = QDir::cleanPath(given);
    return true;
}

// Where CLEAN leads: every link on the way must be root's, the folder itself
// no link. A missing tail is taken as written below what exists.
bool canonicalOf(const QString& clean, QString& canonical, QString& reason)
{
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString prefix;
    for (int i = 0; i < parts.size(); ++i) {
        prefix += QLatin1Char('/') + parts.at(i);
        struct stat info;
        if (::lstat(QFile::encodeName(prefix).constData(), &info) != 0)
            break;
        if (S_ISLNK(info.st_mode)) {
            if (i == parts.size() - 1) {
                reason = QStringLiteral("%1 is a symbolic link").arg(named(clean));
                return false;
            }
            // Another user could point a link of his own elsewhere at any time, so only links of
            // root's may decide where the path leads.
            if (info.st_uid != 0) {
                reason = QStringLiteral("%1 passes through %2, a link of another user").arg(named(clean), prefix);
                return false;
            }
        }
    }
    canonical = resolvedThroughExisting(clean);
    if (canonical.isEmpty()) {
        reason = QStringLiteral("%1 cannot be resolved").arg(named(clean));
        return false;
    }
    return true;
}

bool othersMayWrite(const struct stat& info)
{
    return (info.st_mode & kOthersWrite) != 0;
}

QString openFailure(const QString& path, int error)
{
    switch (error) {
    case ENOENT:
        return QStringLiteral("%1 does not exist").arg(named(path));
    case ELOOP:
        return QStringLiteral("%1 is a symbolic link").arg(named(path));
    case ENOTDIR:
        return QStringLiteral("%1 is no directory").arg(named(path));
    default:
        return QStringLiteral("%1 cannot be opened").arg(named(path));
    }
}

// Opens one folder of the walk below PARENT, making it when USE allows.
int openStep(int parent, const QByteArray& name, bool last, Use use, bool& created)
{
    int fd = ::openat(parent, name.constData(), kFolderFlags);
    // A folder is made only when it is missing and USE is not EXISTING; other failures go back
    // with errno untouched, since the caller builds its reason from it.
    if (fd >= 0 || errno != ENOENT || use == EXISTING)
        return fd;
    if (::mkdirat(parent, name.constData(), last ? kFolderMode : kParentMode) != 0 && errno != EEXIST)
        return -1;
    fd = ::openat(parent, name.constData(), kFolderFlags);
    created = last && fd >= 0;
    return fd;
}

// Opens CANONICAL folder by folder from "/", never through a link; every
// folder on the way must be root's and, unless sticky, nobody else's to
// write.
bool openWalk(const QString& canonical, Use use, Checked& checked, bool& created, QString& reason)
{
    const QStringList parts = canonical.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    Descriptor current(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    QString walked;
    for (int i = 0; i < parts.size(); ++i) {
        struct stat info;
        // Each pass tests the folder reached so far, then opens the next inside it. For
        // /tmp/krt/staging the passes test /, /tmp and /tmp/krt; staging itself is left to
        // checkFolderItself.
        if (current.get() < 0 || ::fstat(current.get(), &info) != 0) {
            reason = QStringLiteral("%1 cannot be opened").arg(named(canonical));
            return false;
        }
        // A sticky folder such as /tmp passes although everyone may write to it, because there
        // other users cannot rename or delete an entry of root's.
        if (info.st_uid != 0 || (othersMayWrite(info) && (info.st_mode & S_ISVTX) == 0)) {
            reason = QStringLiteral("%1 lies in %2, which others than root may change")
                         .arg(named(canonical), walked.isEmpty() ? QStringLiteral("/") : walked);
            return false;
        }
        const QByteArray name = QFile::encodeName(parts.at(i));
        const bool last = i == parts.size() - 1;
        walked += QLatin1Char('/') + parts.at(i);
        const int next = openStep(current.get(), name, last, use, created);
        if (next < 0) {
            reason = use != EXISTING && errno != ELOOP && errno != ENOTDIR
                         ? QStringLiteral("%1 cannot be created").arg(named(canonical))
                         : openFailure(canonical, errno);
            return false;
        }
        if (last) {
            // current closes when the walk returns, so the parent is kept as a duplicate; next is
            // handed over as it is and must not be closed here.
            checked.parent.reset(::fcntl(current.get(), F_DUPFD_CLOEXEC, 0));
            checked.folder.reset(next);
            checked.name = name;
        } else {
            current.reset(next);
        }
    }
    return checked.folder.get() >= 0 && checked.parent.get() >= 0;
}

// Tests on the open descriptor what the walk tested only for the folders above. Here the sticky
// bit excuses nothing: no one but root may write.
bool checkFolderItself(const QString& canonical, Checked& checked, bool created, QString& reason)
{
    // What the mask left of a new folder's mode is set whole.
    if (created)
        ::fchmod(checked.folder.get(), kFolderMode);
    struct stat info;
    if (::fstat(checked.folder.get(), &info) != 0) {
        reason = QStringLiteral("%1 cannot be opened").arg(named(canonical));
        return false;
    }
    if (info.st_uid != 0) {
        reason = QStringLiteral("%1 is not owned by root").arg(named(canonical));
        return false;
    }
    if (othersMayWrite(info)) {
        reason = QStringLiteral("%1 may be written by others than root").arg(named(canonical));
        return false;
    }
    // A mount point is refused since clearing it would empty a whole file system, and it could not
    // be removed while mounted.
    if (CGlobal::isMountRoot(checked.folder.get(), checked.parent.get())) {
        reason = QStringLiteral("%1 is a mount point").arg(named(canonical));
        return false;
    }
    return true;
}

// A mark counts only as a regular file of root's; a link, a folder or another user's file under
// that name does not make the folder Krt's.
bool isMarked(int folder)
{
    struct stat info;
    const QByteArray mark = QFile::encodeName(STAGING_FOLDER_MARK);
    return ::fstatat(folder, mark.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)
           && info.st_uid == 0;
}

bool mark(int folder)
{
    const QByteArray mark = QFile::encodeName(STAGING_FOLDER_MARK);
    const int fd = ::openat(folder, mark.constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kMarkMode);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Whether the folder holds nothing but Krt's mark: hidden entries count.
bool holdsNothing(int folder)
{
    QList<QByteArray> names;
    // A folder that cannot be listed counts as not empty, so adoption and isEmpty() turn it down
    // when in doubt.
    if (!CGlobal::everyNameInOpenFolder(folder, names))
        return false;
    names.removeAll(QFile::encodeName(STAGING_FOLDER_MARK));
    return names.isEmpty();
}

// Marked folders and existing defaults pass at once and leave marked false, which thus tells only
// of a mark set by this call. A default that was just made still goes on to be marked. Adoption
// needs an empty folder; any other unmarked folder ends in the hint.
bool isOwn(const QString& canonical, int folder, bool created, Use use, bool& marked, QString& reason)
{
    if (isMarked(folder) || (!created && CStagingFolder::defaultFolders().contains(canonical)))
        return true;
    if (use == ADOPT || created) {
        const bool empty = created || holdsNothing(folder);
        marked = empty && mark(folder);
        if (marked)
            return true;
        reason = empty ? QStringLiteral("%1 cannot be marked as Krt's").arg(named(canonical))
                       : QStringLiteral("%1 is not empty").arg(named(canonical));
        return false;
    }
    reason = QStringLiteral("%1 was not made by Krt; to let Krt use it, empty it, then run krt -set "
                            "stagingdirectory=%2")
                 .arg(named(canonical), canonical);
    return false;
}

// The order matters: the tests by path come before openWalk, which may create folders, so a path
// they refuse leaves nothing behind on disk. isOwn comes last because a mark means something only
// in a folder that others cannot write to.
bool check(const QString& given, Use use, Checked& checked, bool& marked, QString& reason)
{
    marked = false;
    QString clean;
    QString canonical;
    if (!plainAbsolute(given, clean, reason) || !canonicalOf(clean, canonical, reason))
        return false;
    if (CStagingFolder::refusedForClearing(canonical, CStagingFolder::keptFolders(),
                                           CStagingFolder::defaultFolders())) {
        reason = QStringLiteral("%1 is, holds or lies in a system or Krt folder").arg(named(canonical));
        return false;
    }
    bool created = false;
    return openWalk(canonical, use, checked, created, reason) && checkFolderItself(canonical, checked, created, reason)
           && isOwn(canonical, checked.folder.get(), created, use, marked, reason);
}

QString unremovedText(const QString& path, const CGlobal::Unremoved& unremoved)
{
    const QString entry = unremoved.entry == QLatin1String(".")
                              ? QDir::cleanPath(path)
                              : QDir::cleanPath(path + QLatin1Char('/') + unremoved.entry);
    return QStringLiteral("%1 could not be removed (%2)").arg(entry, unremoved.reason);
}

void checkedHook(const QString& path)
{
    if (CStagingFolder::g_checkedHook)
        CStagingFolder::g_checkedHook(path);
}

} // namespace

bool CStagingFolder::prepare(const QString& path, QString& reason)
{
    Checked checked;
    bool marked = false;
    return check(path, CREATE, checked, marked, reason);
}

bool CStagingFolder::adopt(const QString& path, QString& reason, bool& marked)
{
    Checked checked;
    return check(path, ADOPT, checked, marked, reason);
}

bool CStagingFolder::isEmpty(const QString& path)
{
    const Descriptor folder(::open(QFile::encodeName(path).constData(), kFolderFlags));
    return folder.get() >= 0 && holdsNothing(folder.get());
}

void CStagingFolder::disown(const QString& path)
{
    Checked checked;
    bool marked = false;
    QString reason;
    if (check(path, EXISTING, checked, marked, reason))
        ::unlinkat(checked.folder.get(), QFile::encodeName(STAGING_FOLDER_MARK).constData(), 0);
}

CStagingFolder::Cleared CStagingFolder::clear(const QString& path, QString& reason)
{
    Checked checked;
    bool marked = false;
    if (!check(path, EXISTING, checked, marked, reason))
        return REFUSED;
    checkedHook(path);
    CGlobal::Unremoved unremoved;
    // Works through the checked descriptor and spares the mark, so the emptied folder is still
    // known as Krt's at the next call.
    if (CGlobal::clearOpenFolder(checked.folder.get(), STAGING_FOLDER_MARK, unremoved))
        return CLEARED;
    reason = unremovedText(path, unremoved);
    return FAILED;
}

bool CStagingFolder::remove(const QString& path, QString& reason)
{
    Checked checked;
    bool marked = false;
    if (!check(path, EXISTING, checked, marked, reason))
        return false;
    checkedHook(path);
    const QByteArray markName = QFile::encodeName(STAGING_FOLDER_MARK);
    CGlobal::Unremoved unremoved;
    // The mark outlasts the other content: if clearing fails halfway it is still there, and a
    // later call can pass the check and try again.
    if (!CGlobal::clearOpenFolder(checked.folder.get(), STAGING_FOLDER_MARK, unremoved)) {
        reason = unremovedText(path, unremoved);
        return false;
    }
    // A default folder may never have been marked, so a missing mark is no failure. AT_REMOVEDIR
    // takes only an empty folder, and the name is looked up in the open parent, not by the full
    // path.
    const bool removed = (::unlinkat(checked.folder.get(), markName.constData(), 0) == 0 || errno == ENOENT)
                         && ::unlinkat(checked.parent.get(), checked.name.constData(), AT_REMOVEDIR) == 0;
    if (!removed)
        reason = QStringLiteral("%1 could not be removed").arg(named(path));
    return removed;
}

bool CStagingFolder::refusedForClearing(const QString& canonicalPath, const QStringList& kept,
                                        const QStringList& defaults)
{
    if (!QDir::isAbsolutePath(canonicalPath))
        return true;
    const QString clean = QDir::cleanPath(canonicalPath);
    const QStringList parts = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // At most one part means / or a top-level folder such as /opt. This comes before the defaults,
    // so not even a default inside a system folder is let through.
    if (parts.size() <= 1 || isSystemFolder(parts.first()))
        return true;
    // Defaults are let through before the kept folders are compared, since one of them lies inside
    // the engine folder, which is kept.
    if (defaults.contains(clean))
        return false;
    for (const QString& folder : kept) {
        // Both directions count: emptying a folder above a kept one would take it along, and
        // emptying one inside it would take part of it.
        if (!folder.isEmpty() && (holds(clean, folder) || holds(folder, clean)))
            return true;
    }
    return false;
}

QStringList CStagingFolder::keptFolders()
{
    QStringList kept;
    addGivenAndResolved(CGlobal::g_engineTmpDir.absolutePath(), kept);
    addGivenAndResolved(KRT_INSTALL_PATH, kept);
    addGivenAndResolved(KRT_LOCAL_FOLDER, kept);
    // The program's folder only when the process knows it.
    const QString program = CGlobal::g_krtBinDir.path();
    // A relative path or / is skipped; for /opt/krt/bin both /opt/krt/bin and /opt/krt are kept.
    if (QDir::isAbsolutePath(program) && QDir::cleanPath(program) != QStringLiteral("/")) {
        addGivenAndResolved(program, kept);
        addGivenAndResolved(QFileInfo(QDir::cleanPath(program)).absolutePath(), kept);
    }
    kept.removeAll(QStringLiteral("/"));
    return kept;
}

QString CStagingFolder::causeTopic()
{
    return QStringLiteral("staging directory");
}

// isOwn also reads this list, and an existing default needs no mark there, so a path added here
// may be emptied without one.
QStringList CStagingFolder::defaultFolders()
{
    QStringList defaults;
    addGivenAndResolved(CGlobal::g_engineTmpDir.absoluteFilePath(STAGING_DIRECTORY_NAME), defaults);
    addGivenAndResolved(INITIAL_STAGING_DIRECTORY, defaults);
    addGivenAndResolved(OFFLINE_STAGING_DIRECTORY, defaults);
    return defaults;
}
