// The checks the validity rules are made of. Each reads one member with the
// intent getters (scalars converting, objects exactly), logs its own message
// through the logger (health-log category 0) and answers whether it passed;
// none changes the record.
#pragma once

#include "chintent.h"

#include <QSharedPointer>
#include <QString>
#include <QStringList>

namespace recordchecks {

enum class Level { Info, Warn, Error };

void log(Level level, const QString& message);

// The first check of a rule that failed, as the administrator is told of it.
// A check given one notes its failure there unless an earlier check did.
struct Refusal
{
    // Put before the member names of the checks that follow, for a nested
    // record ("RebootOptions.").
    QString scope;
    QString member; // empty: no check failed
    QString value;  // as shown: texts quoted, URIs masked; empty when missing
    bool missing = false;
    QString allowed; // "60 to 3600"

    bool failed() const { return !member.isEmpty(); }
    void note(const QString& name, const QString& shown, bool absent, const QString& allowedValues);
};

// One line naming PAGE ("Krt settings page"), the refused member, its value
// and what is allowed, and the set command that corrects it where there is
// one: "The Krt settings page holds RebootOptions.DelaySeconds 0; allowed 60
// to 3600. Correct it with krt -set rebootdelay=..."
QString refusalLine(const QString& page, const Refusal& refusal);

// A text member among WORDS, compared without regard to case.
bool checkWord(const CHIntent& record, const QString& member, const QStringList& words, const QString& missingMessage,
               const QString& invalidMessage, Level level, Refusal* refusal = nullptr);

// An integer member within [lowest, highest].
bool checkRange(const CHIntent& record, const QString& member, int lowest, int highest, const QString& missingMessage,
                const QString& invalidMessage, Refusal* refusal = nullptr);

// A text member that the value rule of SET id ID accepts. The rule itself
// logs its refusal, without printing it; MASKED logs the refused value with
// any user name and password in it hidden.
bool checkValueRule(const CHIntent& record, const QString& member, int id, const QString& missingMessage,
                    const QString& invalidMessage, bool masked, Refusal* refusal = nullptr);

// A truth-value member; any value passes.
bool checkPresentBool(const CHIntent& record, const QString& member, const QString& missingMessage,
                      Refusal* refusal = nullptr);

// A nested object member, or null after logging MISSINGMESSAGE (when not
// empty) at LEVEL; a REFUSAL notes the object missing, ALLOWED saying what
// it should hold.
QSharedPointer<CHIntent> objectOrLog(const CHIntent& record, const QString& member, const QString& missingMessage,
                                     Level level, Refusal* refusal = nullptr, const QString& allowed = QString());

// A list-of-documents member. An empty JSON array reads as an empty list of
// texts, so that counts as an empty list of documents too; OK is false for
// anything else.
QList<QSharedPointer<CHIntent>> documentList(const CHIntent& record, const QString& member, bool& ok);

} // namespace recordchecks
