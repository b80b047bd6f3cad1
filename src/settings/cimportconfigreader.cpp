#include "cimportconfigreader.h"

#include "ccommand.h"
#include "ccommandexecutor.h"
#include "constants.h"
#include "crisinterface.h"
#include "csettingsfile.h"
#include "intenttext.h"
#include "logmacro.h"

namespace {

int indexOf(const QSharedPointer<CHIntent>& record)
{
    bool ok = false;
    const int id = record ? record->gi(PARAMETER_INDEX_TAG, ok) : -1;
    return ok ? id : -1;
}

// The keys an administrator sets; the credentials are not among them.
bool isUserSetting(int id)
{
    return (id >= CCommand::SETID_POLLINGINTERVALINMINUTES && id <= CCommand::SETID_TPMBYPASSFLAG)
           || id == CCommand::SETID_INSTALLSTAGEOCCURREDMODE || id == CCommand::SETID_REBOOTALLOWED
           || id == CCommand::SETID_ENABLEVSKQUEUEDUPDATES;
}

} // namespace

CImportConfigReader::CImportConfigReader(CRISInterface& risInterface) : m_risInterface(risInterface)
{
    CCommand::initSetCommandParamHash(m_userKeys, m_internalKeys);
}

bool CImportConfigReader::isNameValid(const QString& name, int& id) const
{
    if (m_userKeys.contains(name)) {
        id = m_userKeys.value(name);
        return true;
    }
    if (m_internalKeys.contains(name)) {
        id = m_internalKeys.value(name);
        return true;
    }
    return false;
}

bool CImportConfigReader::isValueValid(int id, QString& value, bool silent)
{
    const bool selfUpdate = m_risInterface.getBool(RIZERED_NS, IS_SELF_UPDATE_TAG);
    if (id == -1)
        return false;
    return CCommand::validateValuesSetCommandParam(id, value, silent)
           || CCommand::validateValuesSpecialSetCommandParam(id, value, selfUpdate, silent);
}

bool CImportConfigReader::read(const QString& path, Records& out, bool silent)
{
    m_fault.clear();
    return CSettingsFile::readFile(
        path, [this](const QString& name, int& id) { return isNameValid(name, id); },
        [this, silent](int id, QString& value) { return isValueValid(id, value, silent); }, out, m_fault);
}

QString CImportConfigReader::readFailure(const QString& path) const
{
    return QStringLiteral("Error while reading config file %1: %2").arg(path, m_fault);
}

void CImportConfigReader::dropMaskedBaselineUri(Records& records)
{
    for (int i = records.size() - 1; i >= 0; --i) {
        if (indexOf(records.at(i)) != CCommand::SETID_BASELINEURI
            || !textOf(records.at(i), PARAMETER_VALUE_TAG).contains(REPLACINGSTRING))
            continue;
        KRT_LOG_INFO(QStringLiteral("Skipping %1: the file holds it masked, the stored baseline URI is kept")
                         .arg(SETKEY_BASELINEURI));
        records.removeAt(i);
    }
}

void CImportConfigReader::keepUserKeys(Records& records)
{
    Records kept;
    for (const QSharedPointer<CHIntent>& record : records) {
        if (isUserSetting(indexOf(record))) {
            kept.append(record);
            continue;
        }
        KRT_LOG_INFO(QStringLiteral("Not applying %1 from the baseline's settings file: not a user setting")
                         .arg(textOf(record, PARAMETER_NAME_TAG)));
    }
    records = kept;
}

int CImportConfigReader::apply(CCommandExecutor& reporter, CCommandExecutor& set, const Records& records)
{
    set.setParameterList(records);
    const int result = set.execute();
    if (result != RC_SUCCESS)
        reporter.printUserMessage(QStringLiteral("Failed to import configuration settings"), true, true,
                                  CCommandExecutor::MSG_ERROR, 0);
    else
        reporter.printUserMessage(QStringLiteral("Configuration settings imported successfully and will take effect "
                                                 "during stage/deploy operation"),
                                  true, true, CCommandExecutor::MSG_INFO, 0);
    return result;
}

QString CImportConfigReader::refusal(const QString& state)
{
    return QStringLiteral("Current deploy status is %1. ImportConfig command is not allowed").arg(state);
}
