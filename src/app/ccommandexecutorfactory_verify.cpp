// The "Verify" writes of the deploy graphs.
#include "ccommandexecutorfactory.h"

#include "constants.h"
#include "crisinterface.h"
#include "logmacro.h"

void CCommandExecutorFactory::writeVerify(const QString& value, const QString& record)
{
    if (m_risInterface.setString(RIZERED_NS, VERIFY_TAG, value) == RC_SUCCESS)
        KRT_LOG_INFO(record);
}

void CCommandExecutorFactory::writeDeployVerify(const Parameters& parameters)
{
    const QString value = anyNamed(parameters, PARAM_NOAUTOVERIFY) ? VERIFY_NO_AUTO : VERIFY_AUTO;
    writeVerify(value, QStringLiteral("successfully set verify field to %1\n").arg(value));
}

// The queued graph's records end in a line break, the baseline graph's not.
void CCommandExecutorFactory::writeDeployRebootVerify(const Parameters& parameters)
{
    const QString end = m_queuedMode ? QStringLiteral("\n") : QString();
    if (parameters.isEmpty())
        writeVerify(VERIFY_AUTO, "successfully set verify field to autoverify" + end);
    else if (firstNamed(parameters, PARAM_NOAUTOVERIFY))
        writeVerify(VERIFY_NO_AUTO, "successfully set verify field to noautoverify" + end);
}

void CCommandExecutorFactory::writeScheduleVerify(const Parameters& parameters)
{
    if (parameters.isEmpty())
        writeVerify(VERIFY_AUTO, QStringLiteral("successfully set verify field to autoverify\n"));
}
