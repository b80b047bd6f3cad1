/*
 * Composes the plain text that tells the tool what to do and writes it to disk encrypted.
 * prepareInputFileContents gathers the settings and, for versions that need them, the credentials;
 * composeInputText turns them into text without touching the adapter's state.
 * createEncryptedInputFile then encrypts a given text under a fresh session key, which it hands
 * back so that the caller can pass it on.
 */
#include "czkbxmadapter.h"

#include "bxmconstants.h"
#include "ccryptointerfacelinux.h"
#include "chintent.h"
#include "constants.h"
#include "crisadapter.h"
#include "crisinterface.h"
#include "global.h"
#include "logmacro.h"

#include <memory>
#include <new>

namespace {

const int kSessionKeySize = 16;

// canonicalPath is empty for a directory that does not exist; the tool's folder then takes its
// place.
QString debugLogDirectory(const QString& toolPath)
{
    const QString work = CGlobal::g_tmpDir.canonicalPath();
    KRT_LOG_INFO(QStringLiteral("Path for bxm debug log directory: %1").arg(work));
    if (!work.isEmpty())
        return work;
    KRT_LOG_INFO(QStringLiteral("TEMP path is empty passing %1 as debuglogdir").arg(toolPath));
    return toolPath;
}

// Each line begins with its line break, because the text it is appended to ends without one. With
// no option set the result is empty.
QString optionLines(const QString& operation, const CZKBXMAdapter::InstallationOptions& options)
{
    const bool firmware = options.firmwareOnly;
    const bool software = options.softwareOnly;
    QString lines;
    if (operation == ZKBXM_OPERATION_VERIFY) {
        // Both flags set, or neither, mean no restriction, so a verify writes a line only when
        // exactly one is set. Rewrite and downgrade are not written for a verify at all.
        if (firmware != software)
            lines += QLatin1Char('\n') + (firmware ? BXM_INPUTFILE_ROMONLY : BXM_INPUTFILE_SOFTWAREONLY);
        return lines;
    }
    // Outside a verify, both flags together become the force-all line instead of cancelling out,
    // so this case must be tested before the single ones.
    if (firmware && software)
        lines += QLatin1Char('\n') + BXM_INPUTFILE_FORCEALL;
    else if (firmware)
        lines += QLatin1Char('\n') + BXM_INPUTFILE_ROMONLY;
    else if (software)
        lines += QLatin1Char('\n') + BXM_INPUTFILE_SOFTWAREONLY;
    if (options.rewrite)
        lines += QLatin1Char('\n') + BXM_INPUTFILE_REWRITE;
    if (options.downgrade)
        lines += QLatin1Char('\n') + BXM_INPUTFILE_DOWNGRADE;
    return lines;
}

// The first line break ends the last option line and the second leaves an empty line before the
// section.
QString credentialsSection(const QString& user, const QString& password)
{
    return QStringLiteral("\n\n") + BXM_INPUTFILE_SECTION_TARGETS + QLatin1Char('\n') + BXM_INPUTFILE_HOST
           + QLatin1Char('\n') + BXM_INPUTFILE_USECURRENTCREDENTIAL + QLatin1Char('\n')
           + BXM_INPUTFILE_OPTION_VSK_USERNAME + QLatin1Char('=') + user + QLatin1Char('\n')
           + BXM_INPUTFILE_OPTION_VSK_PASSWORD + QLatin1Char('=') + password + QLatin1Char('\n')
           + BXM_INPUTFILE_SECTION_END;
}

} // namespace

QString CZKBXMAdapter::composeInputText(const QString& operation, bool debranded, const QString& toolPath,
                                        const QString& sourcePath, const InstallationOptions& options,
                                        const QString& version, const QString& user, const QString& password)
{
    QString text;
    // This line comes first and brings its own line break, whereas the later ones start with
    // theirs.
    if (debranded)
        text += BXM_INPUTFILE_DEBUGLOGDIR + debugLogDirectory(toolPath) + QLatin1Char('\n');
    text += BXM_INPUTFILE_SILENT;
    text += QLatin1Char('\n') + BXM_INPUTFILE_SOURCEPATH + sourcePath;
    // Only a deploy leaves out the dry run; stage and verify examine the packages and write their
    // combined report into the tool's folder.
    if (operation != ZKBXM_OPERATION_DEPLOY) {
        text += QLatin1Char('\n') + BXM_INPUTFILE_DRYRUN;
        text += QLatin1Char('\n') + BXM_INPUTFILE_ONFAILEDDEPENDENCY;
        text += QLatin1Char('\n') + BXM_INPUTFILE_COMBINED_REPORT;
        text += QLatin1Char('\n') + BXM_INPUTFILE_REPORTDIR + toolPath;
    }
    text += optionLines(operation, options);
    // An empty version text converts to 0 and so gets no section. "8.1" meets the limit, "8.0"
    // does not, and a missing user or password also leaves the section out.
    if (version.toDouble() >= CREDENTIALS_VERSION && !user.isEmpty() && !password.isEmpty()) {
        text += credentialsSection(user, password);
        KRT_LOG_INFO(
            QStringLiteral("Additional information required by BXM to run in Vsk High Security Mode is added"));
    }
    return text;
}

CZKBXMAdapter::InstallationOptions CZKBXMAdapter::readInstallationOptions()
{
    InstallationOptions options;
    const QSharedPointer<CHIntent> read =
        m_risInterface->getHIntent(RIZERED_SETTINGS_NS, BXM_MEMBER_INSTALLATION_OPTIONS);
    // Without the settings record the defaults hold, with all four options off.
    if (read.isNull())
        return options;
    bool ok = false;
    options.softwareOnly = read->gb(BXM_MEMBER_SOFTWARE_ONLY, ok);
    options.firmwareOnly = read->gb(BXM_MEMBER_FIRMWARE_ONLY, ok);
    options.rewrite = read->gb(BXM_MEMBER_REWRITE, ok);
    options.downgrade = read->gb(BXM_MEMBER_DOWNGRADE, ok);
    return options;
}

// The text holds the password in clear: it goes into the encrypted file and
// nowhere else.
QString CZKBXMAdapter::prepareInputFileContents(QString operation)
{
    logEntry("prepareInputFileContents");
    const InstallationOptions options = readInstallationOptions();
    QString user;
    QString password;
    // The same limit as in composeInputText, so the credentials are not even fetched for a version
    // whose text would leave them out. m_zkbxmVersion must have been filled before this call.
    if (m_zkbxmVersion.toDouble() >= CREDENTIALS_VERSION)
        m_risAdapter->getVskCredentials(user, password);
    return composeInputText(operation, m_debranded, m_toolPath, m_sourcePath, options, m_zkbxmVersion, user, password);
}

int CZKBXMAdapter::createEncryptedInputFile(QString inputText, QString path, QString& key)
{
    // The nothrow form gives null when memory runs out, which is what makes the test below
    // meaningful.
    std::unique_ptr<CCryptoInterface> crypto(new (std::nothrow) CCryptoInterfaceLinux(kSessionKeySize));
    if (!crypto) {
        KRT_LOG_ERROR(QStringLiteral("Memory Allocation Failed"));
        return 1;
    }
    // The key has to exist before encrypt is called. A non-zero code from the crypto object is
    // returned to the caller as it is, while failures found here give 1.
    int result = crypto->generateKey(CCryptoInterface::SESSION_KEY);
    if (result != 0)
        return result;
    QString cipherText;
    result = crypto->encrypt(inputText, cipherText);
    if (result != 0) {
        KRT_LOG_ERROR(QStringLiteral("Failed to encrypt BXM input file"));
        return result;
    }
    if (!CGlobal::writeToFile(cipherText, path)) {
        KRT_LOG_ERROR(QStringLiteral("Failed to create the encrypted BXM input file"));
        return 1;
    }
    QString exported;
    result = crypto->exportKey(CCryptoInterface::SESSION_KEY, exported, false);
    if (result != 0) {
        KRT_LOG_ERROR(QStringLiteral("Failed to export the key used to encrypt BXM input file"));
        return result;
    }
    // Set as the last step, so the caller's key is unchanged after any failure above.
    key = exported;
    return 0;
}
