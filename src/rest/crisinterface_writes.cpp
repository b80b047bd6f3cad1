// The namespace cache's typed writes: the member changes in the cached
// record and goes to the management processor by the namespace's own write.
#include "crisinterface.h"

#include "constants.h"
#include "crisadapter.h"
#include "global.h"
#include "logmacro.h"
#include "restconstants.h"

#include <QDateTime>

namespace {

// Whether RECORD holds MEMBER with the type and the value of VALUE. A
// missing member or one of another type never counts as unchanged, so that
// the write puts it there.
bool holds(const CHIntent& record, const QString& member, const QVariant& value)
{
    if (record.type(member) != value.userType())
        return false;
    bool ok = false;
    switch (value.userType()) {
    case QMetaType::Bool:
        return record.gb(member, ok) == value.toBool() && ok;
    case QMetaType::LongLong:
        return record.gll(member, ok) == value.toLongLong() && ok;
    case QMetaType::QString:
        return record.gs(member, ok) == value.toString() && ok;
    default:
        return false;
    }
}

} // namespace

RetCode CRISInterface::sendMember(const QString& ns, const QString& member, MemberType type)
{
    if (ns == RIZERED_NS)
        return m_adapter->patchRIZeredNS(m_root, member, type);
    if (ns == RIZERED_SETTINGS_NS)
        return m_adapter->patchRIZeredSettingsNS(m_settings, member, type);
    if (ns == RIZERED_TASKSETTINGS_NS)
        return m_adapter->patchTaskSettingsNS(m_taskSettings, member, type);
    if (ns == OS_SETTINGS_NS)
        return m_adapter->patchOperatingSystemSettingsNS(m_osSettings, member, type);
    if (ns == RIZERED_SYSTEM_INVENTORY_NS)
        return m_adapter->putRIZeredSystemInventoryNS(m_inventory);
    if (ns == OS_KMBTASKSETTINGS_NS)
        return m_adapter->patchKMBTaskSettingsNS(m_kmbTaskSettings);
    return RC_SUCCESS;
}

// A cached value that a failed write left behind would make the next write
// of the same value look unchanged, and it would never be sent.
RetCode CRISInterface::writeMember(const QString& ns, const QString& member, MemberType type,
                                   const std::function<void(CHIntent&)>& change)
{
    CHIntent* cached = writableRecord(ns);
    if (!cached)
        return RC_SUCCESS;
    CHIntent before(*cached);
    change(*cached);
    const RetCode code = sendMember(ns, member, type);
    if (code != RC_SUCCESS)
        *cached = before;
    return code;
}

RetCode CRISInterface::setScalar(const QString& ns, const QString& member, const QVariant& value, MemberType type)
{
    const RetCode loaded = initialize(ns);
    if (loaded != RC_SUCCESS)
        return loaded;
    const CHIntent* cached = writableRecord(ns);
    if (cached && holds(*cached, member, value))
        return RC_SUCCESS;
    return writeMember(ns, member, type, [&](CHIntent& r) {
        switch (value.userType()) {
        case QMetaType::Bool:
            r.amm(member, value.toBool());
            break;
        case QMetaType::LongLong:
            r.amm(member, static_cast<long long>(value.toLongLong()));
            break;
        default:
            r.amm(member, value.toString());
        }
    });
}

RetCode CRISInterface::setString(QString ns, QString member, QString value)
{
    return setScalar(ns, member, QVariant(value), MEMBER_TYPE_STRING);
}

RetCode CRISInterface::setInteger(QString ns, QString member, int value)
{
    return setScalar(ns, member, QVariant(static_cast<qlonglong>(value)), MEMBER_TYPE_INT);
}

RetCode CRISInterface::setBool(QString ns, QString member, bool value)
{
    return setScalar(ns, member, QVariant(value), MEMBER_TYPE_BOOL);
}

RetCode CRISInterface::setHIntent(QString ns, QString member, QSharedPointer<CHIntent> value)
{
    const RetCode loaded = initialize(ns);
    if (loaded != RC_SUCCESS)
        return loaded;
    return writeMember(ns, member, MEMBER_TYPE_HINTENT, [&](CHIntent& r) { r.amm(member, value, false); });
}

// The list replaces the member whatever it held: an empty JSON array reads
// as a list of texts, which a list of documents could not otherwise take.
RetCode CRISInterface::setHIntentList(QString ns, QString member, QList<QSharedPointer<CHIntent>> value)
{
    const RetCode loaded = initialize(ns);
    if (loaded != RC_SUCCESS)
        return loaded;
    return writeMember(ns, member, MEMBER_TYPE_HINTENT_LIST, [&](CHIntent& r) {
        r.removeMember(member);
        r.amm(member, value, false);
    });
}

void CRISInterface::setLastOperationTime()
{
    KRT_LOG_INFO(QStringLiteral("Setting Last Operation Time"));
    const QString now = CGlobal::clock().now().toUTC().toString(Qt::ISODate);
    if (setString(RIZERED_NS, LAST_OPERATION_TIME_TAG, now) != RC_SUCCESS)
        KRT_LOG_WARN(QStringLiteral("Setting Last Operation Time is failed"));
    else
        KRT_LOG_INFO(QStringLiteral("Last Operation Time is set to %1").arg(now));
}
