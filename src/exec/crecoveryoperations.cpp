/*
 * Provides the access point to the recovery operations and an implementation whose operations log
 * an error and report failure without doing any work. instance() and setInstance() go through the
 * same CReplaceableInstance alias, so a replacement and a later lookup meet in one place.
 */
#include "crecoveryoperations.h"

#include "logmacro.h"
#include "replaceableinstance.h"

namespace {

class CUnavailableRecovery : public CRecoveryOperations
{
public:
    int restoreProvider(bool, CRISInterface&, CRISAdapter&, bool) override
    {
        return unavailable(QStringLiteral("restoreProvider"));
    }
    QString exportReplacedPages(bool, CRISInterface&, CRISAdapter&) override
    {
        unavailable(QStringLiteral("exportReplacedPages"));
        // This operation returns text, so the code 1 is dropped and the empty string, with the log
        // line, is the sign of failure.
        return QString();
    }
    int importSettingsEachEntry(bool, CRISInterface&, CRISAdapter&, bool, QString, QString) override
    {
        return unavailable(QStringLiteral("importSettingsEachEntry"));
    }
    int deployFinishForArdune(bool, CRISInterface&, CRISAdapter&, bool, QString) override
    {
        return unavailable(QStringLiteral("deployFinishForArdune"));
    }

private:
    // Shared by the four overrides, so that each logs its own name and the three with a result
    // code return the same 1.
    static int unavailable(const QString& operation)
    {
        KRT_LOG_ERROR(QStringLiteral("Recovery operation %1 is not available in this process").arg(operation));
        return 1;
    }
};

using Instance = CReplaceableInstance<CRecoveryOperations, CUnavailableRecovery>;

} // namespace

CRecoveryOperations::~CRecoveryOperations() = default;

CRecoveryOperations& CRecoveryOperations::instance()
{
    return Instance::get();
}

CRecoveryOperations* CRecoveryOperations::setInstance(CRecoveryOperations* operations)
{
    return Instance::replace(operations);
}
