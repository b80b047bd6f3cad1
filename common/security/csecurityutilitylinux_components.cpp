// Component verification: rpm packages by signature and signer, the rest by
// the compiled-in unsigned-components manifest.
#include "csecurityutilitylinux.h"

#include "cknownkeys.h"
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

// Five minutes in milliseconds, for the single-package queries made through boundedQuery. The rpm
// runs started directly below set no limit.
const int kRunWaitMs = 300000;
const QString KEYS_DIR = QStringLiteral("keys");

QString manifestName()
{
    return QLB + QStringLiteral("UnsignedComponents") + SHA_EXT;
}

QStringList stagedFiles(const QString& dir, const QString& extension)
{
    return QDir(dir).entryList({QLatin1Char('*') + extension, QLatin1Char('*') + extension.toUpper()}, QDir::Files,
                               QDir::Name | QDir::IgnoreCase);
}

// Runs a bounded rpm query and logs as the single-package
// checks do; false, after the message, when it gave no output to judge.
bool boundedQuery(const QStringList& arguments, CPackageTool::Channels channels, QString& output,
                  const QString& inputFile = QString())
{
    const QString command =
        inputFile.isEmpty() ? CPackageTool::commandText(arguments) : CPackageTool::signatureQueryText(inputFile);
    KRT_LOG_DEBUG(QString("command : [%1]").arg(command));
    const CPackageTool::Result result = CPackageTool::run(arguments, channels, kRunWaitMs, inputFile);
    if (!CPackageTool::finishedInTime(result, command))
        return false;
    // Folding the output to one line lets the callers' patterns match text that rpm spread over
    // several. The exit code is not passed on, so callers judge by the text alone.
    output = CPackageTool::collapse(result.output);
    return true;
}

// sha512sum's verdict on name: 1 verified, 0 listed but not OK, -1 no line.
// Only a line whose text before the colon is the whole name counts.
int manifestVerdict(const QStringList& lines, const QString& name)
{
    // For "a.scexe" the line "a.scexe: OK" gives 1 and "a.scexe: FAILED" gives 0, while "xa.scexe:
    // OK" is passed over and leaves -1. An OK line also wins over an earlier failed line for the
    // same name.
    int verdict = -1;
    const QString head = name + QLatin1Char(':');
    for (const QString& line : lines) {
        if (!line.startsWith(head))
            continue;
        verdict = 0;
        if (line.mid(head.size()).trimmed().startsWith(QLatin1String("OK"), Qt::CaseInsensitive))
            return 1;
    }
    return verdict;
}

} // namespace

// Two stages, both of which must pass: self-extracting files against the manifest, then the rpm
// packages, whose leftovers go to the same manifest. The manifest is therefore placed first, even
// when no self-extracting file is staged, and m_stagingDirectory is set before either stage reads
// it.
int CSecurityUtilityLinux::verifyComponents(QString stagingDirectory)
{
    const QStringList selfExtracting = stagedFiles(stagingDirectory, QStringLiteral(".scexe"));
    m_stagingDirectory = stagingDirectory;

    CWorkingDirectoryGuard guard;
    // The check reads the manifest from the staging folder, which others may
    // write: unless the compiled-in one was placed there just now, whatever
    // stands at its name is not ours.
    if (!CTrustMaterial::placeInDirectory(manifestName(), stagingDirectory)) {
        KRT_LOG_ERROR(QString("The SHA512 file=[%1] could not be copied to the stagingDirectory=[%2]. "
                              "Verification will fail.")
                          .arg(manifestName(), stagingDirectory));
        return 1;
    }
    // checkSigner later opens packages by bare name, so this directory has to stay current until
    // both stages are done.
    if (!guard.enter(stagingDirectory))
        KRT_LOG_ERROR(QString("Unable to change to the staging directory %1").arg(stagingDirectory));

    if (!selfExtracting.isEmpty() && verifyUnsignedComponents(selfExtracting) == 1) {
        KRT_LOG_ERROR(QString("SHA512SUM verification of SCEXEs has failed."));
        return 1;
    }
    KRT_LOG_INFO(QString("SHA512SUM verification of SCEXEs has succeeded. Proceeding to RPM verification."));
    if (verifySignedRPMComponents() == 1) {
        KRT_LOG_ERROR(QString("Checksig verification of RPMs has failed."));
        return 1;
    }
    KRT_LOG_INFO(QString("Checksig verification of RPMs has succeeded."));
    return 0;
}

int CSecurityUtilityLinux::verifyUnsignedComponents(QStringList fileNames)
{
    CWorkingDirectoryGuard guard;
    if (!guard.enter(m_stagingDirectory))
        KRT_LOG_ERROR(QString("Unable to change to the staging directory %1").arg(m_stagingDirectory));
    // A staged file of that name must not stand in for the check's output.
    CGlobal::deleteFile(CHECK_OUTPUT_FILE);
    const QStringList check = SHA512SUM.split(QLatin1Char(' '));
    // The exit status is not looked at. sha512sum gives one status for the whole manifest, and an
    // entry that fails but is not among fileNames does not count; the verdict for each name is
    // read from the output lines.
    CGlobal::executeProgram(check.at(0), check.mid(1) << manifestName(), false, CHECK_OUTPUT_FILE);

    int result = 1;
    QByteArray bytes;
    // Output above the limit is refused (logged): then no component is verified.
    if (!CGlobal::readRegularFile(CHECK_OUTPUT_FILE, bytes, CGlobal::TEXT_MODE)) {
        KRT_LOG_ERROR(QString("RPM verification failed to run. Staging will not proceed."));
    } else {
        const QStringList lines = QString::fromLocal8Bit(bytes).split(QLatin1Char('\n'));
        // The loop walks a copy because fileNames shrinks inside it: what is left at the end is
        // what failed.
        const QStringList names = fileNames;
        for (const QString& name : names) {
            // A verdict of 0, listed but not OK, logs nothing here; the name stays in fileNames
            // and appears in the closing message.
            const int verdict = manifestVerdict(lines, name);
            if (verdict == 1) {
                KRT_LOG_INFO(QString("The verification of the component=[%1] succeeded. It has been removed "
                                     "from componentList.")
                                 .arg(name));
                fileNames.removeAll(name);
            } else if (verdict == -1) {
                KRT_LOG_ERROR(
                    QString("The component [%1] was not found in the RPM checksig command output.").arg(name));
            }
        }
        if (fileNames.isEmpty()) {
            KRT_LOG_INFO(QString("The verification of the entire component list has succeeded."));
            result = 0;
        } else {
            KRT_LOG_ERROR(QString("The verification failed. The components not verified are=[%1].")
                              .arg(fileNames.join(QStringLiteral("##"))));
        }
    }
    CGlobal::deleteFile(CHECK_OUTPUT_FILE);
    return result;
}

// Works by elimination: a package leaves the list once both its signature and its signer are good,
// and what remains gets a second chance against the manifest. The result is 0 when the list runs
// empty or the manifest covers the rest.
int CSecurityUtilityLinux::verifySignedRPMComponents()
{
    QStringList packages = stagedFiles(m_stagingDirectory, QStringLiteral(".rpm"));
    const QString keysPath = m_stagingDirectory + QLatin1Char('/') + KEYS_DIR;
    if (QDir().mkpath(keysPath))
        KRT_LOG_INFO(QString("The Keys path is created. Public Keys will be stored at [%1]").arg(keysPath));
    // Only 1 means failure. A failed import does not stop the check: a package whose signer cannot
    // be confirmed is then left to the manifest.
    if (importKnownComponentKeys() == 1)
        KRT_LOG_ERROR(QString("The import of the public keys has failed."));
    else
        KRT_LOG_INFO(QString("The import of the public keys is successful."));
    if (packages.isEmpty())
        return 0;

    // rpm prints a name as it is: one holding a line break could print a
    // passing line for another package. Such names are left to the manifest.
    QStringList arguments(CHECKSIG);
    for (const QString& name : packages) {
        if (!name.contains(QLatin1Char('\n')) && !name.contains(QLatin1Char('\r')))
            arguments.append(m_stagingDirectory + QLatin1Char('/') + name);
    }
    // Preset to a finished run with no output. If line breaks ruled out all the names, arguments
    // holds just CHECKSIG, rpm is not started, and the packages go on to the manifest.
    CPackageTool::Result checked;
    checked.end = CPackageTool::End::Finished;
    if (arguments.size() > 1)
        checked = CPackageTool::run(arguments, CPackageTool::StandardOutput);
    if (checked.end != CPackageTool::End::Finished) {
        KRT_LOG_ERROR(QString("RPM Checksig verification failed to run. Staging will not proceed."));
    } else {
        const QRegularExpression passed(RPM_CHECKSIG_REGEX);
        const QStringList lines = QString::fromLocal8Bit(checked.output).split(QLatin1Char('\n'));
        for (const QString& line : lines) {
            // One run covers all packages, so each output line is judged by itself and the exit
            // code is left alone.
            const QRegularExpressionMatch match = passed.match(line);
            if (!match.hasMatch())
                continue;
            // The first capture is taken as the printed path: "/staging/a.rpm" becomes "a.rpm". A
            // name not in the list, or already removed by an earlier line, is ignored.
            const QString fileName = match.captured(1).split(QLatin1Char('/')).last();
            if (!packages.contains(fileName))
                continue;
            KRT_LOG_INFO(QString("Checksig verification of %1 has been completed successfully. Proceeding to "
                                 "Signer verification.")
                             .arg(fileName));
            if (checkSigner(fileName) == 0)
                packages.removeAll(fileName);
            else
                KRT_LOG_WARN(QString("Signer could not be verified for %1").arg(fileName));
        }
    }
    if (packages.isEmpty())
        return 0;
    KRT_LOG_INFO(QString("%1 components could not be verified through signature; verifying them using checksum")
                     .arg(packages.size()));
    return verifyUnsignedComponents(packages);
}

// The signer comes from the signature tags alone: the header's free text
// (description, summary) is the packager's to write.
int CSecurityUtilityLinux::checkSigner(QString fileName)
{
    // fileName may be bare, as verifySignedRPMComponents passes it, and then resolves against the
    // current directory; verifyComponent passes its path unchanged.
    const QString queryText = CPackageTool::signatureQueryText(fileName);
    const CPackageTool::Result tags =
        CPackageTool::run(CPackageTool::signatureQuery(), CPackageTool::StandardOutput, -1, fileName);
    const QString line = QString::fromLocal8Bit(tags.output).trimmed();
    if (tags.end != CPackageTool::End::Finished || tags.exitCode != 0 || line.isEmpty()) {
        KRT_LOG_ERROR(QString("The command=[%1] did not run properly. The signer verification for component "
                              "[%2] might fail.")
                          .arg(queryText, fileName));
        return 1;
    }
    // No id at all means the package is unsigned, which is a failure and not a pass by default.
    const QStringList keyIds = CPackageTool::signatureKeyIds(line);
    if (keyIds.isEmpty())
        return 1;

    QStringList record;
    // Each signature has to lead to a recorded key; the first that does not fails the package,
    // even if another is good.
    for (const QString& fullId : keyIds) {
        // Key packages carry the last eight digits, as in CKnownKeys::packageName:
        // "0123456722c5ac13" becomes "22c5ac13". The search below is case-sensitive.
        const QString keyId = fullId.right(8);
        if (keyId.isEmpty()) {
            KRT_LOG_ERROR(QString("Unable to determine Signer Information for component [%1]. Could not parse "
                                  "KEY ID.")
                              .arg(fileName));
            return 1;
        }
        const CPackageTool::Result listing =
            CPackageTool::run({QA_GREP.section(QLatin1Char(' '), 0, 0)}, CPackageTool::StandardOutput);
        const QStringList lines = CPackageTool::linesContaining(listing.output, keyId);
        if (listing.end != CPackageTool::End::Finished || lines.isEmpty()) {
            KRT_LOG_ERROR(QString("The command [%1] did not run correctly. The signer verification for "
                                  "component [%2] might fail.")
                              .arg(QStringLiteral("%1 %2 %3").arg(RPM_COMMAND, QA_GREP, keyId), fileName));
            return 1;
        }
        // Several matching lines become one string joined by blanks. record.contains compares
        // whole entries, so such a joined string passes only if the record holds exactly that
        // text.
        const QString signer = lines.join(QLatin1Char(' ')).trimmed();
        // Read at the first id that rpm lists, then reused for the package's other signatures.
        if (record.isEmpty())
            record = readGPGKeyFile();
        if (record.isEmpty()) {
            KRT_LOG_ERROR(QString("GPG key imported list was empty. Verification failed for [%1]").arg(fileName));
            return 1;
        }
        if (!record.contains(signer)) {
            KRT_LOG_ERROR(QString("Signer information for the component=[%1] not available in the list of "
                                  "verified ZK public keys. Verification failed.")
                              .arg(fileName));
            return 1;
        }
    }
    KRT_LOG_INFO(QString("Signer information for the component=[%1] verified.").arg(fileName));
    return 0;
}

// A self-update starts only from a package that is signed, whose signature
// checks out, and whose signer is a recorded key: "digests OK" alone is what
// rpm says of an unsigned package.
int CSecurityUtilityLinux::verifyComponent(QString packagePath)
{
    QString output;
    if (!boundedQuery({CHECKSIG, packagePath}, CPackageTool::MergedOutput, output))
        return 1;
    KRT_LOG_DEBUG(QString("rpm query output : [%1]").arg(output));
    // The pattern has to match before the signer is asked for, since the tags alone do not show
    // that the signature holds.
    if (!QRegularExpression(RPM_CHECKSIG_REGEX).match(output).hasMatch()) {
        KRT_LOG_ERROR(
            QString("RPM Checksig verification failed for rpm : [%1] with output [%2]").arg(packagePath, output));
        return 1;
    }
    if (checkSigner(packagePath) != 0) {
        KRT_LOG_ERROR(QString("Signer could not be verified for %1").arg(packagePath));
        return 1;
    }
    return 0;
}

// Asks only who signed the package, from its tags; whether the signature holds is left to
// verifyComponent.
int CSecurityUtilityLinux::checkComponentForKnownKey(QString packagePath)
{
    KRT_LOG_DEBUG(QString("Checking the component for known key"));
    QString output;
    if (!boundedQuery(CPackageTool::signatureQuery(), CPackageTool::StandardOutput, output, packagePath))
        return 1;
    // The pattern ends in "(22c5ac13|687c1e1e|1dabeb08|d99f8ef6)" after eight free characters, so
    // it wants a long id of sixteen: "Key ID 0123456722c5ac13" matches, "Key ID 22c5ac13" does
    // not. Letter case counts. One known signature is enough here, while checkSigner wants all of
    // them recorded.
    const QRegularExpression known(QStringLiteral("Key ID [a-zA-Z0-9]{8}(")
                                   + CKnownKeys::lowerCaseIds().join(QLatin1Char('|')) + QLatin1Char(')'));
    if (!known.match(output).hasMatch()) {
        KRT_LOG_ERROR(QString("RPM %1 key is unknown, rpm query output is [%2]").arg(packagePath, output));
        return 1;
    }
    return 0;
}
