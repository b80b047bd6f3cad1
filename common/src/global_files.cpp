/*
 * Removes, copies, reads, writes and measures files and folders, and unpacks zip archives. Removal
 * works on descriptors: removeFolder(), clearFolder() and clearOpenFolder() lead to
 * removeEntriesAt(), which calls removeTreeAt() for each sub-folder and is called back by it.
 * Reading by path goes through openRegularFile(), which checks the type, and then readPieces(),
 * which caps the size. Unpacking runs from unzipComponent() through unpackEntries(), one entry at
 * a time, with one shared buffer. The time budget of copyFolder() reads the shared g_timer, which
 * is not started here. Functions returning bool give true for success, those returning int give 0.
 */
#include "global.h"

#include "constants.h"
#include "logger.h"
#include "logmacro.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <minizip/unzip.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace {

const QDir::SortFlags kListingOrder = QDir::Name | QDir::IgnoreCase;
const int kCopyTries = 3;
const int kItemsPerTimeCheck = 10;
const int kDfWaitMs = 5000;
const unsigned long long kDfBlockSize = 1024;
const char* const kZkbxmFolder = "ZKBXM";
const char* const kBxmBuildFilePattern = "*bxm???_b*.txt";
const char* const kMetadataZip = "metadata.zip";
// The limit itself still counts as previous: 799 is a previous version, 800 is not.
const int kHighestPreviousBxmVersion = 799;
const unsigned long kEntryNameBufferSize = 256;
// The "made by" system of an entry whose external attributes hold a mode.
const unsigned long kMadeOnUnix = 3;

QString joined(const QString& folder, const QString& name)
{
    return folder + QLatin1Char('/') + name;
}

QStringList subFoldersOf(const QString& path)
{
    return QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot, kListingOrder);
}

// With O_NOFOLLOW and O_DIRECTORY a link or a plain file makes the open fail, and removeTreeAt()
// tells this case by ELOOP or ENOTDIR.
const int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; openRegularFile() rejects
// the FIFO afterwards by its type.
const int kReadFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;

// Which names a removal takes: those a listing shows, or every one but a
// name kept in the folder the removal starts in.
struct Removal
{
    // When false, names starting with a dot are left alone. A sub-folder holding one is then not
    // empty, so removing it fails and the removal reports false.
    bool hidden = false;
    QByteArray kept;
    CGlobal::Unremoved* unremoved = nullptr;
};

// Notes the first entry that stayed, by its path below the starting folder.
bool stayed(const Removal& removal, const QByteArray& entry, const QString& reason)
{
    // The first note wins, so later calls cannot replace it. The constant false lets callers write
    // "return stayed(...)".
    if (removal.unremoved && removal.unremoved->entry.isEmpty()) {
        removal.unremoved->entry = QFile::decodeName(entry);
        removal.unremoved->reason = reason;
    }
    return false;
}

// Reads errno, so it has to be called right after the failed system call, before another one can
// change the value.
bool stayed(const Removal& removal, const QByteArray& entry)
{
    return stayed(removal, entry, QString::fromLocal8Bit(std::strerror(errno)));
}

// "a" and "b" give "a/b"; an empty prefix, meaning the starting folder, gives just "b".
QByteArray below(const QByteArray& prefix, const QByteArray& name)
{
    return prefix.isEmpty() ? name : prefix + '/' + name;
}

// The names in the folder open at fd, in listing order: those a listing
// shows, or with HIDDEN every one but "." and "..".
bool listOpenFolder(int fd, bool hidden, QList<QByteArray>& names)
{
    // A copy of the descriptor: the listing closes what it reads through.
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    // On success the DIR owns the copy and closedir() closes it; on failure it must be closed by
    // hand. Both descriptors share one read position, so without the rewind a second listing
    // through the same fd would start at the end and find nothing.
    DIR* folder = own < 0 ? nullptr : ::fdopendir(own);
    if (!folder) {
        if (own >= 0)
            ::close(own);
        return false;
    }
    ::rewinddir(folder);
    while (const dirent* entry = ::readdir(folder)) {
        const QByteArray name(entry->d_name);
        if (hidden ? (name != "." && name != "..") : !name.startsWith('.'))
            names.append(name);
    }
    ::closedir(folder);
    // Compares the decoded names, not the raw bytes. Names that differ only in case count as
    // equal, and their order among themselves is not fixed.
    std::sort(names.begin(), names.end(), [](const QByteArray& a, const QByteArray& b) {
        return QString::compare(QFile::decodeName(a), QFile::decodeName(b), Qt::CaseInsensitive) < 0;
    });
    return true;
}

// Declared ahead because it and removeEntriesAt() call each other.
bool removeTreeAt(int parent, const QByteArray& name, const QByteArray& path, const Removal& removal);

// Removes what the folder open at fd lists: files, links and special files
// first, then the sub-folders, stopping at the first failure. Every entry is
// reached from its folder's descriptor, so a link swapped in anywhere is
// removed as a link, never followed; nor is a mount entered.
bool removeEntriesAt(int fd, const QByteArray& path, const Removal& removal)
{
    // All names are collected before the first removal, so the folder is not changed while it is
    // being read.
    QList<QByteArray> names;
    if (!listOpenFolder(fd, removal.hidden, names))
        return stayed(removal, path.isEmpty() ? QByteArray(".") : path);
    // The path is empty just for the starting folder, so an entry of the kept name deeper down is
    // removed like the others. An empty kept name matches nothing.
    if (path.isEmpty())
        names.removeAll(removal.kept);
    QList<QByteArray> folders;
    for (const QByteArray& name : names) {
        struct stat info;
        if (::fstatat(fd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            return stayed(removal, below(path, name));
        // The status is that of the entry itself, so a link to a folder is no folder here and is
        // unlinked with the files.
        if (S_ISDIR(info.st_mode))
            folders.append(name);
        else if (::unlinkat(fd, name.constData(), 0) != 0)
            return stayed(removal, below(path, name));
    }
    // Each level keeps its folder's descriptor open while it descends, so a tree nested 50 deep
    // needs about 50 of them at once.
    for (const QByteArray& name : folders) {
        if (!removeTreeAt(fd, name, below(path, name), removal))
            return false;
    }
    return true;
}

bool removeTreeAt(int parent, const QByteArray& name, const QByteArray& path, const Removal& removal)
{
    const int fd = ::openat(parent, name.constData(), kFolderFlags);
    if (fd < 0) {
        // The name was a folder when it was listed but is a link or a file by now, so it is
        // unlinked as such. If that fails too, the reason noted is the one from unlinkat().
        if ((errno == ELOOP || errno == ENOTDIR) && ::unlinkat(parent, name.constData(), 0) == 0)
            return true;
        return stayed(removal, path);
    }
    // A bind mount shares the device of the folder it lies in.
    if (CGlobal::isMountRoot(fd, parent)) {
        ::close(fd);
        // The text is given here because no system call failed and errno would say nothing useful.
        return stayed(removal, path, QStringLiteral("a mount point, not entered"));
    }
    const bool emptied = removeEntriesAt(fd, path, removal);
    ::close(fd);
    // Whatever stayed was already noted further down, so nothing is added here.
    if (!emptied)
        return false;
    // AT_REMOVEDIR removes an empty folder only, hence the emptying first. An entry created in the
    // meantime makes it fail, and the folder is noted as having stayed.
    return ::unlinkat(parent, name.constData(), AT_REMOVEDIR) == 0 || stayed(removal, path);
}

// Writes DATA whole through FD, which it closes; false when any of it is lost.
bool writeAndClose(int fd, const QByteArray& data)
{
    QFile file;
    // AutoCloseHandle hands the descriptor to the QFile, but only when open() succeeds; otherwise
    // it is still ours to close.
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    // QFile buffers, so an error such as a full disk may show up only at the flush. Both results
    // are needed.
    const bool written = file.write(data) == data.size() && file.flush();
    file.close();
    return written;
}

// The rest of DEVICE, the file NAME, bounded.
bool readPieces(QIODevice& device, const QString& name, QByteArray& bytes)
{
    // Pieces, not the size: kernel files report a size of 0.
    QByteArray read;
    for (QByteArray piece = device.read(READ_PIECE_BYTES); !piece.isEmpty(); piece = device.read(READ_PIECE_BYTES)) {
        // Comparing by subtraction avoids a sum that could overflow. Content of exactly the limit
        // still passes; one byte more is refused.
        if (read.size() > OUTSIDE_FILE_LIMIT - piece.size()) {
            KRT_LOG_ERROR(
                QStringLiteral("Refusing to read %1: it holds more than %2 bytes").arg(name).arg(OUTSIDE_FILE_LIMIT));
            return false;
        }
        read += piece;
    }
    // Assigned only at the end, so the caller's bytes stay as they were when the file is refused.
    bytes = read;
    return true;
}

// The path without closing slashes, which would make an open follow a link.
QByteArray entryPath(const QString& path)
{
    // "/a/b//" becomes "/a/b", while "/" alone is kept because of the size check.
    QString clean = path;
    while (clean.size() > 1 && clean.endsWith(QLatin1Char('/')))
        clean.chop(1);
    return QFile::encodeName(clean);
}

qint64 stopwatchElapsed()
{
    // A timer that was never started counts as 0 ms, so no positive budget is ever spent. A
    // running one counts from its own start, not from the start of the copy.
    return CGlobal::g_timer.isValid() ? CGlobal::g_timer.elapsed() : 0;
}

// Counts one item against the copy's time budget; true once it is spent.
bool budgetSpent(int& count, int timeOutMs)
{
    // Zero or a negative value means no limit.
    if (timeOutMs <= 0)
        return false;
    // The clock is read at every tenth item only. Items 1 to 9 return false at once; the tenth is
    // compared with the budget and sets the count back to 0.
    if (++count < kItemsPerTimeCheck)
        return false;
    const qint64 elapsed = stopwatchElapsed();
    KRT_LOG_INFO(QStringLiteral("Count  =%1 Time elapsed = %2, TimeOut = %3").arg(count).arg(elapsed).arg(timeOutMs));
    count = 0;
    return elapsed > timeOutMs;
}

bool copyWithRetries(const QString& source, const QString& target, bool makeExecutable, bool moveFiles)
{
    KRT_LOG_INFO(QStringLiteral("copying file: %1").arg(source));
    for (int attempt = 0; attempt < kCopyTries; ++attempt) {
        // QFile::copy() does not overwrite, so a target that already exists fails all three
        // attempts and the result is false.
        if (QFile::copy(source, target)) {
            KRT_LOG_INFO(QStringLiteral("file succesfully copied"));
            // The source goes only after a complete copy, so a failed move leaves it in place.
            if (moveFiles)
                QFile::remove(source);
            if (makeExecutable)
                QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::ExeOwner);
            return true;
        }
        KRT_LOG_INFO(QStringLiteral("File : %1 copy failed. Retrying the operation").arg(source));
    }
    return false;
}

// The one file of the folder that the filters select, less the excluded name.
int singleFileOf(const QString& dir, const QStringList& filters, const QString& excluded, const QString& failureText,
                 QString& name)
{
    QStringList names = QDir(dir).entryList(filters, QDir::Files, kListingOrder);
    if (!excluded.isEmpty())
        names.removeAll(excluded);
    // None and several are both failures, and then the caller's name is left untouched.
    if (names.size() == 1) {
        name = names.first();
        return 0;
    }
    KRT_LOG_ERROR(failureText.arg(dir).arg(names.size()));
    return 1;
}

int makeEntryFolder(const QString& targetDir, const QString& entryName)
{
    // The caller has seen the closing slash, so cutting one character is right: "a/b/" becomes
    // "a/b".
    const QString folder = entryName.chopped(1);
    if (!QDir(targetDir).mkpath(folder)) {
        KRT_LOG_ERROR(QStringLiteral("Failed to create sub directory [%1] inside %2").arg(folder, targetDir));
        return 1;
    }
    return 0;
}

bool openEntryFile(const QString& path, QFile& file)
{
    const QString parent = QFileInfo(path).absolutePath();
    // An archive may hold "a/b.txt" without an entry for "a/", so the parent folder is made on
    // demand.
    if (!QDir(parent).exists() && !QDir().mkpath(parent)) {
        KRT_LOG_ERROR(QStringLiteral("Failed to create directory with absolute path %1").arg(parent));
        return false;
    }
    // Unbuffered: each write's count is what reached the file.
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        KRT_LOG_ERROR(QStringLiteral("Failed to open %1 for writing").arg(path));
        return false;
    }
    return true;
}

struct EntryCounts
{
    // Read and written are counted apart so that writeEntryFile() can tell a short archive from a
    // target that took too little.
    unsigned long long read = 0;
    unsigned long long written = 0;
    bool readFailed = false;
};

// Copies the open entry piece by piece into the file, never past the
// declared size.
EntryCounts copyEntryData(unzFile archive, QFile& file, unsigned long long size, std::vector<char>& buffer)
{
    EntryCounts counts;
    while (counts.read < size) {
        // The smaller of what is left and the buffer size. With a buffer of 4096 bytes and 10000
        // declared, the requests are 4096, 4096 and 1808.
        const unsigned int piece =
            static_cast<unsigned int>(std::min<unsigned long long>(size - counts.read, buffer.size()));
        const int got = unzReadCurrentFile(archive, buffer.data(), piece);
        // 0 means the data ended before the declared size, a negative value is an error of the
        // archive. An entry declared with 0 bytes never gets here.
        if (got <= 0) {
            counts.readFailed = true;
            break;
        }
        counts.read += static_cast<unsigned long long>(got);
        const qint64 out = file.write(buffer.data(), got);
        // write() returns -1 on failure; unclamped, the cast would turn that into a huge count.
        counts.written += static_cast<unsigned long long>(std::max<qint64>(out, 0));
        if (out != got)
            break;
    }
    return counts;
}

int writeEntryFile(unzFile archive, const QString& path, const QString& entryName, unsigned long long size,
                   std::vector<char>& buffer)
{
    QFile file;
    if (!openEntryFile(path, file))
        return 1;
    const EntryCounts counts = copyEntryData(archive, file, size, buffer);
    const bool flushed = file.flush();
    file.close();
    // Checked before the written count, because a failed read also leaves that count short and
    // would be reported as a write problem.
    if (counts.readFailed) {
        KRT_LOG_ERROR(QStringLiteral("Only %1 bytes are read from %2 whereas actual file size is %3")
                          .arg(counts.read)
                          .arg(entryName)
                          .arg(size));
        // What the archive did not hold does not stay as a file.
        QFile::remove(path);
        return 1;
    }
    if (counts.written != size || !flushed) {
        KRT_LOG_ERROR(QStringLiteral("Only %1 bytes are written to %2 whereas actual file size is %3")
                          .arg(counts.written)
                          .arg(path)
                          .arg(size));
        return 1;
    }
    return 0;
}

// Whether the entry was stored as a symbolic link by a Unix zip.
bool isLinkEntry(const unz_file_info64& info)
{
    // The high byte of the version names the system, and the upper 16 bits of the attributes hold
    // the Unix mode. Version 0x031E gives 3, and attributes 0xA1FF0000 give mode 0xA1FF, which is
    // a link.
    return (info.version >> 8) == kMadeOnUnix && S_ISLNK(static_cast<mode_t>(info.external_fa >> 16));
}

// Unpacks the entry that is open in the archive; 0 when it is written whole.
// UNSAFE is set for an entry refused for where it leads.
int unpackOpenEntry(unzFile archive, const QString& targetDir, std::vector<char>& buffer, bool& unsafe)
{
    unz_file_info64 info;
    char name[kEntryNameBufferSize];
    // minizip fills in the true name length even when the name does not fit the buffer, and the
    // length check below depends on that.
    if (unzGetCurrentFileInfo64(archive, &info, name, sizeof(name), nullptr, 0, nullptr, 0) != UNZ_OK) {
        KRT_LOG_ERROR(QStringLiteral("Unable to read the entry information of the zip file"));
        return 1;
    }
    // A longer name would be cut to a different path.
    if (info.size_filename >= kEntryNameBufferSize) {
        KRT_LOG_ERROR(QStringLiteral("Refusing a zip entry whose name has %1 bytes").arg(info.size_filename));
        return 1;
    }
    // At most 255 bytes by now, so the explicit length stays inside the buffer and no terminator
    // is needed.
    const QString entryName = QString::fromUtf8(name, static_cast<int>(info.size_filename));
    if (!CGlobal::isSafeArchiveEntryName(entryName)) {
        KRT_LOG_ERROR(
            QStringLiteral("Refusing the zip entry %1: not a relative path inside the target").arg(entryName));
        unsafe = true;
        return 1;
    }
    if (isLinkEntry(info)) {
        KRT_LOG_ERROR(QStringLiteral("Refusing the zip entry %1: a symbolic link").arg(entryName));
        unsafe = true;
        return 1;
    }
    // Zip marks a folder entry by the closing slash. Both refusals stand before this, so they hold
    // for folders as well as files.
    if (entryName.endsWith(QLatin1Char('/')))
        return makeEntryFolder(targetDir, entryName);
    return writeEntryFile(archive, joined(targetDir, entryName), entryName, info.uncompressed_size, buffer);
}

// minizip's own opening would hand the archive on to child processes.
voidpf openArchiveFile(voidpf, const void* path, int)
{
    // The "e" asks glibc for close-on-exec. The mode argument is ignored: archives are opened for
    // reading.
    return std::fopen(static_cast<const char*>(path), "rbe");
}

unzFile openArchive(const QString& zipPath)
{
    zlib_filefunc64_def functions;
    // Sets all callbacks first, then just the open is replaced. The remaining ones work on a FILE
    // pointer, so the replacement has to return one from fopen().
    fill_fopen64_filefunc(&functions);
    functions.zopen64_file = openArchiveFile;
    return unzOpen2_64(zipPath.toUtf8().constData(), &functions);
}

int unpackEntries(unzFile archive, const QString& targetDir, bool& unsafe)
{
    // One buffer for every entry: what an archive declares never decides
    // how much memory is taken.
    std::vector<char> buffer(READ_PIECE_BYTES);
    // An archive without entries has none to open: a failure too.
    int position = unzGoToFirstFile(archive);
    if (position != UNZ_OK)
        return 1;
    do {
        if (unzOpenCurrentFile(archive) != UNZ_OK)
            return 1;
        // The first failing entry ends the unpacking. Files of earlier entries stay in the target,
        // so after a failure the caller may find part of the archive there.
        const int entry = unpackOpenEntry(archive, targetDir, buffer, unsafe);
        // Comes before the result is looked at, so the entry is closed on failure too.
        unzCloseCurrentFile(archive);
        if (entry != 0)
            return 1;
        position = unzGoToNextFile(archive);
    } while (position == UNZ_OK);
    // Anything but the end of the list is a broken central directory.
    return position == UNZ_END_OF_LIST_OF_FILE ? 0 : 1;
}

} // namespace

// Removes the folder itself with its contents. A missing name, a file or a link gives false and is
// left as it is.
bool CGlobal::removeFolder(QString path)
{
    const QByteArray entry = entryPath(path);
    const int slash = entry.lastIndexOf('/');
    // Splits into parent and last name: "/a/b" gives "/a" and "b", "/b" gives "/" and "b", and a
    // bare "b" gives "." and "b".
    const QByteArray parentPath = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : entry.left(slash);
    const QByteArray name = entry.mid(slash + 1);
    // "/" leaves an empty name here, and "." or ".." would not name an entry of the opened parent.
    if (name.isEmpty() || name == "." || name == "..")
        return false;
    // Links in the parent path are followed; the refusal to follow covers the last name and
    // everything below it.
    const int parent = ::open(parentPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return false;
    struct stat info;
    const bool folder = ::fstatat(parent, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
    // The name doubles as the path for notes, so it is never empty and the rule for the kept name
    // does not apply.
    const bool removed = folder && removeTreeAt(parent, name, name, Removal());
    ::close(parent);
    return removed;
}

// Empties the folder but keeps it. Hidden entries lying directly in it stay and do not make the
// result false.
bool CGlobal::clearFolder(QString path)
{
    // A link is never followed: emptying its target is not asked for.
    const int fd = ::open(entryPath(path).constData(), kFolderFlags);
    if (fd < 0)
        return false;
    const bool cleared = removeEntriesAt(fd, QByteArray(), Removal());
    ::close(fd);
    return cleared;
}

// Takes hidden entries too and spares one name at the top. The descriptor stays open and remains
// the caller's. The unremoved record must come in with an empty entry, or the first failure is not
// noted.
bool CGlobal::clearOpenFolder(int fd, const QString& kept, Unremoved& unremoved)
{
    Removal removal;
    removal.hidden = true;
    removal.kept = QFile::encodeName(kept);
    removal.unremoved = &unremoved;
    return removeEntriesAt(fd, QByteArray(), removal);
}

// Names are added to the list without clearing it first, and the caller's descriptor stays open.
bool CGlobal::namesInOpenFolder(int fd, QList<QByteArray>& names)
{
    return listOpenFolder(fd, false, names);
}

bool CGlobal::everyNameInOpenFolder(int fd, QList<QByteArray>& names)
{
    return listOpenFolder(fd, true, names);
}

// The attribute mask tells whether the kernel reports mount roots at all. If it does not, or
// statx() fails, device numbers are compared instead: a folder on another device than its parent
// is a mount.
bool CGlobal::isMountRoot(int folder, int parent)
{
    struct statx extended;
    if (::statx(folder, "", AT_EMPTY_PATH, STATX_BASIC_STATS, &extended) == 0
        && (extended.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0)
        return (extended.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    struct stat own;
    struct stat above;
    // A failing fstat() counts as a mount root, so in doubt removeTreeAt() leaves the folder
    // alone.
    return ::fstat(folder, &own) != 0 || ::fstat(parent, &above) != 0 || own.st_dev != above.st_dev;
}

// An unreadable folder and one without regular files both give an empty list. Hidden files are
// left out.
QStringList CGlobal::filesInFolder(const QString& path, bool followLinks)
{
    QStringList files;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return files;
    QList<QByteArray> names;
    if (namesInOpenFolder(fd, names)) {
        // With followLinks a link to a regular file is listed under the link's own name; a
        // dangling link fails the status call and is skipped.
        const int flags = followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
        for (const QByteArray& name : names) {
            struct stat status;
            if (::fstatat(fd, name.constData(), &status, flags) == 0 && S_ISREG(status.st_mode))
                files << QFile::decodeName(name);
        }
    }
    ::close(fd);
    return files;
}

bool CGlobal::removeZkbxmDir(bool useTempPath)
{
    QString parent;
    if (useTempPath)
        getTempPath(parent);
    else
        getZKBXMTempDir(parent);
    const QStringList found = QDir(parent).entryList(QStringList(QLatin1String(kZkbxmFolder)),
                                                     QDir::Dirs | QDir::NoDotAndDotDot, kListingOrder);
    // Nothing to remove is a success. A plain file of that name is not listed as a folder, so it
    // ends here too and stays.
    if (found.isEmpty())
        return true;
    // Anyone may have put the name into /tmp: a link goes as a link, so the
    // tool never works in the folder it points to.
    const QString folder = joined(parent, QLatin1String(kZkbxmFolder));
    if (QFileInfo(folder).isSymLink())
        return QFile::remove(folder);
    return removeFolder(folder);
}

// Copies the matching files first, then each sub-folder by calling itself. The name filters choose
// files only: every visible sub-folder is entered and created in the target, even when nothing in
// it matches.
bool CGlobal::copyFolder(QString source, QString target, QStringList nameFilters, bool recursive, bool makeExecutable,
                         bool moveFiles, QStringList exclusionList, int timeOutMs)
{
    if (!QDir(source).exists())
        return false;
    // mkdir() makes the last level only, so the target's parent must exist. In the recursion the
    // level above has just made it.
    if (!QDir(target).exists() && !QDir().mkdir(target))
        return false;

    const QStringList files = QDir(source).entryList(nameFilters, QDir::Files, kListingOrder);
    if (files.isEmpty() && !recursive)
        return true;

    bool result = true;
    int count = 0;
    for (const QString& name : files) {
        // Compared without regard to case: "Readme.TXT" is skipped when the list holds
        // "readme.txt".
        if (!exclusionList.isEmpty() && exclusionList.contains(name, Qt::CaseInsensitive)) {
            KRT_LOG_INFO(QStringLiteral("File %1 present in exclusion List. Not copying it").arg(name));
            result = true;
        } else {
            result = copyWithRetries(joined(source, name), joined(target, name), makeExecutable, moveFiles);
        }
        // Asked before the result is checked, so a spent budget returns the outcome of the current
        // item, with the remaining ones not copied.
        if (budgetSpent(count, timeOutMs))
            return result;
        if (!result)
            return false;
    }
    if (!recursive)
        return result;

    const QStringList folders = subFoldersOf(source);
    if (folders.isEmpty())
        return true;
    count = 0;
    for (const QString& name : folders) {
        // The exclusion list and the time budget hold for the top level only. A sub-folder is
        // copied whole and counts as one item, so the clock is read after the tenth sub-folder.
        result = copyFolder(joined(source, name), joined(target, name), nameFilters, true, makeExecutable, moveFiles,
                            QStringList(), 0);
        if (budgetSpent(count, timeOutMs))
            return result;
        if (!result)
            return false;
    }
    return result;
}

bool CGlobal::copyFile(QString source, QString target, bool overwrite)
{
    if (!QFile::exists(source))
        return false;
    // QFile::copy() refuses an existing target, so it has to go first. Without overwrite an
    // existing target gives false and is kept.
    if (overwrite)
        QFile::remove(target);
    return QFile::copy(source, target);
}

bool CGlobal::deleteFile(QString path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    // exists() looks through a link, so a dangling one seems missing; asking for the link as well
    // gets it removed. A path with nothing at it counts as deleted.
    if (!info.exists() && !info.isSymLink())
        return true;
    return QFile::remove(path);
}

// Truncates and rewrites the file in place, through a link if there is one. replaceFile() swaps in
// a complete new file instead.
bool CGlobal::writeToFile(QString& text, QString path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate))
        return false;
    const QByteArray bytes = text.toUtf8();
    // A full disk must not pass for a written file.
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    return written;
}

// Nothing is ever written into an old file: if the removal fails, or someone takes the name in
// between, the exclusive create in writeNewFile() fails.
bool CGlobal::writeFreshFile(const QString& path, const QByteArray& data, unsigned int mode)
{
    QFile::remove(path);
    return writeNewFile(path, data, mode);
}

bool CGlobal::writeNewFile(const QString& path, const QByteArray& data, unsigned int mode)
{
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL fails on any existing name, a dangling link included, and leaves the reason in errno.
    // The process umask still reduces the mode.
    const int fd =
        ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0)
        return false;
    const bool written = writeAndClose(fd, data);
    if (!written) {
        // The file is this call's own: a half-written one does not stay.
        ::unlink(name.constData());
        // Set last, because closing and unlinking may have changed errno and the caller would read
        // a wrong reason.
        errno = EIO;
    }
    return written;
}

// Writes a temporary file beside the target and renames it over the name, so a reader sees the old
// content or the new, never a part. Both lie in one folder because rename() cannot cross file
// systems.
bool CGlobal::replaceFile(const QString& path, const QByteArray& data, unsigned int mode)
{
    const QFileInfo target(path);
    // A folder at the name would only make the rename fail.
    struct stat info;
    // lstat() looks at the name itself, so a link to a folder passes and is replaced by the
    // rename.
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)) {
        errno = EISDIR;
        return false;
    }
    // Hidden and of a name nobody can take first: O_CREAT|O_EXCL makes it
    // new, never a link's target.
    QByteArray aside = QFile::encodeName(target.absolutePath() + QStringLiteral("/.") + target.fileName()) + ".XXXXXX";
    // Fills the six X characters in place, so from here on aside holds the real name: "/x/conf"
    // gives "/x/.conf." and six chosen characters.
    const int fd = ::mkostemp(aside.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // The mode is set before any data is written, and unlike in writeNewFile() the umask does not
    // reduce it.
    bool written = ::fchmod(fd, static_cast<mode_t>(mode)) == 0;
    if (written)
        written = writeAndClose(fd, data);
    else
        ::close(fd);
    // The rename takes the name itself: a link there is replaced, not followed.
    if (written && ::rename(aside.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) == 0)
        return true;
    // Kept over the unlink, which may change errno, so the caller gets the reason of the step that
    // failed.
    const int error = errno;
    ::unlink(aside.constData());
    errno = error;
    return false;
}

// Decodes with the local 8-bit codec. On failure the text is left unchanged.
bool CGlobal::readFromFile(QString& text, QString path)
{
    QByteArray bytes;
    if (!readRegularFile(path, bytes, FOLLOW_LINK | TEXT_MODE))
        return false;
    text = QString::fromLocal8Bit(bytes);
    return true;
}

// Opens first and checks the type on the descriptor, so the file checked is the one that is read,
// whatever happens to the name. On success the QFile owns the descriptor.
bool CGlobal::openRegularFile(const QString& path, QFile& file, int flags)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), kReadFlags | ((flags & FOLLOW_LINK) != 0 ? 0 : O_NOFOLLOW));
    if (fd < 0) {
        // O_NOFOLLOW reports a link as ELOOP. Other failures, such as a missing file, return false
        // without a log entry.
        if (errno == ELOOP)
            KRT_LOG_WARN(QStringLiteral("Not reading %1: it is a symbolic link").arg(path));
        return false;
    }
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        KRT_LOG_WARN(QStringLiteral("Not reading %1: it is no regular file").arg(path));
        ::close(fd);
        return false;
    }
    const QIODevice::OpenMode mode =
        (flags & TEXT_MODE) != 0 ? QIODevice::ReadOnly | QIODevice::Text : QIODevice::OpenMode(QIODevice::ReadOnly);
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

bool CGlobal::readRegularFile(const QString& path, QByteArray& bytes, int flags)
{
    QFile file;
    return openRegularFile(path, file, flags) && readPieces(file, path, bytes);
}

// Reads from the current position of a file the caller has opened, and leaves closing it to the
// caller.
bool CGlobal::readBoundedFile(QFile& file, QByteArray& bytes)
{
    return readPieces(file, file.fileName(), bytes);
}

// Adds the non-blank lines to the list, behind what it already holds. A file with nothing but
// blank lines is a failure, like one that cannot be opened.
int CGlobal::readLinuxFile(QString path, QStringList& lines)
{
    QFile file;
    if (!openRegularFile(path, file, FOLLOW_LINK | TEXT_MODE)) {
        KRT_LOG_INFO(QStringLiteral("Failed to open file [%1] in read only mode").arg(path));
        return 1;
    }
    QByteArray bytes;
    if (!readPieces(file, path, bytes))
        return 1;
    int added = 0;
    for (const QString& line : QString::fromLocal8Bit(bytes).split(QLatin1Char('\n'))) {
        // Trims the ends and turns inner runs of white space into one space: "  a \t b " becomes
        // "a b".
        const QString simplified = line.simplified();
        if (simplified.isEmpty())
            continue;
        lines.append(simplified);
        ++added;
    }
    if (added == 0) {
        KRT_LOG_INFO(QStringLiteral("Failed to read file [%1] or file is empty").arg(path));
        return 1;
    }
    return 0;
}

// Adds to the total without resetting it, which lets the recursion share one sum; the caller has
// to set the starting value. A missing folder adds nothing.
void CGlobal::getZKBXMFilesSize(QString dir, QStringList nameFilters, unsigned long long& total)
{
    const QDir folder(dir);
    if (!folder.exists())
        return;
    for (const QFileInfo& entry : folder.entryInfoList(nameFilters, QDir::AllEntries, kListingOrder))
        total += static_cast<unsigned long long>(entry.size());
    for (const QString& name : subFoldersOf(dir))
        getZKBXMFilesSize(joined(dir, name), nameFilters, total);
}

// Expects a header line and then one line per file system, with the available blocks in the fourth
// field. "/dev/sda1 1000 400 600 40% /" gives 600 blocks, 614400 bytes.
bool CGlobal::freeBytesOfDfListing(const QByteArray& listing, unsigned long long& bytes)
{
    const QList<QByteArray> lines = listing.split('\n');
    if (lines.size() < 2)
        return false;
    const QStringList fields =
        QString::fromLocal8Bit(lines.at(1)).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (fields.size() < 4)
        return false;
    bool number = false;
    const unsigned long long blocks = fields.at(3).toULongLong(&number);
    // A field that is no number gives 0 bytes and still true, so the caller sees no free space.
    bytes = number ? blocks * kDfBlockSize : 0;
    return true;
}

bool CGlobal::getFreeDiskSpace(QString path, unsigned long long& bytes)
{
    // -P keeps each file system on one line however long its name is; the parser looks at the
    // second line only and depends on that.
    const QStringList arguments = {QStringLiteral("-P"), path};
    const QString shown = QStringLiteral("df ") + arguments.join(QLatin1Char(' '));
    QByteArray listing;
    QByteArray errors;
    int exitCode = 0;
    // The path goes to df as one argument: no shell sees it.
    if (!runProcess(QString(), QStringLiteral("df"), arguments, listing, errors, exitCode, kDfWaitMs)) {
        KRT_LOG_ERROR(QStringLiteral("Failed to exec %1.").arg(shown));
        return false;
    }
    unsigned long long available = 0;
    // The listing decides, not the exit code, which only goes into the log. The caller's bytes are
    // set just on success.
    if (!freeBytesOfDfListing(listing, available)) {
        KRT_LOG_ERROR(QStringLiteral("The command %1 failed with return code (%2)").arg(shown).arg(exitCode));
        return false;
    }
    bytes = available;
    KRT_LOG_INFO(QStringLiteral("space available in bytes  is %1").arg(bytes));
    return true;
}

int CGlobal::getvmexeName(QString dir, QString& name)
{
    return singleFileOf(dir, {QStringLiteral("*.vmexe"), QStringLiteral("*.VMEXE")}, QString(),
                        QStringLiteral("One vmexe file is expected in path %1, but %2 number vmexe files found"), name);
}

// metadata.zip is not counted: beside one other zip that one is returned, and alone in the folder
// it is a failure.
int CGlobal::getBundleZip(QString dir, QString& name)
{
    return singleFileOf(dir, {QStringLiteral("*.zip"), QStringLiteral("*.ZIP")}, QLatin1String(kMetadataZip),
                        QStringLiteral("One zip file is expected in path %1, but %2 number of zip files found"), name);
}

RetCode CGlobal::readBXMVersion(QString stagingDir, QStringList& versions)
{
    const QStringList files =
        QDir(stagingDir).entryList(QStringList(QLatin1String(kBxmBuildFilePattern)), QDir::Files, kListingOrder);
    KRT_LOG_INFO(
        QStringLiteral("Staging directory: %1 and fileList is [%2]").arg(stagingDir, files.join(QStringLiteral("||"))));
    KRT_LOG_INFO(QStringLiteral("Number of build files available are: %1 ").arg(files.size()));

    QStringList collected;
    for (const QString& name : files) {
        if (!name.contains(QLatin1Char('_'))) {
            KRT_LOG_ERROR(QStringLiteral("The BXM build filename is not correctly formatted at stagingDirectory=[%1].")
                              .arg(stagingDir));
            continue;
        }
        // The version is the text after the first BXM in the part before the first underscore.
        // Without BXM there is a single part and the file adds no version.
        const QStringList parts = name.section(QLatin1Char('_'), 0, 0).split(BXM);
        if (parts.size() >= 2)
            collected.append(parts.at(1));
    }
    // Replaces what the caller's list held, with an empty list when no build file is found.
    versions = collected;

    RetCode result = RC_BXM_PREVIOUS_VERSION;
    for (const QString& version : versions) {
        KRT_LOG_INFO(QStringLiteral("Version value is: %1 ").arg(version));
        // One version above the limit settles the result. Text that is no number converts to 0 and
        // counts as previous, and so does an empty list.
        if (version.toInt() > kHighestPreviousBxmVersion) {
            result = RC_BXM_DEBRANDED_VERSION;
            break;
        }
    }
    KRT_LOG_INFO(QStringLiteral("RetCode from readBXMVersion is: %1 ").arg(result));
    return result;
}

bool CGlobal::isSafeArchiveEntryName(const QString& name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')))
        return false;
    // Whole path parts are compared, so "a/../b" is refused while "a..b/c" passes.
    return !name.split(QLatin1Char('/')).contains(QStringLiteral(".."));
}

int CGlobal::unzipComponent(QString zipPath, QString targetDir)
{
    bool unsafe = false;
    return unzipComponent(zipPath, targetDir, unsafe);
}

// Returns 0 when every entry was unpacked, otherwise 1. With 1, unsafe tells an entry refused for
// its path or for being a link from other failures.
int CGlobal::unzipComponent(const QString& zipPath, const QString& targetDir, bool& unsafe)
{
    // Reset first, so a value left from an earlier call cannot be taken for this one's.
    unsafe = false;
    unzFile archive = openArchive(zipPath);
    if (!archive) {
        KRT_LOG_ERROR(QStringLiteral("Unable to open the zip file %1").arg(zipPath));
        return 1;
    }
    // The result is kept until the archive is closed, so both outcomes release it.
    const int result = unpackEntries(archive, QDir(targetDir).absolutePath(), unsafe);
    unzClose(archive);
    return result;
}
