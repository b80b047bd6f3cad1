/*
 * Builds the tool's command line and runs the deploy. A deploy clears the old input file, lets the
 * TPM step add to the arguments and text where it applies, and passes both on to the run.
 */
#include "czkbxmadapter.h"

#include "bxmconstants.h"
#include "constants.h"
#include "crisinterface.h"
#include "ctoolrun.h"
#include "global.h"
#include "logmacro.h"

#include <QDir>

namespace {

// In milliseconds: one hour offline, six hours (21600000) otherwise.
const int kOfflineDeployTimeoutMs = 3600000;
const int kDeployTimeoutMs = 21600000;

} // namespace

// Appends to what the caller already collected. Operations other than stage and deploy get just
// the input file, whose option and path must stay next to each other.
void CZKBXMAdapter::getCommandArgList(QStringList& arguments, QString inputFile, QString operation)
{
    if (operation == ZKBXM_OPERATION_STAGE)
        arguments << ZKBXM_OVERRIDE_DB;
    else if (operation == ZKBXM_OPERATION_DEPLOY
             && m_risInterface->getBool(RIZERED_SETTINGS_NS, BXM_MEMBER_IGNORE_WARNINGS))
        arguments << ZKBXM_IGNORE_WARN;
    arguments << ZKBXM_INPUT_FILE_ENC << inputFile;
}

int CZKBXMAdapter::install()
{
    logEntry("install");
    const QString inputFile = QDir(m_toolPath).absoluteFilePath(ZKBXM_INPUT_FILENAME_DEPLOY);
    CGlobal::deleteFile(inputFile);
    const QString requestor = m_risInterface->getString(RIZERED_NS, OPERATION_REQUESTOR_TAG);
    const bool tpmBypass = m_risInterface->getBool(RIZERED_SETTINGS_NS, BXM_MEMBER_TPM_BYPASS_FLAG);

    QStringList arguments;
    QString inputText;
    if (tpmBypass || requestor.compare(OPERATION_REQUESTOR_KEMBRA, Qt::CaseInsensitive) == 0)
        updateTPMFlag(arguments, inputText);
    // The tool outlives a deploy killed while it runs: deploy-finish waits
    // for the process recorded here.
    m_toolStarted = [this](qint64 pid) { CToolRun::recordStart(*m_risInterface, pid); };
    const int result = runWithInputFile(ZKBXM_OPERATION_DEPLOY, inputFile, arguments, inputText,
                                        m_offlineEnvironment ? kOfflineDeployTimeoutMs : kDeployTimeoutMs, QString());
    // Cleared so that a later run on this adapter does not record its pid as a deploy's.
    m_toolStarted = nullptr;
    KRT_LOG(INFO, QStringLiteral("BXM completed return code : %1").arg(result), CLogger::CATEGORY_SERVICE);
    return result;
}
