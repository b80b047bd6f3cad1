// The report's frame: construction, the output primitives, the order of the
// whole report and the registry's resolutions.
#include "crizeredreport.h"
#include "crizeredreport.internal.h"

#include "constants.h"
#include "crisadapter.h"
#include "crisinterface.h"
#include "global.h"
#include "logmacro.h"
#include "reportconstants.h"
#include "retcode.h"

#include <QMetaType>

using namespace reportwords;

// Both references are kept, not copied, so the interface and the adapter must outlive the report.
// Opening with Truncate empties an existing report file here, before any value is read, so a later
// read that throws leaves the old contents gone.
CRIZeredReport::CRIZeredReport(CRISInterface& iface, CRISAdapter& adapter, QString path, bool toFile)
    : m_risinterface(iface), m_risadapter(adapter), m_filepath(path), m_printtofile(toFile)
{
    initializeReportContent();
    if (!m_printtofile)
        return;
    m_reportfile.setFileName(m_filepath);
    if (!m_reportfile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        KRT_LOG_ERROR(QStringLiteral("Failed to open %1 for writing").arg(m_filepath));
}

CRIZeredReport::~CRIZeredReport()
{
    if (m_printtofile && m_reportfile.isOpen())
        m_reportfile.close();
}

void CRIZeredReport::initializeReportContent()
{
    // Status labels start as empty texts, so each has an entry in the content before any value is
    // read; only the force deploy label starts with a real answer, No.
    m_reportcontent = QSharedPointer<CHIntent>::create();
    for (const QString& label :
         {REPORT_LABEL_UPDATE_MANAGER, REPORT_LABEL_UPDATE_MANAGER_URL, REPORT_LABEL_TASK_STATUS,
          REPORT_LABEL_BASELINE_URI, REPORT_LABEL_BASELINE_VERSION, REPORT_LABEL_MODE, REPORT_LABEL_OPTIONAL_COMPONENTS,
          REPORT_LABEL_SCHEDULED_STATUS, REPORT_LABEL_VSK_TIME})
        m_reportcontent->amm(label, QString());
    m_reportcontent->amm(REPORT_LABEL_FORCE_DEPLOY, REPORT_NO);
}

void CRIZeredReport::printResults(bool offlineEnvironment)
{
    // The request status must be up to date before the format is chosen below, so the status block
    // comes first. In Ardune mode the method stops after that block, and the inventory page is not
    // read.
    readStatusFields(offlineEnvironment);
    displayStatusFields();
    if (m_risinterface.isArduneMode()) {
        KRT_LOG_INFO(QStringLiteral("Ardune Mode : Fetch Vsk task queue directly"));
        return;
    }
    // A negative result means there is no inventory to show and has to be ruled out before the
    // cast to FormatType. The inventory is then printed only if the page held at least one summary
    // member.
    const int format = inventoryFormatFor(m_requeststatus, additionalMessageIds());
    if (format < 0)
        return;
    if (readInventoryReport(static_cast<FormatType>(format)))
        displayInventoryReport(static_cast<FormatType>(format));
}

QStringList CRIZeredReport::additionalMessageIds()
{
    return m_risinterface.getAddMsgIDStrList(
        m_risinterface.getHIntentList(RIZERED_SETTINGS_NS, ADDITIONAL_MESSAGE_IDS_TAG));
}

int CRIZeredReport::inventoryFormatFor(const QString& requestStatus, const QStringList& additionalIds)
{
    if (sameWord(requestStatus, REQUEST_STATE_STAGED) || sameWord(requestStatus, REQUEST_STATE_INSTALLING))
        return FORMAT_STAGING;
    // A schedule marked to retry staging at its scheduled time gets no inventory; any other
    // schedule shows the staging view.
    if (sameWord(requestStatus, REQUEST_STATE_SCHEDULED))
        return holdsMessageId(additionalIds, RC_RETRY_STAGE_AT_SCHEDULE_TIME) ? -1 : FORMAT_STAGING;
    for (const QString& before : {REQUEST_STATE_IDLE, REQUEST_STATE_PENDING, REQUEST_STATE_STAGING,
                                  REQUEST_STATE_STAGE_FAILED, REQUEST_STATE_SCHEDULE_FAILED}) {
        if (sameWord(requestStatus, before))
            return -1;
    }
    // Every status not named above ends here, so a new state gets the deployment view unless it is
    // added to one of the tests. A failed install, for example, shows the deploy results.
    return FORMAT_DEPLOYMENT;
}

void CRIZeredReport::printReportMessage(QString text)
{
    if (!m_printtofile) {
        CGlobal::printOnConsole(text, true);
        return;
    }
    // Without an open file the line is dropped silently, as the constructor has already logged the
    // failure. The file is in text mode, so the newline becomes the platform's line ending.
    if (m_reportfile.isOpen())
        m_reportfile.write(text.toUtf8().append('\n'));
}

QString CRIZeredReport::reportLine(const QString& label, const QString& value)
{
    // The two-argument arg() fills both places in one pass, so a "%1" inside a label or value is
    // printed as it stands. A label of 4 characters gets 36 dots and a value of 4 gets 36 blanks,
    // giving a line of 82 characters.
    return QStringLiteral("%1: %2").arg(label.leftJustified(REPORT_COLUMN_WIDTH, QLatin1Char('.')),
                                        value.leftJustified(REPORT_COLUMN_WIDTH, QLatin1Char(' ')));
}

void CRIZeredReport::displayOneLine(QString label, QString value, bool withRule)
{
    if (withRule)
        printReportMessage(REPORT_RULE);
    printReportMessage(reportLine(label, value));
}

QString CRIZeredReport::getResolutionForMessageID(QString messageId)
{
    // An id with no registry entry yields an empty text.
    const QSharedPointer<CHIntent> entry = m_risadapter.registryEntry(messageId);
    if (!entry)
        return QString();
    bool ok = false;
    const QString resolution = entry->gs(REGISTRY_RESOLUTION_TAG, ok);
    KRT_LOG_INFO(QStringLiteral("Resolution message is%1").arg(resolution));
    return resolution;
}

QString CRIZeredReport::memberText(const CHIntent& record, const QString& name)
{
    bool ok = false;
    // The stored type picks the getter, which is why the ok flags are not looked at. Inventory
    // flags that readInventoryMember has turned into Yes or No come through the text case; only
    // flags still stored as Bool print as "true" or "false".
    switch (record.type(name)) {
    case QMetaType::QString:
        return record.gs(name, ok);
    case QMetaType::Bool:
        return record.gb(name, ok) ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Int:
    case QMetaType::LongLong:
        return QString::number(record.gll(name, ok));
    default:
        return QString();
    }
}
