// The migration as a whole: which earlier version to carry over, and what
// becomes of the version folders afterwards.
#include "cmigrationsequence.h"

#include "cdbconnectionpool.h"
#include "constants.h"
#include "global.h"
#include "intentmetatypes.h"
#include "logger.h"
#include "logmacro.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextCodec>

namespace {
const QString VERSION_HINT_FILE = QStringLiteral("krtversion.txt");
// A renamed folder no longer matches VERSION_FOLDER_PATTERN, so later runs do not take it for a
// source.
const QString RETIRED_SUFFIX = QStringLiteral("_old");
const QString VERSION_FOLDER_PATTERN = QStringLiteral("\\d+_\\d+_\\d+_\\d+");
const QString MSG_NO_PREVIOUS_VERSION =
    QStringLiteral("No previous version of KRT detected to migrate, migration is not needed.");
const QString MSG_NOT_ALLOWED = QStringLiteral("Migration not allowed from %1 to %2.");
const QString MSG_WILL_MIGRATE = QStringLiteral("Migration will be done from %1 to %2");
const QString MSG_FOUND_DB = QStringLiteral("Found a DB file in %1 directory.");
const QString MSG_VERSION_EXISTS = QStringLiteral("%1. Version %2 exists.");
const QString MSG_READ_FAILED = QStringLiteral("ERROR :: Error getting node information from the selected database.");
const QString MSG_KEY_UNREADABLE = QStringLiteral("ERROR :: Unable to read the key file %1");
const QString MSG_KEY_CARRIED = QStringLiteral("Carried the key file %1 over to %2");
const QString MSG_KEY_MISSING =
    QStringLiteral("The key file %1 of the earlier version is missing: the credential carried over cannot be "
                   "decrypted and has to be set again (krt -set vskusername=<user> vskpassword=<password>)");

// The first four numbers of a version text split at separator; a missing
// or unreadable part counts as 0.
QList<int> versionNumbers(QString const& text, QChar separator, int count)
{
    // The count parameter decides how many numbers come back: 5_2_x with a count of 4 gives 5, 2,
    // 0, 0.
    const QStringList parts = text.split(separator);
    QList<int> numbers;
    for (int i = 0; i < count; ++i)
        numbers.append(parts.value(i).toInt());
    return numbers;
}

// Number by number from the left.
bool isGreater(QList<int> const& left, QList<int> const& right)
{
    // Comparing numbers puts 10 above 9, which a text comparison would not. Equal lists give
    // false, so callers get a strict order.
    for (int i = 0; i < left.size() && i < right.size(); ++i) {
        if (left.at(i) != right.at(i))
            return left.at(i) > right.at(i);
    }
    return false;
}

bool isSameFolder(QDir const& baseDir, QString const& name, QString const& otherName)
{
    if (name == otherName)
        return true;
    // Canonical paths resolve links, so a link to the other folder counts as the same one. The
    // path is empty for a folder that does not exist; without the empty test two missing folders
    // would be equal.
    const QString canonical = QFileInfo(baseDir.absoluteFilePath(name)).canonicalFilePath();
    return !canonical.isEmpty() && canonical == QFileInfo(baseDir.absoluteFilePath(otherName)).canonicalFilePath();
}
} // namespace

CMigrationSequence::CMigrationSequence()
    : QObject(nullptr)
    , m_hsharedptr_id(namedMetaType<QSharedPointer<CHIntent>>("HSharedPtr"))
    , m_hintentlist_id(namedMetaType<QList<QSharedPointer<CHIntent>>>("HIntentList"))
    , m_intlist_id(namedMetaType<QList<long long>>("IntList"))
    , m_doublelist_id(namedMetaType<QList<double>>("DoubleList"))
    , m_boollist_id(namedMetaType<QList<bool>>("BoolList"))
    , m_readIncomplete(false)
    , m_carried(0)
{}

CMigrationSequence::~CMigrationSequence() = default;

int CMigrationSequence::migrateDB()
{
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    m_version = DATABASE_VERSION;
    // The version folders are looked for in the parent of the program's own directory.
    m_baseDir = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/") + QStringLiteral("../"));
    // m_version changes form on the way: underscores here to name the target folder, dots again
    // below for migrationAllowed() and the log.
    m_version.replace(QLatin1Char('.'), QLatin1Char('_'));
    const QString targetName = m_version;
    const QDir targetFolder(m_baseDir.absoluteFilePath(targetName));

    // The running version's own folder is the target: every start makes its
    // database, so it is never a source.
    const QStringList list = getDirectoryList(m_baseDir, DATABASE_FILE_NAME, targetName);
    // Only 0_0_0_0 folders choose nothing: there is no source then either.
    const QString chosen = list.isEmpty() ? QString() : getCorrectVersionDBFile(list);
    if (chosen.isEmpty()) {
        KRT_LOG_INFO(MSG_NO_PREVIOUS_VERSION);
        return 0;
    }
    const QDir sourceFolder(m_baseDir.absoluteFilePath(chosen));
    const QString sourceVersion = QString(chosen).replace(QLatin1Char('_'), QLatin1Char('.'));
    m_version.replace(QLatin1Char('_'), QLatin1Char('.'));
    if (!migrationAllowed(m_version, sourceVersion)) {
        KRT_LOG_INFO(MSG_NOT_ALLOWED.arg(sourceVersion, m_version));
        return 0;
    }

    CGlobal::setDatabase();
    KRT_LOG_INFO(MSG_WILL_MIGRATE.arg(sourceVersion, m_version));
    CDBConnectionPool* pool = CDBConnectionPool::getInstance();
    // The one pool serves both databases in turn. All source records have to be in m_records
    // before it is pointed at the target, with a reset() between the two.
    pool->setFileName(sourceFolder.absolutePath() + QLatin1Char('/') + DATABASE_FILE_NAME);
    if (!getDataFromDB(m_records)) {
        KRT_LOG_ERROR(MSG_READ_FAILED);
        CGlobal::printOnConsole(readFault(), true);
        pool->reset();
        // Leaves before anything is transferred or renamed, so the source folder keeps its name
        // and a later run can find it.
        return 1;
    }
    pool->reset();
    pool->setFileName(targetFolder.absoluteFilePath(DATABASE_FILE_NAME));
    // A failed transfer also leaves the folders as they are, though the result is 0.
    if (!transferData())
        return 0;
    if (m_carried > 0)
        pr_warnOfMissingKey(sourceFolder);
    // Without its key file the carried pass phrase unlocks nothing: keep the
    // source folder where it is until the key is over too. A credential the
    // target kept is not one the earlier key belongs to.
    if (m_carried > 0 && !carryKeyFile(sourceFolder, targetFolder))
        return 0;
    // Reached as well when nothing was carried because the target held the credential already. The
    // whole list is retired, not just the folder that was read.
    retireVersionFolders(m_baseDir, list, targetName);
    return 0;
}

// In the log and on the console: the administrator has to act.
void CMigrationSequence::pr_warnOfMissingKey(QDir const& sourceFolder) const
{
    // AESKEY_FILE is joined on without a separator, unlike DATABASE_FILE_NAME, so the constant has
    // to begin with one.
    const QString key = sourceFolder.absolutePath() + AESKEY_FILE;
    // A missing key only warns: carryKeyFile() returns true for it, and the folders are still
    // retired.
    if (QFileInfo::exists(key))
        return;
    const QString text = MSG_KEY_MISSING.arg(QDir::cleanPath(key));
    KRT_LOG_WARN(text);
    CGlobal::printOnConsole(text, true);
}

QStringList CMigrationSequence::getDirectoryList(QDir dir, QString fileName, QString excluded)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(VERSION_FOLDER_PATTERN));
    QStringList kept;
    // The order is by text, so 10_0_0_0 comes before 9_0_0_0; getHighestVersionDBFile() therefore
    // compares every entry instead of taking the last.
    for (QString const& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        // Anchoring makes the whole name match: 5_0_0_1 passes, 5_0_0_1_old does not.
        if (!pattern.match(name).hasMatch() || (!excluded.isEmpty() && isSameFolder(dir, name, excluded)))
            continue;
        // A directory that happens to have the database's name does not count.
        if (!QFileInfo(QDir(dir.absoluteFilePath(name)).absoluteFilePath(fileName)).isFile())
            continue;
        KRT_LOG_INFO(MSG_FOUND_DB.arg(name));
        kept.append(name);
    }
    return kept;
}

QString CMigrationSequence::getCorrectVersionDBFile(QStringList list)
{
    QByteArray read;
    QString hint;
    if (CGlobal::readRegularFile(CGlobal::g_engineTmpDir.absoluteFilePath(VERSION_HINT_FILE), read, CGlobal::TEXT_MODE))
        hint = QString::fromUtf8(read);
    if (hint.isEmpty())
        return getHighestVersionDBFile(list);
    hint.replace(QLatin1Char('.'), QLatin1Char('_'));
    return list.contains(hint) ? hint : getHighestVersionDBFile(list);
}

QString CMigrationSequence::getHighestVersionDBFile(QStringList list)
{
    // Starting from zeros with a strict comparison means 0_0_0_0 is never chosen, and an empty
    // list gives an empty result. Of 9_0_0_1 and 10_0_0_0 the second wins; of two equal versions
    // the first stays.
    QList<int> best = {0, 0, 0, 0};
    QString result;
    for (int position = 0; position < list.size(); ++position) {
        const QString& entry = list.at(position);
        // For a plain name lastIndexOf() gives -1, so mid(0) keeps all of it; a path is cut to its
        // last part.
        const QString component = entry.mid(entry.lastIndexOf(QLatin1Char('/')) + 1);
        KRT_LOG_INFO(MSG_VERSION_EXISTS.arg(position + 1).arg(component));
        const QList<int> version = versionNumbers(component, QLatin1Char('_'), 4);
        if (isGreater(version, best)) {
            best = version;
            result = entry;
        }
    }
    return result;
}

bool CMigrationSequence::migrationAllowed(QString running, QString source)
{
    return isGreater(versionNumbers(running, QLatin1Char('.'), 3), versionNumbers(source, QLatin1Char('.'), 3));
}

void CMigrationSequence::retireVersionFolders(QDir baseDir, QStringList names, QString targetName)
{
    for (QString const& name : names) {
        // The transfer has just written the running version's records there.
        if (isSameFolder(baseDir, name, targetName))
            continue;
        // A folder of the new name already there makes the rename fail; the
        // folder then keeps its name.
        if (QDir(baseDir.absoluteFilePath(name)).exists())
            baseDir.rename(name, name + RETIRED_SUFFIX);
    }
}

bool CMigrationSequence::carryKeyFile(QDir sourceFolder, QDir targetFolder)
{
    const QString source = sourceFolder.absolutePath() + AESKEY_FILE;
    const QString target = targetFolder.absolutePath() + AESKEY_FILE;
    const QFileInfo targetInfo(target);
    // True also stands for no copy being due: the source has no key, or the target has one
    // already. exists() is false for a link that points nowhere, so isSymLink() is needed to leave
    // such an entry alone.
    if (!QFileInfo::exists(source) || targetInfo.exists() || targetInfo.isSymLink())
        return true;
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        KRT_LOG_ERROR(MSG_KEY_UNREADABLE.arg(source));
        return false;
    }
    QByteArray content = file.readAll();
    const bool written = CGlobal::writeSecretFile(target, content);
    // The key bytes in this buffer are overwritten whether or not the write succeeded.
    content.fill('\0');
    if (written)
        KRT_LOG_INFO(MSG_KEY_CARRIED.arg(source, target));
    // On false migrateDB() stops before retiring the folders, so the only copy of the key stays
    // where it was.
    return written;
}
