// The package-signing keys: the known keys into rpm's key ring, the keys of a
// directory imported and recorded, and the record of imported keys.
#include "csecurityutilitylinux.h"

#include "cknownkeys.h"
#include "constants.h"
#include "cpackagetool.h"
#include "ctrustmaterial.h"
#include "cworkingdirectoryguard.h"
#include "global.h"
#include "logmacro.h"
#include "securityconstants.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

const int kRunWaitMs = 300000;
const QString KEY_ARCHIVE = QStringLiteral("ZK-GPG-Public-Keys.tar.gz");
const QString TAR_LISTING_FILE = QStringLiteral("outfile.txt");
const QString GREP_SIGNATURE_FILE = QStringLiteral("outfile_rpm_check_grep_signature.txt");
const QString PUB_EXT = QStringLiteral(".pub");

QString recordPath()
{
    return KRT_INSTALL_PATH + GPG_KEY_FILE;
}

// "rpm -qa" alone: the id is looked for in the listing, not by a shell.
QStringList listAllArguments()
{
    return QStringList(QA_GREP.section(QLatin1Char(' '), 0, 0));
}

QString listAllText(const QString& keyId)
{
    return QStringLiteral("%1 %2 %3").arg(RPM_COMMAND, QA_GREP, keyId);
}

// Gives bare names sorted without regard to case. QDir's filters ignore case by default, and an
// entry that fits both spellings is listed once.
QStringList filesOf(const QString& dir, const QStringList& patterns)
{
    return QDir(dir).entryList(patterns, QDir::Files, QDir::Name | QDir::IgnoreCase);
}

// The installed packages whose name holds the key id, as one text (blank
// separated); also left in the directory's work file. Empty on failure,
// after the message.
QString installedPackagesWith(const QString& keyId)
{
    const CPackageTool::Result listing = CPackageTool::run(listAllArguments(), CPackageTool::StandardOutput);
    const QStringList lines = CPackageTool::linesContaining(listing.output, keyId);
    // A listing that did not finish and one without the id both give an empty text, so a caller
    // cannot tell failure from absence.
    if (listing.end != CPackageTool::End::Finished || lines.isEmpty()) {
        KRT_LOG_ERROR(QString("The command [%1] did not run correctly.").arg(listAllText(keyId)));
        return QString();
    }
    const QByteArray text = lines.join(QLatin1Char('\n')).toLocal8Bit() + '\n';
    // The file name is relative, so the working directory has to be the key directory by now.
    if (!CGlobal::writeFreshFile(GREP_SIGNATURE_FILE, text)) {
        KRT_LOG_ERROR(QString("RPM QA command didnt produce any output."));
        return QString();
    }
    // This joined text is what is recorded after an import and what is looked up in the record
    // later, so a change of its form would leave older entries without a match.
    return lines.join(QLatin1Char(' ')).trimmed();
}

} // namespace

// Asks rpm which key packages it has and imports the known keys whose pattern the answer lacks.
// Gives 0 when nothing was missing or the import exited with 0, and 1 otherwise.
int CSecurityUtilityLinux::importKnownComponentKeys()
{
    KRT_LOG_DEBUG(QString("Import the known keys"));
    const QStringList query = {Q, GPG_GPGKEY};
    const QString queryText = CPackageTool::commandText(query);
    KRT_LOG_DEBUG(QString("command : [%1]").arg(queryText));
    const CPackageTool::Result installed = CPackageTool::run(query, CPackageTool::MergedOutput, kRunWaitMs);
    // Only a run that did not finish in time ends the work here. The exit code is not tested: if
    // the answer names no key, every known key counts as missing.
    if (!CPackageTool::finishedInTime(installed, queryText))
        return 1;
    const QString output = CPackageTool::collapse(installed.output);
    KRT_LOG_DEBUG(QString("command : [%1] output : [%2]").arg(queryText, output));

    QStringList missing;
    for (const CKnownKeys::Key& key : CKnownKeys::keys()) {
        if (!QRegularExpression(CKnownKeys::installedPattern(key)).match(output).hasMatch())
            missing.append(CKnownKeys::resourceName(key));
    }
    if (missing.isEmpty()) {
        KRT_LOG_INFO(QString("All needed Keys are installed on the system, import not required."));
        return 0;
    }
    KRT_LOG_INFO(QString("Keys [%1] are not installed on the system, will be imported.")
                     .arg(missing.join(QStringLiteral(", "))));

    const QString workDir = CGlobal::g_tmpDir.absolutePath();
    QStringList copies;
    for (const QString& name : missing) {
        const QString source = CTrustMaterial::resourcePath(name);
        const QString target = workDir + QLatin1Char('/') + name;
        // A copy left by an interrupted run is replaced, not kept.
        if (!CTrustMaterial::placeInDirectory(name, workDir)) {
            KRT_LOG_ERROR(QString("Unable to copy source file [%1] to destnation [%2]").arg(source, target));
            // One failed copy gives up the whole import: the loop ends, the sizes below differ and
            // rpm is not started.
            break;
        }
        KRT_LOG_DEBUG(QString("Copied source file [%1] to destnation [%2]").arg(source, target));
        copies.append(target);
    }

    int result = 1;
    if (copies.size() == missing.size()) {
        const QStringList import = QStringList(IMPORT_OPTION) + copies;
        const QString importText = CPackageTool::commandText(import);
        KRT_LOG_DEBUG(QString("command : [%1]").arg(importText));
        const CPackageTool::Result imported = CPackageTool::run(import, CPackageTool::MergedOutput, kRunWaitMs);
        if (CPackageTool::finishedInTime(imported, importText)) {
            result = imported.exitCode == 0 ? 0 : 1;
            if (result != 0)
                KRT_LOG_ERROR(QString("command : [%1] failed with output : [%2]")
                                  .arg(importText, CPackageTool::collapse(imported.output)));
        }
    }
    // Runs after success and failure alike; the list holds just the files placed above, so nothing
    // else in the shared directory is deleted.
    for (const QString& copy : copies)
        CGlobal::deleteFile(copy);
    return result;
}

// With fromDirectory the content of dir is used as it is; without it the compiled-in archive is
// put there first. Gives 1 when dir cannot be entered, else the result of
// performImportKeysOperation.
int CSecurityUtilityLinux::importPublicKeys(QString dir, bool fromDirectory)
{
    // The import works inside dir and names its files by absolute path.
    dir = QDir(dir).absolutePath();
    // Lives until performImportKeysOperation has returned, so the whole import runs inside dir.
    CWorkingDirectoryGuard guard;
    if (!guard.enter(dir)) {
        KRT_LOG_ERROR(QString("Unable to change to the directory %1").arg(dir));
        return 1;
    }
    if (!fromDirectory && !CTrustMaterial::placeInDirectory(KEY_ARCHIVE, dir)) {
        KRT_LOG_ERROR(QString("The TAR file=[%1] could not be copied to the stagingDirectory=[%2]. "
                              "Verification will fail.")
                          .arg(CTrustMaterial::resourcePath(KEY_ARCHIVE), dir));
        return 1;
    }
    return performImportKeysOperation(dir);
}

// Unpacks the archives, drops the key files already installed and recorded, and imports the rest
// one by one. Gives 0 when at least one import succeeded or no new key was left, and 1 when there
// was no key file or every import failed.
int CSecurityUtilityLinux::performImportKeysOperation(QString dir)
{
    const QDir directory(dir);
    const QStringList archives = filesOf(dir, {QStringLiteral("*.gz"), QStringLiteral("*.GZ")});
    if (archives.isEmpty())
        KRT_LOG_INFO(QString("No collection of public keys found. Trying to update all individual keys "
                             "available in the location."));
    for (const QString& archive : archives) {
        // The archive goes right after -f, whose argument it is.
        const QStringList arguments = {TAR_OPTIONS, directory.absoluteFilePath(archive), TOUCH_OPTIONS};
        if (CGlobal::executeProgram(TAR_COMMAND, arguments, false, directory.absoluteFilePath(TAR_LISTING_FILE)) != 0)
            KRT_LOG_ERROR(QString("Failed to open the TAR file to access the public keys. Verification of "
                                  "components might fail."));
        else
            KRT_LOG_INFO(QString("Successfully unzipped the %1 file").arg(archive));
    }

    // Listed only after the unpacking, so that keys from the archives are included.
    QStringList keyFiles = filesOf(dir, {QStringLiteral("*.PUB"), QStringLiteral("*.pub")});
    if (keyFiles.isEmpty()) {
        KRT_LOG_WARN(QString("No Keys to import. Verification of components might have a problem."));
        return 1;
    }

    // An unreadable record gives an empty list; the filter is then skipped and every key file is
    // imported.
    const QStringList record = readGPGKeyFile();
    if (!record.isEmpty()) {
        const QStringList all = keyFiles;
        for (const QString& file : all) {
            // The file name without its extension, in lower case, serves as the key id: 0A1B.pub
            // is looked for as 0a1b.
            const QString installed = installedPackagesWith(QString(file).remove(PUB_EXT).toLower());
            // Both are required: rpm has the package and the record names it. The empty text must
            // be ruled out first, since the record's last ';' leaves an empty entry that it would
            // match.
            if (!installed.isEmpty() && record.contains(installed)) {
                keyFiles.removeAll(file);
                KRT_LOG_INFO(QString("Removed the key=[%1] from the list").arg(file));
            }
        }
    }
    if (keyFiles.isEmpty()) {
        KRT_LOG_WARN(QString("Found no new keys to import from the input set of public keys"));
        return 0;
    }

    CWorkingDirectoryGuard again;
    again.enter(dir);
    bool imported = false;
    for (const QString& file : keyFiles) {
        // The whole path: a name that starts with "-" stays a file name.
        if (CGlobal::executeProgram(RPM_COMMAND, {IMPORT_OPTION, directory.absoluteFilePath(file)}, false, QString())
            != 0) {
            KRT_LOG_WARN(QString("Failed to import the public key=[%1]. Verification of components might "
                                 "have a problem.")
                             .arg(file));
            continue;
        }
        KRT_LOG_INFO(QString("Import of public key=[%1] has succeeded. Can proceed onto RPM verification "
                             "using updated public keys.")
                         .arg(file));
        imported = true;
        // The package can be listed only once rpm has imported the key, so it is looked up now.
        // Failing to find or record it does not undo the success.
        const QString installed = installedPackagesWith(QString(file).remove(PUB_EXT).toLower());
        if (installed.isEmpty())
            continue;
        if (writeToGPGKeyFile(installed))
            KRT_LOG_INFO(QString("Successfully written key=[%1] into GPG key file").arg(installed));
        else
            KRT_LOG_WARN(QString("Failed to write the key=[%1] into GPG key file").arg(installed));
    }
    return imported ? 0 : 1;
}

// Appends the text and a ';', so recording a and then b leaves a;b; in the file. Whether the entry
// is already there is not checked here.
bool CSecurityUtilityLinux::writeToGPGKeyFile(QString key)
{
    QFile file(recordPath());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    const QByteArray entry = key.toLatin1() + ';';
    // The written bytes may still sit in the buffer; flush lets a failed write to the file show up
    // in the result.
    return file.write(entry) == entry.size() && file.flush();
}

// Besides reading, this adds the known keys the record lacks to both the list and the file, so a
// call may change the file. Without a readable file it returns before that.
QStringList CSecurityUtilityLinux::readGPGKeyFile()
{
    QString text;
    if (!CGlobal::readFromFile(text, recordPath())) {
        KRT_LOG_INFO(QString("Reading Contents from GPG file:%1 failed").arg(GPG_KEY_FILE));
        return QStringList();
    }
    // The text a;b; splits into a, b and an empty entry; even an empty text gives one empty entry.
    QStringList entries = text.split(QLatin1Char(';'));
    for (const CKnownKeys::Key& key : CKnownKeys::keys()) {
        const QString name = CKnownKeys::packageName(key);
        if (!entries.contains(name)) {
            entries.append(name);
            writeToGPGKeyFile(name);
        }
    }
    return entries;
}
