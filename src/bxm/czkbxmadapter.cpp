/*
 * Finds the update tool's files in a staging directory, reads the baseline version from the bundle
 * XML and clears database side files. The constructor fixes the paths, the edition and the list of
 * required files, on which the later path and completeness checks rely. A version read goes from
 * finding the bundle, through a streamed parse, to the attributes of one element, and a failure
 * travels back as a problem text. Side files are removed through directory descriptors rather than
 * paths, one level at a time. Result conventions differ: the int methods return 0 for success,
 * while compareZKBXMFiles returns true when something is missing.
 */
#include "czkbxmadapter.h"

#include "bxmconstants.h"
#include "chintent.h"
#include "constants.h"
#include "global.h"
#include "logmacro.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kTimeFormat = "H:m:s";
// Far above any bundle a baseline brings; what is read stays small anyway.
const qint64 kBundleLimitBytes = 64 * 1024 * 1024;
// Bounds the nesting that readBundleVersion accepts: an element at depth 256 still passes, one at
// 257 ends the read with a problem text.
const int kBundleDepthLimit = 256;

QString unreadableBundle(const QString& file)
{
    return QStringLiteral("Failed to read the contents of file %1").arg(file);
}

QString bundleWithoutVersion(const QString& file)
{
    return QStringLiteral("version field is empty in xml file %1").arg(file);
}

// The debranded edition needs its own binary and service names and also the REST files, which is
// why compareZKBXMFiles lists the REST directory too.
QStringList requiredFilesOf(bool debranded)
{
    if (debranded)
        return {ZKONCFGNAME,       ZKBXMBINARY_DEBRANDED, ZKONCFGDLLNAME,     ZKBXM_SERVICE_DEBRANDED,
                GATHERLOGS_SCRIPT, ZKBXM_REST_TOOL,       ZKBXM_REST_LIBRARY, ZKBXM_REST_CONFIG};
    return {ZKONCFGNAME, ZKBXMBINARY, ZKONCFGDLLNAME, ZKBXM_SERVICE, GATHERLOGS_SCRIPT};
}

// The plain listing of a directory; nothing for a missing one.
QStringList entryNames(const QString& directory)
{
    return QDir(directory).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
}

// One directory level, split by what may be unlinked and what must be descended into. Other kinds,
// such as sockets and devices, appear in neither list.
struct Entries
{
    QStringList removable;   // files and links, never followed
    QStringList directories; // real directories only
};

// The entries of an open directory, by kind as they stand (links are not
// followed), each list in name order.
Entries entriesAt(int directoryFd)
{
    Entries entries;
    // closedir closes the descriptor it was given, so the listing works on a duplicate and
    // directoryFd stays open for the fstatat calls here and the caller's unlinkat and openat. Both
    // share one read position, so a second listing through the same descriptor would start where
    // this one ended.
    const int listingFd = ::fcntl(directoryFd, F_DUPFD_CLOEXEC, 0);
    DIR* listing = listingFd < 0 ? nullptr : ::fdopendir(listingFd);
    if (listing == nullptr) {
        // A failed fdopendir does not take over the descriptor, so the duplicate has to be closed
        // here.
        if (listingFd >= 0)
            ::close(listingFd);
        return entries;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        struct stat status;
        // An entry that vanished since it was listed fails here and is skipped; the rest of the
        // listing goes on.
        if (::fstatat(directoryFd, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(status.st_mode))
            entries.directories << QFile::decodeName(name);
        else if (S_ISREG(status.st_mode) || S_ISLNK(status.st_mode))
            entries.removable << QFile::decodeName(name);
    }
    ::closedir(listing);
    entries.removable.sort(Qt::CaseInsensitive);
    entries.directories.sort(Qt::CaseInsensitive);
    return entries;
}

// The pattern list is static, so the two expressions are built on the first call and reused
// through the recursion. The conversion from wildcards anchors them: the whole name has to match,
// in any case.
bool isDatabaseSideFile(const QString& name)
{
    static const QList<QRegularExpression> patterns = {
        QRegularExpression(QRegularExpression::wildcardToRegularExpression(ZKBXM_DB_WAL_PATTERN),
                           QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QRegularExpression::wildcardToRegularExpression(ZKBXM_DB_SHM_PATTERN),
                           QRegularExpression::CaseInsensitiveOption)};
    for (const QRegularExpression& pattern : patterns) {
        if (pattern.match(name).hasMatch())
            return true;
    }
    return false;
}

// Removes the side files of the directory, then those below its
// subdirectories; each subdirectory is opened relative to its parent and never
// through a link, so a link planted meanwhile cannot lead elsewhere. The
// result is that of the last removal or subdirectory, false when there was
// none.
bool removeSideFilesBelow(int directoryFd)
{
    bool result = false;
    // The listing is complete before the first removal, so unlinking does not disturb a directory
    // read in progress.
    const Entries entries = entriesAt(directoryFd);
    for (const QString& name : entries.removable) {
        if (isDatabaseSideFile(name))
            result = ::unlinkat(directoryFd, QFile::encodeName(name).constData(), 0) == 0;
    }
    for (const QString& name : entries.directories) {
        const int fd =
            ::openat(directoryFd, QFile::encodeName(name).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // The descriptor has to stay open until the recursion returns, because everything below is
        // addressed relative to it. One descriptor is therefore held for each level of depth.
        result = fd >= 0 && removeSideFilesBelow(fd);
        if (fd >= 0)
            ::close(fd);
    }
    return result;
}

} // namespace

// The interface and the adapter are kept as bare pointers, so both must outlive this object. The
// required files are chosen once, from the edition given here.
CZKBXMAdapter::CZKBXMAdapter(QString toolPath, QString sourcePath, CRISInterface& risInterface, CRISAdapter& risAdapter,
                             bool offlineEnvironment, bool debranded)
    : m_sourcePath(sourcePath)
    , m_toolPath(toolPath)
    , m_risInterface(&risInterface)
    , m_risAdapter(&risAdapter)
    , m_hasFailedDependencies(false)
    , m_hasOmittedComponents(false)
    , m_offlineEnvironment(offlineEnvironment)
    , m_debranded(debranded)
    , m_requiredFiles(requiredFilesOf(debranded))
{}

CZKBXMAdapter::~CZKBXMAdapter() = default;

void CZKBXMAdapter::logEntry(const char* operation) const
{
    KRT_LOG_INFO(QStringLiteral("In CZKBXMAdapter::%1():%2\n")
                     .arg(QLatin1String(operation), m_time.toString(QLatin1String(kTimeFormat))));
}

// Made absolute, so that the program path built from it does not depend on the working directory
// at the time of use, even when m_toolPath is relative.
QString CZKBXMAdapter::x64Directory() const
{
    return QDir(m_toolPath + QLatin1Char('/') + ZKBXM_X64_DIR).absolutePath();
}

QString CZKBXMAdapter::toolProgram() const
{
    return x64Directory() + QLatin1Char('/') + (m_debranded ? ZKBXMBINARY_DEBRANDED : ZKBXMBINARY);
}

// Only the return code tells the edition; the version list is needed for the call and then
// dropped.
bool CZKBXMAdapter::isBXMDebranded(QString stagingDirectory)
{
    QStringList versions;
    return CGlobal::readBXMVersion(stagingDirectory, versions) == RC_BXM_DEBRANDED_VERSION;
}

bool CZKBXMAdapter::compareZKBXMFiles()
{
    logEntry("compareZKBXMFiles");
    const QString x64 = m_toolPath + QLatin1Char('/') + ZKBXM_X64_DIR;
    // Three levels are pooled into one list, so a required file counts as present in whichever of
    // them it lies. A missing directory adds no names, and its files then show up as missing.
    const QStringList present =
        entryNames(m_toolPath) + entryNames(x64) + entryNames(x64 + QLatin1Char('/') + ZKBXM_REST_DIR);
    for (const QString& name : m_requiredFiles) {
        KRT_LOG_INFO(QStringLiteral("BXM Files : %1\n").arg(name));
        if (!present.contains(name, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// With several matches the first in case-insensitive name order wins, so the choice does not
// depend on the order the file system returns. The file argument is left untouched when nothing
// matches.
bool CZKBXMAdapter::getBPXMLFile(QString directory, QString& file)
{
    const QDir dir(directory);
    const QStringList found = dir.entryList(QStringList(ZKBXM_BUNDLE_XML_PATTERN),
                                            QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    if (found.isEmpty())
        return false;
    file = dir.absoluteFilePath(found.first());
    return true;
}

// Tests only that a bundle file is there and does not open it. The result is 0 for valid and 1 for
// not, the reverse of a bool.
int CZKBXMAdapter::isQLBValid(QString directory)
{
    QString file;
    if (!getBPXMLFile(directory, file)) {
        KRT_LOG_ERROR(QStringLiteral("Bundle XML file is not found in this ISO; ISO is not a valid QLB"));
        return 1;
    }
    return 0;
}

int CZKBXMAdapter::readQLBVersion(QString& version, QString* problem)
{
    QString file;
    if (!getBPXMLFile(m_sourcePath, file)) {
        const QString missing = QStringLiteral("Bundle XML file is not found in this ISO; ISO is not a valid QLB");
        KRT_LOG_ERROR(missing);
        if (problem)
            *problem = missing;
        return 1;
    }
    QString why;
    QString read;
    if (!readBundleVersion(file, read, why)) {
        KRT_LOG_INFO(why);
        if (problem)
            *problem = why;
        return 1;
    }
    // Assigned only after a successful read, so the caller's text is unchanged on both failure
    // paths.
    version = read;
    KRT_LOG(INFO, QStringLiteral("Bundle XML file is : %1 and QLB version is : %2").arg(file, version),
            CLogger::CATEGORY_SERVICE);
    return 0;
}

// The bundle lists every package of the baseline and may be large: it is
// read as a stream up to its version element, within bounds of size and
// depth.
bool CZKBXMAdapter::readBundleVersion(const QString& file, QString& version, QString& problem)
{
    QFile bundle(file);
    // A missing file has size 0 and passes this test; the open below then reports it.
    if (bundle.size() > kBundleLimitBytes) {
        problem = QStringLiteral("The bundle file %1 holds more than %2 bytes; its version is not read")
                      .arg(file)
                      .arg(kBundleLimitBytes);
        return false;
    }
    // Opened without waiting: a FIFO on the medium would hold the stage.
    if (!CGlobal::openRegularFile(file, bundle, CGlobal::FOLLOW_LINK)) {
        problem = unreadableBundle(file);
        return false;
    }
    QXmlStreamReader reader(&bundle);
    int depth = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        // Depth counts the open elements, so the end tag must be taken off before the test for
        // start elements skips the rest. In <a><b/><c/></a>, a is at 1, b at 2, the end of b
        // returns to 1, and c is at 2 again.
        if (reader.isEndElement())
            --depth;
        if (!reader.isStartElement())
            continue;
        if (++depth > kBundleDepthLimit) {
            problem = QStringLiteral("The bundle file %1 nests its elements more than %2 deep; its version is not "
                                     "read")
                          .arg(file)
                          .arg(kBundleDepthLimit);
            return false;
        }
        // The version element belongs to the bundle itself.
        if (depth == 2 && reader.name() == ZKBXM_BUNDLE_VERSION_TAG)
            return versionOfElement(reader.attributes(), file, version, problem);
    }
    // The loop ends either on a parse error or at the end of a well-formed document without the
    // element, and the two get different texts.
    problem = reader.hasError() ? unreadableBundle(file) : bundleWithoutVersion(file);
    return false;
}

bool CZKBXMAdapter::versionOfElement(const QXmlStreamAttributes& attributes, const QString& file, QString& version,
                                     QString& problem)
{
    if (attributes.isEmpty()) {
        problem = bundleWithoutVersion(file);
        return false;
    }
    const QString value = attributes.value(ZKBXM_BUNDLE_VALUE_ATTR).toString();
    const QString revision = attributes.value(ZKBXM_BUNDLE_REVISION_ATTR).toString();
    // The revision is joined with a space only when there is one: value "1.2" with revision "B"
    // gives "1.2 B", without a revision it stays "1.2".
    version = revision.isEmpty() ? value : value + QLatin1Char(' ') + revision;
    return true;
}

bool CZKBXMAdapter::getZkbxmDirPath(bool, QString& path)
{
    path = ZKBXM_WORK_DIR;
    return true;
}

bool CZKBXMAdapter::removeDbCacheFiles(QString directory)
{
    QString path = directory;
    // A trailing slash would make the open follow a link after all.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // The size test in the loop above keeps the root directory as "/", while "/a/b//" becomes
    // "/a/b".
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat status;
    if (fd < 0) {
        // This check only selects the log message; the result is false for any failed open.
        if (::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISLNK(status.st_mode))
            KRT_LOG_INFO(
                QStringLiteral("Not removing database side files below %1: it is a symbolic link").arg(directory));
        return false;
    }
    const bool result = removeSideFilesBelow(fd);
    ::close(fd);
    return result;
}

QString CZKBXMAdapter::getDefaultDirectoryFilePath(bool debranded)
{
    return debranded ? ZKBXM_LOG_DIR_DEBRANDED : ZKBXM_LOG_DIR;
}

QString CZKBXMAdapter::getPathToInstallDetailsXML(bool debranded)
{
    return QDir(getDefaultDirectoryFilePath(debranded)).absolutePath() + QLatin1Char('/')
           + (debranded ? ZKBXM_INSTALL_DETAILS_XML_DEBRANDED : ZKBXM_INSTALL_DETAILS_XML);
}

// Turns the bool of the deletion into the int convention: 0 when it succeeded, 1 when it did not.
int CZKBXMAdapter::removeInstallDetailsXML(bool debranded)
{
    return CGlobal::deleteFile(getPathToInstallDetailsXML(debranded)) ? 0 : 1;
}

bool CZKBXMAdapter::getFailedDependencyCompFlag()
{
    return m_hasFailedDependencies;
}

// Compares the parts as whole numbers, so "8.10" counts as minor 10 and passes, which a decimal
// comparison with 8.2 would refuse. A missing or non-numeric part becomes 0: "9" passes and "8"
// does not.
bool CZKBXMAdapter::isBXM820OrHigher(QString version)
{
    const int major = version.section(QLatin1Char('.'), 0, 0).toInt();
    const int minor = version.section(QLatin1Char('.'), 1, 1).toInt();
    return major > 8 || (major == 8 && minor >= 2);
}

bool CZKBXMAdapter::isZKBXMRunning()
{
    logEntry("isZKBXMRunning");
    return false;
}
