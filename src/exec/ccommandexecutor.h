// CCommandExecutor: the base of every command of the program. The factory
// builds a graph of executors for one command; the caller runs execute() on
// its top. The base holds the two output flags and the namespace cache, shows
// user messages on the console and in the log, and records a command's
// outcome in the tool's Settings (mirrored to the appliance's OS settings).
#pragma once

#include "chintent.h"
#include "retcode.h"

#include <QList>
#include <QSharedPointer>
#include <QString>

class CRISInterface;

class CCommandExecutor
{
public:
    // Kinds of user message. Any other value (MSG_TEXT) goes to the console
    // only and is never logged.
    enum MsgType { MSG_INFO = 0, MSG_ERROR = 1, MSG_WARNING = 2, MSG_TEXT = 3 };

    virtual ~CCommandExecutor();

    // Runs the command: 0 or 33 on success, another result code otherwise.
    virtual int execute() = 0;
    // Only the set executor takes a parameter list after construction.
    virtual void setParameterList(QList<QSharedPointer<CHIntent>> parameters);
    // Console (unless the service or silence flag is set) and log by TYPE;
    // an empty message shows nothing.
    virtual void printUserMessage(QString message, bool simplify, bool newline, MsgType type, int category);
    // A failure that keeps the command from its work: on the console as
    // printUserMessage shows it, in the log at ERROR, and in the system log
    // once per cause of TOPIC (CCauseReport), so that a service meeting it
    // in every cycle says it once.
    void printCause(const QString& topic, const QString& message);
    // Throws unless a subclass answers it.
    virtual bool isCommandAllowed();

    // Writes "MessageID", "RequestStatus", the additional message ids and
    // the mode id into Settings and mirrors them to the OS settings: the
    // mirror's result, or CODE itself when the code has no message id or a
    // Settings write failed. May throw when the system inventory lacks
    // "HasFailedDependencies".
    RetCode setStatusAndMessageID(QString state, RetCode code, QList<RetCode> additional, bool skipActivatedCheck);
    // The message id the process's last setStatusAndMessageID recorded (also
    // when its write failed); empty before one did.
    static QString lastRecordedMessageId();
    // Writes the additional message ids alone, then mirrors; 1 for an empty
    // list (nothing written) or a failed write.
    RetCode setAdditionalMessageID(QList<RetCode> codes);
    // Always ten entries: the first ten codes' message ids, then empty ones.
    QList<QSharedPointer<CHIntent>> getAdditionalMessageIdsPtr(QList<RetCode> codes);

protected:
    CCommandExecutor(bool serviceMode, bool silence, CRISInterface* risInterface);

    bool m_serviceMode;
    bool m_silence;
    CRISInterface* mp_risInterface; // not owned

private:
    // The mirror to the OS settings and its report.
    RetCode syncToOsSettings();
    void addFailedDependency(const QString& state, bool skipActivatedCheck, QList<RetCode>& additional);
    void writeOccurredViaMode(const QString& state);
};
