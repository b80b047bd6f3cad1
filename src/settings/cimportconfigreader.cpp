/*
 * Turns settings files into records that pass the name and value rules, and hands them to a set
 * executor. The strict read takes one file and keeps the cause of a failure for readFailure, which
 * therefore belongs after it. The tolerant read collects the usable entries of a backup and a live
 * file and merges them, the backup taking precedence. The filters change the list in place and
 * have to run before apply. The key tables filled by the constructor serve both kinds of read.
 */
#include "cimportconfigreader.h"

#include "ccommand.h"
#include "ccommandexecutor.h"
#include "constants.h"
#include "crisinterface.h"
#include "csettingsfile.h"
#include "intenttext.h"
#include "logmacro.h"
#include "settingtable.h"

namespace {

const QString MSG_BACKUP_UNREADABLE =
    QStringLiteral("The settings backup %1 cannot be used (%2); the settings are taken from %3");
const QString MSG_FILE_UNREADABLE = QStringLiteral("The settings file %1 cannot be used (%2)");
const QString MSG_SKIPPED_WITH_LIVE = QStringLiteral("Skipping the entry %1 of %2 (%3): its value is taken from %4");
const QString MSG_SKIPPED = QStringLiteral("Skipping the entry %1 of %2 (%3)");
// The places take, in order, the total, the count from the backup, its path, the count from the
// live file and its path; logCarried must keep that order.
const QString MSG_CARRIED_FROM_BOTH = QStringLiteral("Carrying over %1 settings: %2 from %3 and %4 from %5");
const QString MSG_CARRIED_FROM_ONE = QStringLiteral("Carrying over %1 settings from %2");

QString nameOf(const QSharedPointer<CHIntent>& record)
{
    return textOf(record, PARAMETER_NAME_TAG);
}

bool holdsName(const QList<QSharedPointer<CHIntent>>& records, const QString& name)
{
    for (const QSharedPointer<CHIntent>& record : records) {
        if (nameOf(record) == name)
            return true;
    }
    return false;
}

typedef QList<QSharedPointer<CHIntent>> Records;

// One warning for each entry left out of FILE; the names left out.
QStringList warnLeftOut(const QList<CSettingsFile::Skipped>& skipped, const QString& file, const Records& fallback,
                        const QString& fallbackFile)
{
    QStringList names;
    for (const CSettingsFile::Skipped& entry : skipped) {
        names.append(entry.name);
        // The longer message promises a replacement value, so it is used only when the fallback
        // holds the name; an entry without a name gets the short one.
        if (!entry.name.isEmpty() && holdsName(fallback, entry.name))
            KRT_LOG_WARN(MSG_SKIPPED_WITH_LIVE.arg(entry.name, file, entry.fault, fallbackFile));
        else
            KRT_LOG_WARN(MSG_SKIPPED.arg(entry.name, file, entry.fault));
    }
    return names;
}

// The entries KEPT but those of a name left out (a key named twice
// contradicts itself: neither of its values is taken), then those of
// FALLBACK for every other setting.
Records merged(const Records& kept, const QStringList& leftOut, const Records& fallback)
{
    Records out;
    for (const QSharedPointer<CHIntent>& record : kept) {
        if (!leftOut.contains(nameOf(record)))
            out.append(record);
    }
    // The list out grows during this loop, so a name that fallback repeats is taken once. With A=1
    // kept, B left out and a fallback of A=9, B=3 and C=4, the result is A=1, B=3, C=4.
    for (const QSharedPointer<CHIntent>& record : fallback) {
        if (!holdsName(out, nameOf(record)))
            out.append(record);
    }
    return out;
}

void logCarried(const Records& out, const Records& kept, const QString& backup, const QString& live)
{
    int fromBackup = 0;
    // Shared pointers compare by address, so this counts the very records that came from the
    // backup. With 5 records in out and 3 of them in kept, the log says 3 and 2.
    for (const QSharedPointer<CHIntent>& record : out)
        fromBackup += kept.contains(record) ? 1 : 0;
    if (live.isEmpty())
        KRT_LOG_INFO(MSG_CARRIED_FROM_ONE.arg(out.size()).arg(backup));
    else
        KRT_LOG_INFO(
            MSG_CARRIED_FROM_BOTH.arg(out.size()).arg(fromBackup).arg(backup).arg(out.size() - fromBackup).arg(live));
}

int indexOf(const QSharedPointer<CHIntent>& record)
{
    bool ok = false;
    // For a null record gi is not called and ok stays false, so it gives -1 just as a record
    // without a readable index does.
    const int id = record ? record->gi(PARAMETER_INDEX_TAG, ok) : -1;
    return ok ? id : -1;
}

// The keys an administrator sets; the credentials are not among them.
bool isUserSetting(int id)
{
    const SettingRow* row = settingRow(id);
    // An id with no table row counts as no user setting, so keepUserKeys drops such an entry
    // instead of applying it.
    return row && row->kind == SettingRow::USER;
}

} // namespace

CImportConfigReader::CImportConfigReader(CRISInterface& risInterface) : m_risInterface(risInterface)
{
    CCommand::initSetCommandParamHash(m_userKeys, m_internalKeys);
}

bool CImportConfigReader::isNameValid(const QString& name, int& id) const
{
    // The user table is asked first and wins if a name stands in both. When neither has it, id
    // stays as the caller passed it.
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
    // The special rules get their turn only when the general ones refuse, and they alone are given
    // the self-update flag.
    return CCommand::validateValuesSetCommandParam(id, value, silent)
           || CCommand::validateValuesSpecialSetCommandParam(id, value, selfUpdate, silent);
}

bool CImportConfigReader::read(const QString& path, Records& out, bool silent)
{
    // Cleared first so that readFailure cannot repeat the cause of an earlier read.
    m_fault.clear();
    return CSettingsFile::readFile(
        path, [this](const QString& name, int& id) { return isNameValid(name, id); },
        [this, silent](int id, QString& value) { return isValueValid(id, value, silent); }, out, m_fault);
}

QString CImportConfigReader::readFailure(const QString& path) const
{
    return QStringLiteral("Error while reading config file %1: %2").arg(path, m_fault);
}

bool CImportConfigReader::readEachEntry(const QString& path, Records& out, QList<CSettingsFile::Skipped>& skipped,
                                        bool silent, QString& fault)
{
    fault = CCommand::configFileProblem(path);
    // A problem found by the file check stops the && chain, so no entry is read and fault keeps
    // that text. The member m_fault is not touched on this route.
    return fault.isEmpty()
           && CSettingsFile::readEachEntry(
               path, [this](const QString& name, int& id) { return isNameValid(name, id); },
               [this, silent](int id, QString& value) { return isValueValid(id, value, silent); }, out, skipped, fault);
}

bool CImportConfigReader::readWithFallback(const QString& backup, const QString& live, Records& out, bool silent)
{
    out.clear();
    Records kept;
    Records fallback;
    QList<CSettingsFile::Skipped> skipped;
    QList<CSettingsFile::Skipped> liveSkipped;
    QString fault;
    QString liveFault;
    const bool backupRead = readEachEntry(backup, kept, skipped, silent, fault);
    const bool liveRead = !live.isEmpty() && readEachEntry(live, fallback, liveSkipped, silent, liveFault);
    // One readable file is enough. An empty live path counts as not read, so the backup then
    // decides alone.
    if (!backupRead && !liveRead) {
        // The caller's error names the backup only; the causes stand here.
        KRT_LOG_WARN(MSG_FILE_UNREADABLE.arg(backup, fault));
        if (!live.isEmpty())
            KRT_LOG_WARN(MSG_FILE_UNREADABLE.arg(live, liveFault));
        return false;
    }
    if (!backupRead)
        KRT_LOG_WARN(MSG_BACKUP_UNREADABLE.arg(backup, fault, live));
    const QStringList leftOut = warnLeftOut(skipped, backup, fallback, live);
    // Called for its warnings alone: the empty fallback leads to the short message, and the
    // returned names are not used.
    warnLeftOut(liveSkipped, live, Records(), QString());
    out = merged(kept, leftOut, fallback);
    // Done after the merge, so that a masked URI from either file is removed, and before
    // logCarried, whose totals then match the final list.
    dropMaskedBaselineUri(out);
    logCarried(out, kept, backup, live);
    return true;
}

void CImportConfigReader::dropMaskedBaselineUri(Records& records)
{
    // The loop runs backwards because removeAt shifts only the entries behind i, which were
    // already visited. Removing index 1 of 3 moves the last entry to 1, and the loop goes on with
    // 0.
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
    // The list must be set before execute runs. An empty list is passed on too, and the set
    // executor's code is returned unchanged after the message.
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
