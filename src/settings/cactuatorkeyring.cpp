/*
 * Decides whether a detached signature was made by a trusted key, using gpg on a key ring of its
 * own. Loading fills the ring and the set of trusted primary fingerprints together: compiled-in
 * keys first, then those key files whose keys are all on the administrator's list. Verification
 * then runs gpg and reads its status text against that set. load must have succeeded before
 * verify, because with an empty set no signature passes.
 */
#include "cactuatorkeyring.h"

#include "cknownkeys.h"
#include "ctrustmaterial.h"
#include "global.h"
#include "logmacro.h"
#include "settingsconstants.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

// gpg waits for nothing here; a run that still takes this long is stuck.
const int kGpgTimeoutMs = 300000;
// Marks gpg's machine-readable lines; other lines in the output are ignored by trustedVerdict.
const QString kStatusPrefix = QStringLiteral("[GNUPG:] ");

// One of these keywords refuses the whole check, even beside a valid signature of a trusted key.
const QStringList& refusedSignatureStates()
{
    static const QStringList states = {QStringLiteral("BADSIG"), QStringLiteral("ERRSIG"), QStringLiteral("EXPKEYSIG"),
                                       QStringLiteral("REVKEYSIG"), QStringLiteral("EXPSIG")};
    return states;
}

QString ringTemplate()
{
    // QTemporaryDir replaces the six X with random characters, so each ring gets its own folder.
    return CGlobal::g_engineTmpDir.absolutePath() + QStringLiteral("/gpgring-XXXXXX");
}

} // namespace

// The folder is created here, but a failure shows only when load asks isValid.
CActuatorKeyRing::CActuatorKeyRing() : m_ring(ringTemplate()) {}

CActuatorKeyRing::~CActuatorKeyRing() = default;

bool CActuatorKeyRing::runGpg(const QStringList& arguments, QByteArray& output, int& exitCode)
{
    // The home folder option keeps gpg on this ring instead of the account's own keys, and batch
    // mode without a terminal keeps it from asking questions.
    const QStringList all = QStringList{QStringLiteral("--batch"), QStringLiteral("--no-tty"),
                                        QStringLiteral("--no-autostart"), QStringLiteral("--homedir"), m_ring.path()}
                            + arguments;
    QByteArray error;
    output.clear();
    // Output and exit code are reset so a failed run leaves no earlier values. A true return says
    // only that gpg ran; callers judge the exit code themselves.
    exitCode = -1;
    return CGlobal::runProcess(m_ring.path(), GPG_PROGRAM, all, output, error, exitCode, kGpgTimeoutMs);
}

QStringList CActuatorKeyRing::fingerprintsOfFile(const QString& path)
{
    QByteArray listing;
    int exitCode = -1;
    // With show-only gpg lists the keys in the file without adding them to the ring, so they can
    // be judged before import.
    if (!runGpg({QStringLiteral("--with-colons"), QStringLiteral("--import-options"), QStringLiteral("show-only"),
                 QStringLiteral("--import"), path},
                listing, exitCode)
        || exitCode != 0)
        return QStringList();
    return primaryFingerprints(listing);
}

bool CActuatorKeyRing::import(const QStringList& paths)
{
    // Without file names gpg would read keys from standard input, so an empty list is answered
    // here as success.
    if (paths.isEmpty())
        return true;
    QByteArray output;
    int exitCode = -1;
    return runGpg(QStringList(QStringLiteral("--import")) + paths, output, exitCode) && exitCode == 0;
}

bool CActuatorKeyRing::importCompiledKeys()
{
    QStringList files;
    for (const CKnownKeys::Key& key : CKnownKeys::keys()) {
        const QString name = CKnownKeys::resourceName(key);
        if (!CTrustMaterial::placeInDirectory(name, m_ring.path()))
            return false;
        const QString path = m_ring.path() + QLatin1Char('/') + name;
        const QStringList fingerprints = fingerprintsOfFile(path);
        // A compiled-in key that cannot be read fails the whole load, unlike a key file from the
        // caller, which is merely skipped.
        if (fingerprints.isEmpty())
            return false;
        for (const QString& fingerprint : fingerprints)
            m_trusted.insert(fingerprint);
        files.append(path);
    }
    return import(files);
}

bool CActuatorKeyRing::load(const QStringList& keyFiles, const QString& trustedKeysFile)
{
    if (!m_ring.isValid()) {
        KRT_LOG_ERROR(
            QStringLiteral("Unable to create a key ring for the signature check: %1").arg(m_ring.errorString()));
        return false;
    }
    if (!importCompiledKeys()) {
        KRT_LOG_ERROR(QStringLiteral("Unable to import the compiled-in package-signing keys"));
        return false;
    }
    QFile listFile(trustedKeysFile);
    // A list that cannot be opened counts as empty, so none of the given key files is accepted and
    // only the compiled-in keys remain.
    const QSet<QString> listed =
        listFile.open(QIODevice::ReadOnly) ? listedFingerprints(listFile.readAll()) : QSet<QString>();
    QStringList accepted;
    for (const QString& path : keyFiles) {
        const QStringList fingerprints = fingerprintsOfFile(path);
        // Starts false for a file without readable keys. One unlisted key refuses the file,
        // because import takes it whole: of two keys with one listed, neither is imported.
        bool allListed = !fingerprints.isEmpty();
        for (const QString& fingerprint : fingerprints)
            allListed = allListed && listed.contains(fingerprint);
        if (!allListed) {
            KRT_LOG_WARN(QStringLiteral("Not importing %1: its keys are not listed in %2")
                             .arg(QFileInfo(path).fileName(), trustedKeysFile));
            continue;
        }
        for (const QString& fingerprint : fingerprints)
            m_trusted.insert(fingerprint);
        accepted.append(path);
    }
    return import(accepted);
}

bool CActuatorKeyRing::verify(const QString& signaturePath, const QString& filePath)
{
    QByteArray status;
    int exitCode = -1;
    // The signature precedes the signed file, as gpg expects for detached signatures. The exit
    // code is not consulted; the status lines on descriptor 1 decide.
    if (!runGpg({QStringLiteral("--status-fd"), QStringLiteral("1"), QStringLiteral("--verify"),
                 QStringLiteral("--ignore-time-conflict"), signaturePath, filePath},
                status, exitCode))
        return false;
    return trustedVerdict(status, m_trusted);
}

QSet<QString> CActuatorKeyRing::listedFingerprints(const QByteArray& text)
{
    static const QRegularExpression fingerprint(QStringLiteral("^[0-9A-Fa-f]{40}$"));
    QSet<QString> listed;
    for (const QByteArray& raw : text.split('\n')) {
        // Text from a # on is a remark. What remains must be exactly 40 hex digits, so a
        // fingerprint written in spaced groups is ignored.
        const QString line = QString::fromUtf8(raw).section(QLatin1Char('#'), 0, 0).trimmed();
        if (fingerprint.match(line).hasMatch())
            listed.insert(line.toUpper());
    }
    return listed;
}

QStringList CActuatorKeyRing::primaryFingerprints(const QByteArray& colonListing)
{
    QStringList primaries;
    bool afterPrimary = false;
    for (const QByteArray& raw : colonListing.split('\n')) {
        const QList<QByteArray> fields = raw.trimmed().split(':');
        if (fields.first() == "pub") {
            // Only the first fpr record after a pub record is taken. For pub, fpr A, sub, fpr B
            // the result is A alone, as B belongs to the subkey.
            afterPrimary = true;
        } else if (fields.first() == "fpr" && afterPrimary && fields.size() > 9) {
            // Index 9 is the tenth colon field, where gpg puts the fingerprint.
            primaries.append(QString::fromLatin1(fields[9]).toUpper());
            afterPrimary = false;
        } else if (fields.first() == "sub") {
            afterPrimary = false;
        }
    }
    return primaries;
}

bool CActuatorKeyRing::trustedVerdict(const QByteArray& statusText, const QSet<QString>& trusted)
{
    bool good = false;
    for (const QByteArray& raw : statusText.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (!line.startsWith(kStatusPrefix))
            continue;
        const QStringList fields = line.mid(kStatusPrefix.size()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.isEmpty())
            continue;
        const QString keyword = fields.first();
        // A revoked or expired key, or an expired signature, is no trust
        // however valid the signature's mathematics.
        if (refusedSignatureStates().contains(keyword))
            return false;
        // The last field names the primary key even when a subkey signed, which matches what
        // m_trusted holds. The loop goes on, since a later refused state must still win.
        if (keyword == QLatin1String("VALIDSIG") && fields.size() > 2 && trusted.contains(fields.last().toUpper()))
            good = true;
    }
    return good;
}
