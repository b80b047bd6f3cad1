// The configure command's package operations: the chunks read from the BLOB
// store, joined into the actuator package, and the package's signature.
#include "cconfigurecommandexecutor.h"

#include "cactuatorkeyring.h"
#include "constants.h"
#include "crisadapter.h"
#include "global.h"
#include "logmacro.h"
#include "settingsconstants.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

// One mebibyte for each read, so a join holds at most that much of a chunk in memory, however
// large the chunk is.
const qint64 kCopyBlock = 1 << 20;

// The number after the package name; a chunk without one comes first.
qulonglong chunkNumber(const QString& path)
{
    // Looks at the end of the file name only, so digits in a folder's name don't count. The digits
    // are compared as a number: "a.zip10" gives 10 and comes after "a.zip2". Digits too large for
    // 64 bits give 0, because toULongLong answers 0 on overflow, and so sort with the chunks that
    // have no suffix.
    static const QRegularExpression digits(QStringLiteral("([0-9]+)$"));
    const QRegularExpressionMatch match = digits.match(QFileInfo(path).fileName());
    return match.hasMatch() ? match.captured(1).toULongLong() : 0;
}

bool appendFile(const QString& source, QFile& target)
{
    QFile chunk(source);
    if (!chunk.open(QIODevice::ReadOnly))
        return false;
    while (!chunk.atEnd()) {
        const QByteArray block = chunk.read(kCopyBlock);
        // An empty block alone does not tell a read error from the end of the file. Without the
        // error check a chunk that cannot be read further could keep the loop turning. An empty
        // chunk file never enters the loop and counts as added.
        if (block.isEmpty() && chunk.error() != QFileDevice::NoError)
            return false;
        if (target.write(block) != block.size())
            return false;
    }
    return true;
}

// Writes the chunks, in order, to a new file beside TARGET and puts it in
// TARGET's place; nothing is left of a join that failed.
bool joinInto(const QStringList& chunks, const QString& target)
{
    const QString partial = target + QStringLiteral(".part");
    // NewOnly refuses a name that already exists, so the rest of an interrupted join has to go
    // first. It also keeps the open from writing through a link standing at that name.
    QFile::remove(partial);
    QFile out(partial);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        KRT_LOG_ERROR(QStringLiteral("Unable to create %1: %2").arg(partial, out.errorString()));
        return false;
    }
    bool ok = true;
    for (const QString& chunk : chunks) {
        if (!appendFile(chunk, out)) {
            KRT_LOG_ERROR(QStringLiteral("Unable to add the chunk %1 to %2").arg(chunk, target));
            ok = false;
            break;
        }
    }
    // The flush stands before "&& ok" so that it runs in any case. QFile buffers its writes, and a
    // full disk may show only here, which must be known before the partial file takes the
    // package's name.
    ok = out.flush() && ok;
    out.close();
    if (ok) {
        // QFile::rename does not overwrite, so the old package is removed first. This must stay
        // after the loop: a chunk without a suffix may have the very path of TARGET, and it has
        // been read completely by now.
        QFile::remove(target);
        ok = QFile::rename(partial, target);
    }
    if (!ok)
        QFile::remove(partial);
    return ok;
}

} // namespace

QString CConfigureCommandExecutor::packageNameOf(const QString& type)
{
    // A type that is neither word gives an empty name, which aggregateZipFiles reports as a
    // failure.
    if (type.compare(TASK_TYPE_BIOS_WORD, Qt::CaseInsensitive) == 0)
        return BIOS_ACTUATOR_ZIP;
    if (type.compare(TASK_TYPE_STORAGE_WORD, Qt::CaseInsensitive) == 0)
        return LOCALSTORAGE_ACTUATOR_ZIP;
    return QString();
}

bool CConfigureCommandExecutor::isPlainBlobNamespace(const QString& name)
{
    // \A and \z bind the whole name. With "$" in place of \z a name ending in a newline would
    // still match.
    static const QRegularExpression plain(QStringLiteral("\\A[A-Za-z0-9_-]+\\z"));
    return plain.match(name).hasMatch();
}

bool CConfigureCommandExecutor::isPlainPackageName(const QString& name)
{
    static const QRegularExpression plain(QStringLiteral("\\A[A-Za-z0-9._-]+\\z"));
    // Without a slash in the set the name cannot leave the directory it is appended to. The dots
    // it needs would let "." and ".." through, hence the two comparisons.
    return plain.match(name).hasMatch() && name != QLatin1String(".") && name != QLatin1String("..");
}

QStringList CConfigureCommandExecutor::chunksInOrder(const QStringList& paths)
{
    QStringList ordered = paths;
    // Sorts "a.zip10", "a.zip", "a.zip2" into "a.zip", "a.zip2", "a.zip10". Being stable, it
    // leaves chunks of equal number in the order they were listed.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const QString& a, const QString& b) { return chunkNumber(a) < chunkNumber(b); });
    return ordered;
}

QStringList CConfigureCommandExecutor::chunkKeys(const QByteArray& listing, const QString& type)
{
    const QString pattern = type.compare(TASK_TYPE_STORAGE_WORD, Qt::CaseInsensitive) == 0 ? REGEX_STORAGE : REGEX_BIOS;
    QStringList keys;
    QRegularExpressionMatchIterator matches = QRegularExpression(pattern).globalMatch(QString::fromUtf8(listing));
    // Both patterns must hold the key in their first group. An empty listing gives no keys, and
    // aggregateZipFiles then fails on the empty list.
    while (matches.hasNext())
        keys.append(matches.next().captured(1));
    return keys;
}

QString CConfigureCommandExecutor::copyBinFileFromBlobToPath(QString key, QString directory)
{
    if (key.isEmpty()) {
        KRT_LOG_ERROR(QStringLiteral("Copying of file %1 from Blob failed").arg(key));
        return QString();
    }
    const QString path = directory + key;
    // A chunk left by an earlier run must not stand in for one not read now.
    QFile::remove(path);
    QByteArray output;
    // The path is returned whether or not the read worked. A chunk that was not read has no file,
    // since the old one is gone, and the join fails when it tries to open it.
    mp_adapter->runZKREST(REST_ZKGOOEY,
                          QStringLiteral("--read --key ") + key + QStringLiteral(" --namespace tmp -f ") + path, output,
                          true);
    return path;
}

bool CConfigureCommandExecutor::aggregateZipFiles(QString type, QString directory, QStringList files)
{
    const QString package = packageNameOf(type);
    if (files.isEmpty()) {
        KRT_LOG_ERROR(QStringLiteral("Copy from Blob failed. No matching file found in staging path"));
        return true;
    }
    const QString target = directory + package;
    if (package.isEmpty()) {
        KRT_LOG_ERROR(QStringLiteral("No actuator package is known for the type %1").arg(type));
        return true;
    }
    if (files.size() == 1) {
        KRT_LOG_INFO(QStringLiteral("Aggregation of files not needed. Only a single file present"));
        // A single chunk that already has the package's path needs no join, only proof that it was
        // really read; joining would be pointless work. A single chunk of another name goes on to
        // joinInto, which copies it to the package's name.
        if (QFileInfo(files.first()).absoluteFilePath() == QFileInfo(target).absoluteFilePath())
            return !QFileInfo(target).isFile();
    }
    const QStringList ordered = chunksInOrder(files);
    if (!joinInto(ordered, target)) {
        KRT_LOG_ERROR(QStringLiteral("Aggregation of chunks failed for %1. Chunks used are %2. Configure operation "
                                     "will fail")
                          .arg(package, ordered.join(QLatin1Char(' '))));
        return true;
    }
    KRT_LOG_INFO(QStringLiteral("Aggregation of files done. File created in staging directory"));
    return false;
}

bool CConfigureCommandExecutor::validateSignature(QString directory, QString fileName)
{
    const QString package = directory + fileName;
    // FILENAME comes from the task's program name, but the join names its package after the task's
    // type. If the two differ and no file of that name is here, the task ends at this point.
    if (!QFile::exists(package)) {
        KRT_LOG_ERROR(QStringLiteral("The location does not have any public key files or unable to read the location"));
        return true;
    }
    QStringList keyFiles;
    const QDir signatures(SIGNATURE_FILES_DIR);
    for (const QString& name : signatures.entryList({QStringLiteral("*.pub")}, QDir::Files, QDir::Name))
        keyFiles.append(signatures.absoluteFilePath(name));
    CActuatorKeyRing ring;
    if (!ring.load(keyFiles, ACTUATOR_TRUSTED_KEYS_FILE)) {
        KRT_LOG_ERROR(QStringLiteral("Unable to import any public key files or unable to read the location"));
        return true;
    }
    // The signature is looked up by the package's name in the signature directory, not beside the
    // package, so the chunks read from the BLOB store do not supply it.
    if (!ring.verify(SIGNATURE_FILES_DIR + fileName + QStringLiteral(".sig"), package)) {
        KRT_LOG_ERROR(QStringLiteral("The GPG verification of the file %1 failed").arg(fileName));
        return true;
    }
    KRT_LOG_INFO(QStringLiteral("Verification of the file %1 completed successfully. Proceeding to configure the "
                                "device.")
                     .arg(fileName));
    return false;
}
