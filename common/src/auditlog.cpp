/*
 * Sends audit messages to the system log and, as records of a registered feeder, to a health log.
 * A write picks its targets, splits the message into pieces that fit a record, and for each piece
 * describes and selects the record's code before the data is sent. All this rests on a class id
 * and a feeder handle obtained at construction. When describing or selecting a code fails, the
 * shared initialized flag is cleared, and the next attempt sets up the library, class, feeder and
 * record descriptions anew.
 */
#include "auditlog.h"

#include "global.h"
#include "healthlogapi.h"
#include "logmacro.h"
#include "syslogapi.h"

#include <syslog.h>

#include <cstring>

const char* const CAuditLog::BB_CLASS_ZKKRT = "KRT";
const char* const CAuditLog::LOG_NAME = "audit.log";

namespace {

const char SYSLOG_IDENT[] = "auditLog";
const quint32 FEEDER_FLAGS = 0x2000000;
const int DESCRIPTOR_SIZE = 96;
const int NAME_OFFSET = 8;
// Offset 8 plus 87 name bytes end at 95, so the last of the 96 descriptor bytes stays zero and
// terminates even a name of full length.
const int NAME_SIZE = 87;
const quint8 CODE_FLAGS = 0x84;
const quint8 FIELD_FLAGS = 0x0C;
const int INVALID_HANDLE = 5;
// Record bytes besides the text: identifier and the terminators and flags.
const int PIECE_BUDGET = 971;

// Describes the records that buildRecord makes for events: guid, then text. Order and number of
// the entries must follow that layout.
const CAuditLog::ZkbxmField eventLogFields[] = {
    {1, 0, "Installation GUID"},
    {1, 0, "Event Data"},
};

// As for events, but preceded by the two flag bytes that buildRecord puts in front of an
// installation record.
const CAuditLog::ZkbxmField installationLogFields[] = {
    {2, 2, "Installation Flags"},
    {1, 0, "Installation GUID"},
    {1, 0, "Installation Data"},
};

// Tells which codes use the three-field layout. It must agree with recordFor, which returns these
// codes for installation records and the other three for events; otherwise the described fields
// would not fit the bytes sent.
bool isInstallationCode(int code)
{
    return code == CAuditLog::CODE_INSTALLATION || code == CAuditLog::CODE_ONDEMAND || code == CAuditLog::CODE_SERVICE
           || code == CAuditLog::CODE_INSTALLER;
}

void putName(CAuditLog::Descriptor& descriptor, const char* name)
{
    std::memset(descriptor.bytes + NAME_OFFSET, 0, NAME_SIZE);
    std::strncpy(reinterpret_cast<char*>(descriptor.bytes + NAME_OFFSET), name, NAME_SIZE);
}

// Text up to its first NUL character, as UTF-8.
QByteArray utf8UpToNul(const QString& text)
{
    // A NUL ends a field within the record, so one inside the text would shift all that follows
    // it.
    const int end = text.indexOf(QChar(0));
    return (end < 0 ? text : text.left(end)).toUtf8();
}

// UTF-8 length of the character that starts at pos, and its UTF-16 length.
int characterAt(const QString& text, int pos, int* units)
{
    const QChar c = text.at(pos);
    *units = 1;
    // A surrogate pair is one character of two units and 4 UTF-8 bytes. Taking both together keeps
    // a piece from ending between the halves.
    if (c.isHighSurrogate() && pos + 1 < text.size() && text.at(pos + 1).isLowSurrogate()) {
        *units = 2;
        return 4;
    }
    const ushort u = c.unicode();
    if (u < 0x80)
        return 1;
    if (u < 0x800)
        return 2;
    return 3;
}

} // namespace

CAuditLog::CAuditLog() : CAuditLog(CHealthLogApi::instance(), CSysLogApi::instance()) {}

CAuditLog::CAuditLog(CHealthLogApi& healthLog, CSysLogApi& sysLog)
    : QObject(nullptr), m_healthLog(healthLog), m_sysLog(sysLog)
{
    // Registration is tried right here, but a failure is not reported; later writes try again as
    // long as m_isInitialized is false.
    checkPreReqs();
}

CAuditLog::~CAuditLog()
{
    cleanup();
    releaseRecords();
}

// The constructor comes here through checkPreReqs before any record exists, so the pointers must
// start out null. Resetting them afterwards makes a repeated call harmless.
void CAuditLog::releaseRecords()
{
    BbInitData** records[] = {&m_pCriticalBbInitData, &m_pWarningBbInitData,  &m_pInfoBbInitData,
                              &m_pInstallBbInitData,  &m_pOnDemandBbInitData, &m_pServiceBbInitData,
                              &m_pInstallerBbInitData};
    for (BbInitData** record : records) {
        delete *record;
        *record = nullptr;
    }
}

// Runs at construction and again for each new attempt. The records are made afresh, which resets
// their registered flags: a code described to an earlier feeder does not count for the new one.
void CAuditLog::checkPreReqs()
{
    m_sysLog.open(SYSLOG_IDENT, LOG_PID | LOG_CONS | LOG_NDELAY, LOG_LOCAL1);
    releaseRecords();
    m_pInstallBbInitData = generateBbInitData(CODE_INSTALLATION);
    m_pOnDemandBbInitData = generateBbInitData(CODE_ONDEMAND);
    m_pServiceBbInitData = generateBbInitData(CODE_SERVICE);
    m_pInstallerBbInitData = generateBbInitData(CODE_INSTALLER);
    m_pCriticalBbInitData = generateBbInitData(CODE_CRITICAL);
    m_pWarningBbInitData = generateBbInitData(CODE_WARNING);
    m_pInfoBbInitData = generateBbInitData(CODE_INFORMATION);
    davoraviInit();
}

// A new run gives back what an earlier one held, so that retries leave no
// client reference and no feeder behind.
bool CAuditLog::davoraviInit()
{
    if (m_libraryHeld) {
        unregisterWithFeeder();
        terminateDavoraviLib();
    }
    if (!initializeDavoraviLib()) {
        KRT_LOG_ERROR(QStringLiteral("Initialize davoravi lib failed"));
        return false;
    }
    if (allocateClass() != 0)
        return false;
    if (registerWithFeeder() != 0)
        return false;
    // Reached only with library, class and feeder all in place; after an earlier return, what was
    // obtained so far is given back by the next run or by cleanup.
    m_isInitialized = true;
    return true;
}

bool CAuditLog::initializeDavoraviLib()
{
    m_libraryHeld = true; // the client counts every start, even a failed one
    // Here a nonzero result means success, unlike the other health log calls, where zero does.
    if (m_healthLog.initializeLibrary() != 0)
        return true;
    KRT_LOG_INFO(QStringLiteral("InitDavoraviLibrary failed"));
    return false;
}

int CAuditLog::allocateClass()
{
    m_classId = m_healthLog.allocateClass(BB_CLASS_ZKKRT);
    if (m_classId != -1)
        return 0;
    KRT_LOG_INFO(QStringLiteral("AllocateDavoraviClass failed"));
    KRT_LOG_ERROR(QStringLiteral("ZKKRT Allocation class Failed"));
    return -1;
}

int CAuditLog::registerWithFeeder()
{
    quint32 handle = 0;
    const int result =
        m_healthLog.registerFeeder(BB_CLASS_ZKKRT, static_cast<quint32>(m_classId), FEEDER_FLAGS, RECORD_SIZE, &handle);
    // Stored even when registration failed. The handle is then 0 unless the call wrote one, and
    // unregisterWithFeeder takes 0 as nothing to give back.
    m_feederHandle = static_cast<int>(handle);
    if (result != 0) {
        KRT_LOG_INFO(QStringLiteral("RegisterDavoraviFeeder failed %1").arg(result));
        KRT_LOG_INFO(QStringLiteral("Feeder Registration failed %1").arg(m_feederHandle));
    }
    return result;
}

// The first value is the severity: 1 for critical, 2 for warning, 3 for information and 5 for the
// four installation codes. The caller owns the record and frees it through releaseRecords.
CAuditLog::BbInitData* CAuditLog::generateBbInitData(CodeType code)
{
    switch (code) {
    case CODE_INSTALLATION:
        return new BbInitData{5, "KRT Component Installation Logs", code, false};
    case CODE_INFORMATION:
        return new BbInitData{3, "KRT Information Logs", code, false};
    case CODE_WARNING:
        return new BbInitData{2, "KRT Warning Event", code, false};
    case CODE_CRITICAL:
        return new BbInitData{1, "KRT Critical Event", code, false};
    case CODE_ONDEMAND:
        return new BbInitData{5, "KRT OnDemand Logs", code, false};
    case CODE_SERVICE:
        return new BbInitData{5, "KRT Service Logs", code, false};
    case CODE_INSTALLER:
        return new BbInitData{5, "KRT Installer Logs", code, false};
    default:
        return nullptr;
    }
}

// Also selects the code as the feeder's current one, so it runs before
// every record.
void CAuditLog::registerCodeType(BbInitData* record)
{
    if (!record) {
        KRT_LOG_INFO(QStringLiteral("bb init data object is NULL"));
        return;
    }
    // Byte 1 holds the class, byte 2 the code and byte 3 the field number, which stays 0 for the
    // code itself. The low half of byte 4 is the severity; its high half and byte 5 are filled in
    // for fields only. The name starts at byte 8.
    Descriptor descriptor = {};
    descriptor.bytes[0] = CODE_FLAGS;
    descriptor.bytes[1] = static_cast<quint8>(m_classId);
    descriptor.bytes[2] = static_cast<quint8>(record->code);
    descriptor.bytes[4] = record->severity & 0x0F;
    descriptor.bytes[6] = 1;
    putName(descriptor, record->description);

    bool described = false;
    const int codeResult = describeCode(&descriptor);
    if (codeResult != 0)
        KRT_LOG_INFO(QStringLiteral("DescribeDavoraviCode failed %1").arg(codeResult));
    else
        described = describeFieldDescriptor(&descriptor, record);
    if (described) {
        // The code is selected only after it and all its fields have been described.
        const int selectResult = setZkkrtCode(record);
        if (selectResult == 0) {
            record->registered = true;
            return;
        }
        KRT_LOG_INFO(QStringLiteral("SetDavoraviFeederCode failed %1").arg(selectResult));
    }
    // Clearing the flag is what lets write() make its second attempt. A record registered earlier
    // keeps its own flag, so logToDavoravi still sends it.
    m_isInitialized = false;
    if (!record->registered)
        KRT_LOG_WARN(QStringLiteral("Describe code failed."));
}

int CAuditLog::describeCode(const Descriptor* descriptor)
{
    return m_healthLog.describeCode(static_cast<quint32>(m_feederHandle), DESCRIPTOR_SIZE, descriptor);
}

bool CAuditLog::describeFieldDescriptor(const Descriptor* descriptor, BbInitData* record)
{
    if (isInstallationCode(record->code))
        return uploadFieldDescriptors(descriptor, installationLogFields, 3);
    return uploadFieldDescriptors(descriptor, eventLogFields, 2);
}

bool CAuditLog::uploadFieldDescriptors(const Descriptor* codeDescriptor, const ZkbxmField* fields, unsigned long count)
{
    // Works on a copy, so every field carries the class, code and severity of its code.
    Descriptor descriptor = *codeDescriptor;
    descriptor.bytes[0] |= FIELD_FLAGS;
    descriptor.bytes[3] = 0;
    for (unsigned long i = 0; i < count; ++i) {
        // Type in the high half, severity in the low one: the flags field of type 2 under severity
        // 5 gives 0x25, a text field of type 1 gives 0x15.
        descriptor.bytes[4] = static_cast<quint8>((fields[i].type << 4) | (descriptor.bytes[4] & 0x0F));
        descriptor.bytes[5] = static_cast<quint8>(fields[i].size & 0xFF);
        putName(descriptor, fields[i].name);
        if (!uploadSingleFieldDescriptor(&descriptor))
            return false;
        // Fields are numbered from 0 in table order, which ties each description to its place in
        // the record.
        ++descriptor.bytes[3];
    }
    return true;
}

// A handle the management processor no longer knows (after its reset) is
// replaced once by a fresh class and feeder.
bool CAuditLog::uploadSingleFieldDescriptor(const Descriptor* descriptor)
{
    int result = m_healthLog.describeField(static_cast<quint32>(m_feederHandle), DESCRIPTOR_SIZE, descriptor);
    if (result == 0)
        return true;
    if (result == INVALID_HANDLE) {
        KRT_LOG_INFO(QStringLiteral("UploadFieldDescriptor: Invalid handle; calling InitFeeders"));
        m_feederHandle = -1;
        // If no class is granted, result still holds INVALID_HANDLE and the call ends in the
        // failure message below.
        if (allocateClass() == 0) {
            if (registerWithFeeder() != 0)
                return false;
            result = m_healthLog.describeField(static_cast<quint32>(m_feederHandle), DESCRIPTOR_SIZE, descriptor);
        }
    }
    if (result == 0)
        return true;
    KRT_LOG_INFO(QStringLiteral("UploadFieldDescriptor: DescribeDavoraviField failed %1").arg(result));
    return false;
}

int CAuditLog::setZkkrtCode(BbInitData* record)
{
    return m_healthLog.setFeederCode(static_cast<quint32>(m_feederHandle), static_cast<quint32>(record->code));
}

int CAuditLog::getFlagValue(int index, int count)
{
    // Index counts from 1. Three pieces get 1, 2 and 3 for first, middle and last. The last piece
    // is tested first, so that a single piece gets 3 and not 1.
    if (index == count)
        return 3;
    if (index > count)
        return 0;
    return index == 1 ? 1 : 2;
}

// The texts begin with a blank because they are appended to the component's name. A result above 2
// adds nothing and leaves the name alone.
QString CAuditLog::resultText(int result)
{
    if (result < 0)
        return QStringLiteral(" Installation Failed");
    switch (result) {
    case 0:
        return QStringLiteral(" Installation Success");
    case 1:
        return QStringLiteral(" Installation Success, Reboot Required");
    case 2:
        return QStringLiteral(" Installation not needed, Upto Date");
    default:
        return QString();
    }
}

// Guid "g" and text "ab" as a single installation piece give 00 03 67 00 61 62 00; an event lacks
// the first two bytes. The terminators are part of the record and are counted in its length.
QByteArray CAuditLog::buildRecord(const QString& data, const QString& guid, int index, int count, bool event)
{
    QByteArray bytes;
    if (!event) {
        bytes.append('\0');
        bytes.append(static_cast<char>(getFlagValue(index, count)));
    }
    bytes.append(utf8UpToNul(guid));
    bytes.append('\0');
    bytes.append(utf8UpToNul(data));
    bytes.append('\0');
    return bytes;
}

// Event records go by the event's result, installation records by the
// logger category or installation result; null for a refused event type.
CAuditLog::BbInitData* CAuditLog::recordFor(int type, bool event) const
{
    if (event) {
        if (type < 0)
            return m_pCriticalBbInitData;
        if (type == 0 || type == 2)
            return m_pInfoBbInitData;
        if (type == 1)
            return m_pWarningBbInitData;
        return nullptr;
    }
    switch (type) {
    case CLogger::CATEGORY_SERVICE:
        // Service entries go under a code of their own in automatic mode and under the on-demand
        // code otherwise.
        return CGlobal::isAutoMode() ? m_pServiceBbInitData : m_pOnDemandBbInitData;
    case CLogger::CATEGORY_INSTALLER:
        return m_pInstallerBbInitData;
    default:
        return m_pInstallBbInitData;
    }
}

// Only words the log message. Event types above 2 are refused before this point, so the "success"
// branch stands for type 0.
void CAuditLog::logRegistrationFailure(int type, bool event)
{
    QString kind;
    if (event) {
        if (type < 0)
            kind = QStringLiteral("failure");
        else if (type == 1)
            kind = QStringLiteral("non-critical");
        else if (type == 2)
            kind = QStringLiteral("information");
        else
            kind = QStringLiteral("success");
    } else if (type == CLogger::CATEGORY_INSTALLATION) {
        kind = QStringLiteral("component configuration log");
    } else if (type == CLogger::CATEGORY_SERVICE) {
        kind = CGlobal::isAutoMode() ? QStringLiteral("service log") : QStringLiteral("onDemand log");
    } else if (type == CLogger::CATEGORY_INSTALLER) {
        kind = QStringLiteral("Installer log");
    } else {
        kind = QStringLiteral("Installation log");
    }
    KRT_LOG_INFO(QStringLiteral("Registering KRT Code Type for %1, failed").arg(kind));
}

int CAuditLog::logToDavoravi(int type, const QString& data, const QString& guid, int index, int count, bool event)
{
    const bool refusedType = event && type > 2;
    BbInitData* record = refusedType ? nullptr : recordFor(type, event);
    // Stays 1 if nothing is sent: for a refused type, an absent record or a code that could not be
    // registered. Callers take any nonzero value as failure.
    int result = 1;
    if (record) {
        registerCodeType(record);
        if (record->registered) {
            const QByteArray bytes = buildRecord(data, guid, index, count, event);
            // The handle is read only now because registerCodeType may have replaced it with a new
            // one.
            result = m_healthLog.logData(static_cast<quint32>(m_feederHandle), bytes.constData(),
                                         static_cast<quint32>(bytes.size()));
        } else {
            logRegistrationFailure(type, event);
        }
    } else if (event && (type == 0 || type == 2)) {
        KRT_LOG_INFO(QStringLiteral("m_pInfoBbInitData is NULL"));
    }
    if (result != 0)
        KRT_LOG_INFO(QStringLiteral("Failed to Logged the Message to Davoravi with error code %1").arg(result));
    return result;
}

QStringList CAuditLog::splitIntoPieces(const QString& message, const QString& guid)
{
    // A guid of 36 bytes leaves 935 for the text, so 2000 ASCII characters become pieces of 935,
    // 935 and 130. The lower bound of 1 keeps the budget positive for a very long guid.
    const int budget = qMax(1, PIECE_BUDGET - utf8UpToNul(guid).size());
    QStringList pieces;
    int start = 0;
    // The body runs at least once, so an empty message still yields one empty piece and thus one
    // record.
    do {
        int bytes = 0;
        int end = start;
        while (end < message.size()) {
            int units = 0;
            const int length = characterAt(message, end, &units);
            // The first character of a piece is taken even if it exceeds the budget; otherwise
            // start would not advance and the loop would never end.
            if (end > start && bytes + length > budget)
                break;
            bytes += length;
            end += units;
        }
        pieces << message.mid(start, end - start);
        start = end;
    } while (start < message.size());
    return pieces;
}

// Every piece goes even when one is refused; the text counts as sent only
// when all of them were accepted.
bool CAuditLog::writeToDavoravi(int type, QString message, QString guid, bool install, const QString& component,
                                bool event)
{
    // For an installation event, type is the result, and the outcome text replaces the message,
    // which follows in a separate installation record.
    if (event && install)
        message = component + resultText(type);
    const QStringList pieces = splitIntoPieces(message, guid);
    bool allAccepted = true;
    for (int i = 0; i < pieces.size(); ++i) {
        const int result = logToDavoravi(type, pieces.at(i), guid, i + 1, pieces.size(), event);
        KRT_LOG_INFO(QStringLiteral("The return code from Davoravi is: %1").arg(result));
        if (result != 0)
            allAccepted = false;
    }
    return allAccepted;
}

// An installation gives two entries: an event with the outcome, then an installation record with
// the message. Both carry the same new guid, which links them; the second is not sent if the first
// was refused. Anything else is a single event.
bool CAuditLog::writeInstallLog(QString message, int result, const QString& component, bool install)
{
    m_installGuid = CGlobal::generateUUID();
    if (install) {
        if (!writeToDavoravi(result, message, m_installGuid, true, component, true))
            return false;
        return writeToDavoravi(result, message, m_installGuid, false, QString(), false);
    }
    return writeToDavoravi(result, message, m_installGuid, false, component, true);
}

bool CAuditLog::retryWriteToDavoravi(QString message, int result, const QString& component, bool install)
{
    // Gives back the old feeder and registers anew before the one further attempt.
    checkPreReqs();
    if (!m_isInitialized)
        return false;
    return writeInstallLog(message, result, component, install);
}

// The message text of an installation stays out of the system log.
bool CAuditLog::writeToSystemLog(QString message, int result, LogTo /*logTo*/, QString component, bool install)
{
    const QString line = install ? component + resultText(result) : message;
    m_sysLog.write(LOG_INFO, line.toUtf8());
    return true;
}

bool CAuditLog::write(QString message, int result, const QString& component, bool install, LogMode mode, LogTo logTo)
{
    // A target is used only if both the caller and the configured mode include it.
    const unsigned targets = static_cast<unsigned>(mode) & m_logMode;
    if (targets & SYSLOG)
        writeToSystemLog(message, result, logTo, component, install);
    // Without the health log as a target the call counts as successful; the return value speaks
    // for that log alone.
    if (!(targets & DAVORAVI))
        return true;

    // The flag is read again below because sending can clear it through registerCodeType. If it is
    // still set, the failure lies elsewhere and no second attempt is made.
    if (m_isInitialized) {
        if (writeInstallLog(message, result, component, install))
            return true;
    }
    // Only a registration that fell through is worth one more try.
    if (!m_isInitialized && retryWriteToDavoravi(message, result, component, install))
        return true;
    KRT_LOG_WARN(QStringLiteral("Log to Davoravi failed"));
    return false;
}

bool CAuditLog::writeLogger(QString text, int category)
{
    // Without a feeder this call only tries to register one and returns false; the text is not
    // sent, but a later call can use the new feeder.
    if (!m_isInitialized) {
        checkPreReqs();
        return false;
    }
    m_installGuid = CGlobal::generateUUID();
    return writeToDavoravi(category, text, m_installGuid, false, QString(), false);
}

int CAuditLog::unregisterWithFeeder()
{
    if (m_feederHandle == 0)
        return 0;
    const int result = m_healthLog.unregisterFeeder(static_cast<quint32>(m_feederHandle));
    if (result != 0)
        KRT_LOG_INFO(QStringLiteral("UnregisterDavoraviFeeder failed %1").arg(result));
    // Reset even if the call failed, so that the same handle is not given back twice.
    m_feederHandle = 0;
    return result;
}

void CAuditLog::terminateDavoraviLib()
{
    m_healthLog.terminateLibrary();
    // Balances the flag set in initializeDavoraviLib, so that one start is matched by one
    // termination.
    m_libraryHeld = false;
}

void CAuditLog::cleanup()
{
    KRT_LOG_INFO(QStringLiteral("In cleanup of AuditLog"));
    m_sysLog.close();
    // The second flag covers a setup that stopped halfway: the library was started, but class or
    // feeder failed. Both are false afterwards, so a repeated cleanup does not terminate the
    // library again.
    if (m_isInitialized || m_libraryHeld) {
        unregisterWithFeeder();
        terminateDavoraviLib();
    }
    m_isInitialized = false;
}
