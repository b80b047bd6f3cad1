// CRIZeredReport: the status report of the tool's namespaces. A block of
// labelled lines (who manages the updates, the task and request state, the
// staging directory, the baseline, the mode, the schedule, the advice "User
// Action Needed" and the management processor's security mode), then, outside
// the queued-update mode, the inventory that the last staging or deployment
// left in the system-inventory page. Everything is read through the process's
// namespace cache; the lines go to the console or into a report file.
//
// One object serves one report: construct, printResults once, destroy. The
// typed namespace reads may throw std::runtime_error (a member missing or of
// another type); the report does not catch it. Every status value is read
// before the first line, so such a failure prints nothing of the status block.
#pragma once

#include "chintent.h"
#include "membertype.h"

#include <QFile>
#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <functional>

class CRISAdapter;
class CRISInterface;

class CRIZeredReport
{
public:
    // The inventory's detail: the staging view, or the view after a
    // deployment with the deploy results.
    enum FormatType { FORMAT_STAGING = 0, FORMAT_DEPLOYMENT = 1 };

    // What the advice depends on. The readers are asked only by the rows that
    // need them: whether the service runs, the root's "Verify", and the
    // resolution of the Settings "MessageID".
    struct AdviceInputs
    {
        bool offlineEnvironment = false;
        QString mode;
        QString requestor;
        QString operationMode;
        QString state;
        QString scheduledStatus;
        QStringList additionalIds;
        std::function<bool()> serviceRunning;
        std::function<QString()> verify;
        std::function<QString()> failureResolution;
        // Whether an Installing request's deploy has gone.
        std::function<bool()> deployGone;
    };

    // toFile: the lines go into the file PATH (replaced), which is opened
    // here; when it cannot be, the failure is logged and the lines dropped.
    CRIZeredReport(CRISInterface& iface, CRISAdapter& adapter, QString path, bool toFile);
    ~CRIZeredReport();
    CRIZeredReport(const CRIZeredReport&) = delete;
    CRIZeredReport& operator=(const CRIZeredReport&) = delete;

    // Reads and prints the whole report. offlineEnvironment: the process runs
    // in the offline environment (task status from the task settings, no
    // offline-mode warning).
    void printResults(bool offlineEnvironment);

    // Output: one line to the console (always, whatever the caller's flags)
    // or, followed by "\n", into the open file.
    void printReportMessage(QString text);
    // reportLine(label, value), after the rule line when withRule is set.
    void displayOneLine(QString label, QString value, bool withRule);
    // The line of a status label with the report content's value.
    void displayOneLineComponentReport(QString label);

    // The inventory: built from the system-inventory page (true when any
    // summary member was found), then printed.
    bool readInventoryReport(FormatType format);
    void displayInventoryReport(FormatType format);
    void displayComponentList(QString title, QList<QSharedPointer<CHIntent>>& components, FormatType format);
    // Copies of the software and driver components and of the firmware; any
    // other kind is logged and left out.
    static void createTypeList(QList<QSharedPointer<CHIntent>> components,
                               QList<QSharedPointer<CHIntent>>& softwareAndDrivers,
                               QList<QSharedPointer<CHIntent>>& firmware);

    // The rules, free of any namespace.
    // "%1: %2": the label padded with "." and the value with blanks to 40
    // characters each; longer texts are not cut.
    static QString reportLine(const QString& label, const QString& value);
    // The text of a waiting schedule: minutes remaining, minutes passed (up
    // to 15), or missed; times that do not parse count as now.
    static QString scheduleCountdown(const QString& status, const QString& scheduledTime, const QString& currentTime);
    // The inventory format for a request status, or -1 for none.
    static int inventoryFormatFor(const QString& requestStatus, const QStringList& additionalIds);
    // The advice for a mode and state: false with ADVICE set (possibly to
    // nothing), true when the line is to stay unset.
    static bool adviceFromModeAndState(const AdviceInputs& inputs, QString& advice);

private:
    void initializeReportContent();
    void readStatusFields(bool offlineEnvironment);
    void displayStatusFields();
    bool getUserActionNeededFromModeAndState(bool offlineEnvironment, QString& advice);
    QString getResolutionForMessageID(QString messageId);

    QString taskStatusText(bool offlineEnvironment);
    void readApplianceFields(const QString& requestor);
    void readInstallOptions();
    void readSchedule();
    void readAdvice(bool offlineEnvironment);
    void readSecurityMode();
    QStringList additionalMessageIds();
    // Reads an inventory member into the content when the page holds it.
    bool readInventoryMember(const QString& name, MemberType type);
    void displayInventorySummary(FormatType format);
    void displayFailedDependencies();
    void displayContentLine(const QString& name);
    // A member as a line shows it: a text as it is, a number in decimal, a
    // flag as "true" or "false"; empty when missing or of another kind.
    static QString memberText(const CHIntent& record, const QString& name);

    CRISInterface& m_risinterface;
    CRISAdapter& m_risadapter;
    QSharedPointer<CHIntent> m_reportcontent;
    QSharedPointer<CHIntent> m_inventorycontent;
    QString m_requeststatus;
    QString m_filepath;
    bool m_printtofile;
    QFile m_reportfile;
};
