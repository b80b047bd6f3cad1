/*
 * Decides whether the staged update-manager tool is genuine. verifyZKBXMFiles picks a scheme by
 * the files it finds. The two hash-file schemes place a compiled-in public key in the staging
 * directory, check the hash file's signature with it, and only then compare the tool's digests
 * with that file. The manifest scheme takes versions from build file names and has sha512sum check
 * the compiled-in manifest of each until one passes; it works through m_stagingDirectory, which
 * must be set first. Tool files and manifests are named relative to the staging directory, so it
 * is entered before they are read.
 */
#include "csecurityutilitylinux.h"

#include "constants.h"
#include "ctrustmaterial.h"
#include "cworkingdirectoryguard.h"
#include "global.h"
#include "logmacro.h"
#include "retcode.h"
#include "securityconstants.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

const QString AGGR_HASH_FILE = QStringLiteral("bxm_aggr_linux64.hash");
const QString AGGR_SIGNED_HASH_FILE = QStringLiteral("bxm_aggr_linux64.compsig");
const QString HASH_FILE = QStringLiteral("bxm_linux64.hash");
const QString SIGNED_HASH_FILE = QStringLiteral("bxm_linux64.compsig");
const QString LOCAL_HASH_FILE = QStringLiteral("krt-bxm.hash");
// The two key files differ in format, and the last argument of verifyHashSignature has to agree:
// true goes with this one, false with PKCS1_KEY_FILE.
const QString SPKI_KEY_FILE = QStringLiteral("NEWVSK5.pem");
const QString PKCS1_KEY_FILE = QStringLiteral("VSK5.rsa");

// The tool's files, in the order their digests are listed.
const QStringList DEBRANDED_TOOL_FILES =
    QStringLiteral("gatherlogs.sh x64/zkoncfg x64/bxm_bin_x64 x64/bxm_service_x64 "
                   "x64/bxm_drop_table_x64 x64/libzkoncfg64.so x64/bxm_migration_x64")
        .split(QLatin1Char(' '));
const QStringList BRANDED_TOOL_FILES =
    QStringLiteral("gatherlogs.sh x64/zkoncfg x64/zkbxm_bin_x64 x64/zkbxm_service_x64 "
                   "x64/zkbxm_drop_table_x64 x64/libzkoncfg64.so x64/zkbxm_migration_x64")
        .split(QLatin1Char(' '));

// A version comes from a staged file name and becomes part of a file name.
// Built where it is used: one built at start would bring the regular
// expression code into the idle service.
bool isValidVersion(const QString& version)
{
    // Letters, digits and dots only, at least one: "10.1a" passes, while "../x" fails on its
    // slash, so the version cannot lead a file name out of the staging directory.
    static const QRegularExpression valid(QStringLiteral("^[0-9A-Za-z.]+$"));
    return valid.match(version).hasMatch();
}

QString stagedPath(const QString& stagingDirectory, const QString& name)
{
    return stagingDirectory + QLatin1Char('/') + name;
}

bool enterStaging(CWorkingDirectoryGuard& guard, const QString& stagingDirectory)
{
    if (guard.enter(stagingDirectory))
        return true;
    KRT_LOG_ERROR(QString("Unable to change to the staging directory %1").arg(stagingDirectory));
    return false;
}

// Lower-case hex SHA-512 of a regular file, as sha512sum prints it; false
// when the file cannot be read.
bool sha512OfFile(const QString& path, QString& digest)
{
    if (!QFileInfo(path).isFile())
        return false;
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha512);
    // addData reports a read error as false, so a digest of half a file is not handed out.
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return false;
    digest = QString::fromLatin1(hash.result().toHex());
    return true;
}

// What "sha512sum <files> | sha512sum" prints: the digest of the listing of
// the files' digests; a file that cannot be read has no line in it.
QByteArray digestOfListing(const QStringList& files)
{
    QByteArray listing;
    for (const QString& path : files) {
        QString digest;
        if (sha512OfFile(path, digest))
            listing += digest.toLatin1() + "  " + QFile::encodeName(path) + '\n';
    }
    // The tail is what sha512sum prints for standard input, two blanks and a dash. A missing tool
    // file raises no error here; its absent line changes the digest, and the comparison in
    // verifyBXMUsingHash fails.
    return QCryptographicHash::hash(listing, QCryptographicHash::Sha512).toHex() + "  -\n";
}

QByteArray upToZero(const QByteArray& data)
{
    const int zero = data.indexOf('\0');
    return zero < 0 ? data : data.left(zero);
}

// The signature checks read the key from the staging folder, which others
// may write: unless the compiled-in key was placed there just now, whatever
// stands at its name is not ours.
bool placeKey(const QString& keyFile, const QString& stagingDirectory)
{
    if (CTrustMaterial::placeInDirectory(keyFile, stagingDirectory))
        return true;
    KRT_LOG_ERROR(QString("The public key file=[%1] could not be copied to the stagingDirectory=[%2]. "
                          "Verification will fail.")
                      .arg(keyFile, stagingDirectory));
    return false;
}

bool readHashText(const QString& path, QByteArray& text)
{
    QByteArray bytes;
    if (!CGlobal::readRegularFile(path, bytes, CGlobal::TEXT_MODE)) {
        KRT_LOG_ERROR(QString("Unable to read hash from %1").arg(path));
        return false;
    }
    // Trimming drops the final newline, so two files that differ only there compare as equal.
    text = upToZero(bytes.trimmed());
    return true;
}

} // namespace

CSecurityUtilityLinux::CSecurityUtilityLinux() = default;

CSecurityUtilityLinux::~CSecurityUtilityLinux() = default;

// Exactly one scheme runs: a failed scheme never falls back to another.
int CSecurityUtilityLinux::verifyZKBXMFiles(QString stagingDirectory)
{
    // Mere presence picks the scheme, the aggregate file first when both are staged. A staged file
    // that then fails its check ends the verification with 1.
    if (QFileInfo::exists(stagedPath(stagingDirectory, AGGR_HASH_FILE)))
        return verifyBXMUsingAggrHash(stagingDirectory);
    if (QFileInfo::exists(stagedPath(stagingDirectory, HASH_FILE)))
        return verifyBXMUsingHash(stagingDirectory);

    // Of the three schemes only the manifest one reads this member: determineZkbxmVersion for its
    // message, performSHA512SUMValidation for its paths. The other two take the directory as an
    // argument.
    m_stagingDirectory = stagingDirectory;
    const QStringList buildFiles =
        QDir(stagingDirectory).entryList(QStringList(ZKBXMBUILDFILENAME), QDir::Files, QDir::Name | QDir::IgnoreCase);
    const QStringList versions = determineZkbxmVersion(buildFiles);
    if (versions.isEmpty()) {
        KRT_LOG_ERROR(QString("The ZKBXM version cannot be determined at stagingDirectory=[%1]. "
                              "Staging will fail.")
                          .arg(stagingDirectory));
        return 1;
    }
    return checkZKBXMSignature(versions);
}

int CSecurityUtilityLinux::verifyBXMUsingAggrHash(QString stagingDirectory)
{
    if (!placeKey(SPKI_KEY_FILE, stagingDirectory))
        return 1;
    // The signature comes before any digest: until it holds, the hash file's contents prove
    // nothing about the tool.
    if (!CGlobal::verifyHashSignature(stagedPath(stagingDirectory, AGGR_HASH_FILE),
                                      stagedPath(stagingDirectory, AGGR_SIGNED_HASH_FILE),
                                      stagedPath(stagingDirectory, SPKI_KEY_FILE), true))
        return 1;

    // Needed because the hash file and the tool files below are opened by relative names such as
    // "x64/zkoncfg".
    CWorkingDirectoryGuard guard;
    if (!enterStaging(guard, stagingDirectory))
        return 1;
    QByteArray read;
    if (!CGlobal::readRegularFile(AGGR_HASH_FILE, read, CGlobal::TEXT_MODE)) {
        KRT_LOG_ERROR(QString("Unable to read the file %1").arg(AGGR_HASH_FILE));
        return 1;
    }
    const QString aggregate = QString::fromLocal8Bit(read);
    for (const QString& path : DEBRANDED_TOOL_FILES) {
        QString computed;
        if (!sha512OfFile(path, computed)) {
            KRT_LOG_ERROR(QString("Unable to generate sha512sum hash for %1").arg(path));
            return 1;
        }
        const QString expected = getChecksum(aggregate, path);
        // A tool file the aggregate does not list gives an empty expected digest and fails, as
        // does a differing one. Upper and lower case hex count as equal.
        if (computed.isEmpty() || expected.isEmpty() || computed.compare(expected, Qt::CaseInsensitive) != 0) {
            KRT_LOG_ERROR(QString("Verification failed for %1").arg(path));
            KRT_LOG_INFO(QString("Command output=%1").arg(computed));
            KRT_LOG_INFO(QString("Checksum available in agg hash=%1").arg(expected));
            return 1;
        }
        KRT_LOG_INFO(QString("Verification of %1 has succeeded").arg(path));
    }
    return 0;
}

QString CSecurityUtilityLinux::getChecksum(QString const& text, QString const& name)
{
    if (text.isEmpty() || name.isEmpty())
        return QString();
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        // With the line "ab12  x64/zkoncfg" and the name "x64/zkoncfg" the result is "ab12". A
        // line without a blank is returned whole, because left(-1) gives the full string. The
        // first line holding the name wins, so a later one is not looked at.
        if (line.contains(name, Qt::CaseInsensitive))
            return line.left(line.indexOf(QLatin1Char(' ')));
    }
    return QString();
}

int CSecurityUtilityLinux::verifyBXMUsingHash(QString stagingDirectory)
{
    QStringList unused;
    // Only the return code matters; the version list is filled and ignored. The code settles three
    // things together: the key file, the list of tool file names and the key format flag.
    const bool debranded = CGlobal::readBXMVersion(stagingDirectory, unused) == RC_BXM_DEBRANDED_VERSION;
    const QString keyFile = debranded ? SPKI_KEY_FILE : PKCS1_KEY_FILE;
    const QStringList& toolFiles = debranded ? DEBRANDED_TOOL_FILES : BRANDED_TOOL_FILES;

    if (!placeKey(keyFile, stagingDirectory))
        return 1;
    if (!CGlobal::verifyHashSignature(stagedPath(stagingDirectory, HASH_FILE),
                                      stagedPath(stagingDirectory, SIGNED_HASH_FILE),
                                      stagedPath(stagingDirectory, keyFile), debranded))
        return 1;

    CWorkingDirectoryGuard guard;
    if (!enterStaging(guard, stagingDirectory))
        return 1;
    // Both sides of the comparison are read through readHashText, so the text written here is
    // trimmed and cut just like the shipped one.
    if (!CGlobal::writeFreshFile(LOCAL_HASH_FILE, digestOfListing(toolFiles))) {
        KRT_LOG_ERROR(QString("Unable to generate krt-bxm.hash"));
        return 1;
    }
    QByteArray local;
    QByteArray shipped;
    if (!readHashText(LOCAL_HASH_FILE, local) || !readHashText(HASH_FILE, shipped))
        return 1;
    // The bytes must agree exactly, the "  -" tail and the letter case included. One changed,
    // missing or reordered tool file changes the whole digest, so the failing file cannot be named
    // here.
    if (local != shipped) {
        KRT_LOG_ERROR(QString("Hash strings of BXM files in QLB did not match with the hash strings "
                              "carried by KRT"));
        return 1;
    }
    KRT_LOG_INFO(QString("Verification of bxm hash has succeeded"));
    return 0;
}

QStringList CSecurityUtilityLinux::determineZkbxmVersion(QStringList buildFileNames)
{
    QStringList versions;
    for (const QString& name : buildFileNames) {
        if (!name.contains(QLatin1Char('_'))) {
            KRT_LOG_ERROR(QString("The ZKBXM build filename is not correctly formatted at "
                                  "stagingDirectory=[%1]. Staging will fail.")
                              .arg(m_stagingDirectory));
            continue;
        }
        // A name made of BXM, "10.1a" and "_build" is cut at the first underscore, then split at
        // BXM, leaving "10.1a" as the second part. Without BXM there is one part and the name is
        // passed over silently.
        const QStringList parts = name.section(QLatin1Char('_'), 0, 0).split(BXM);
        if (parts.size() >= 2)
            versions.append(parts.at(1));
    }
    return versions;
}

int CSecurityUtilityLinux::checkZKBXMSignature(QStringList versions)
{
    // One good version is enough, so a failing version ahead of it does not block the tool. An
    // empty list gives 1.
    for (const QString& version : versions) {
        if (performSHA512SUMValidation(version) == 0) {
            KRT_LOG_INFO(QString("The verification of BXM Files for version=[%1] has succeeded.").arg(version));
            return 0;
        }
    }
    return 1;
}

int CSecurityUtilityLinux::performSHA512SUMValidation(QString version)
{
    if (version.isEmpty()) {
        KRT_LOG_ERROR(QString("The version string is empty. verification will fail."));
        return 1;
    }
    // Must stay ahead of the manifest name being built, since the version becomes part of a path
    // there.
    if (!isValidVersion(version)) {
        KRT_LOG_ERROR(QString("The version string=[%1] is not valid. verification will fail.").arg(version));
        return 1;
    }
    // Only a compiled-in manifest is ever checked: it replaces any staged one.
    const QString manifest = BXM + version + SHA_EXT;
    if (!CTrustMaterial::placeInDirectory(manifest, m_stagingDirectory)) {
        KRT_LOG_ERROR(QString("The SHA512 file=[%1] could not be copied").arg(manifest));
        KRT_LOG_ERROR(QString("The SHA512 file=[%1] could not be located in stagingDirectory=[%2]. "
                              "verification will fail.")
                          .arg(manifest, m_stagingDirectory));
        return 1;
    }

    CWorkingDirectoryGuard guard;
    if (!enterStaging(guard, m_stagingDirectory))
        return 1;
    CGlobal::deleteFile(CHECK_OUTPUT_FILE);
    const QStringList command = SHA512SUM.split(QLatin1Char(' '));
    const int status =
        CGlobal::executeProgram(command.at(0), QStringList() << command.mid(1) << manifest, false, CHECK_OUTPUT_FILE);
    int result = 0;
    // Here the exit status is the whole verdict, so one file that differs fails the version. The
    // captured output serves only the error log.
    if (status == 0) {
        KRT_LOG_INFO(
            QString("The SHA512 verification of version=[%1] has succeeded. Running verified BXM.").arg(version));
    } else {
        result = 1;
        QByteArray bytes;
        // Output above the limit is refused (logged) and not shown.
        if (CGlobal::readRegularFile(CHECK_OUTPUT_FILE, bytes, CGlobal::TEXT_MODE)) {
            const QString text = QString::fromLocal8Bit(upToZero(bytes));
            KRT_LOG_ERROR(
                QString("The SHA512 verification of version=[%1] has failed. BXM not verified.").arg(version));
            KRT_LOG_ERROR(QString("The Output of the BXM verification command is [%1].").arg(text));
        } else {
            KRT_LOG_ERROR(QString("Reading of the SHA512SUM command output failed. verification failed "
                                  "for BXM version =[%1].")
                              .arg(version));
        }
    }
    CGlobal::deleteFile(CHECK_OUTPUT_FILE);
    return result;
}
