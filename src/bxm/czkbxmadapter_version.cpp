/*
 * Asks the tool for its version and decides whether the program can work with it.
 * checkZKBXMVersion runs the tool, versionTextOfOutput cuts the version out of the output, and
 * judgeVersionText tests it against the lowest version and then against the security state. The
 * major.minor text put into m_zkbxmVersion on the way is what the security check reads.
 */
#include "czkbxmadapter.h"

#include "bxmconstants.h"
#include "constants.h"
#include "crisadapter.h"
#include "global.h"
#include "logmacro.h"

namespace {

const int kVersionRunTimeoutMs = 300000;
const int kLowestMajor = 7;
const int kLowestMinor = 4;

} // namespace

QString CZKBXMAdapter::versionTextOfOutput(const QString& output)
{
    const QString text = output.trimmed();
    // Without the name the index is -1: the text loses as many characters as
    // the name has, as the tool's older callers read it.
    const int at = text.indexOf(ZKBXM_DESC, 0, Qt::CaseInsensitive);
    return text.mid(at < 0 ? ZKBXM_DESC.size() : at + ZKBXM_DESC.size()).trimmed();
}

RetCode CZKBXMAdapter::checkZKBXMVersion()
{
    QByteArray output;
    if (!CGlobal::runProcess(x64Directory(), toolProgram(), QStringList(ZKBXM_VERSION), output, kVersionRunTimeoutMs))
        return m_debranded ? RC_BXM_EXECUTION_ERROR : RC_ZKBXM_EXECUTION_ERROR;
    const QString version = versionTextOfOutput(QString::fromUtf8(output));
    KRT_LOG_INFO(QStringLiteral("BXM version : %1").arg(version));
    return judgeVersionText(version);
}

RetCode CZKBXMAdapter::judgeVersionText(const QString& versionText)
{
    const QStringList parts = versionText.split(QLatin1Char('.'));
    // Text that is no number counts as 0, so output without a readable version is refused. For
    // "7.5.1" the major is 7, the minor is 5 and the third part is ignored.
    const int major = parts.first().toInt();
    const bool hasMinor = parts.size() >= 2;
    const int minor = hasMinor ? parts.at(1).toInt() : 0;
    if (hasMinor)
        m_zkbxmVersion += parts.at(0) + QLatin1Char('.') + parts.at(1);
    // 7.4 and 8 pass, while 7.3 and a bare 7 do not.
    const bool accepted = major > kLowestMajor || (major == kLowestMajor && hasMinor && minor >= kLowestMinor);
    if (!accepted)
        return RC_ZKBXM_VERSION_MISMATCH;
    if (m_risAdapter->isLyn10OrHigher() && !checkZKBXMVersionForHighSecurityMode())
        return RC_BXM_VERSION_MISMATCH_HIGH_SECURITY;
    return RC_SUCCESS;
}

bool CZKBXMAdapter::versionFitsSecurityState(int queryResult, const QString& state, const QString& version)
{
    // A failed query does not block the tool: the version is compared only when the state is known
    // and is not the production state.
    if (queryResult != 0)
        return true;
    if (state.compare(SECURITY_STATE_PRODUCTION, Qt::CaseInsensitive) == 0)
        return true;
    return version.toDouble() >= CREDENTIALS_VERSION;
}

bool CZKBXMAdapter::checkZKBXMVersionForHighSecurityMode()
{
    QString state;
    const int result = m_risAdapter->getSecurityStatus(state);
    return versionFitsSecurityState(result, state, m_zkbxmVersion);
}
