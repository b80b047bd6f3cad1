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

// A text member among WORDS, compared without regard to case.
bool checkWord(const CHIntent& record, const QString& member, const QStringList& words,
               const QString& missingMessage, const QString& invalidMessage, Level level);

// An integer member within [lowest, highest].
bool checkRange(const CHIntent& record, const QString& member, int lowest, int highest,
                const QString& missingMessage, const QString& invalidMessage);

// A text member that the value rule of SET id ID accepts. The rule itself
// prints and logs its refusal; MASKED logs the refused value with any user
// name and password in it hidden.
bool checkValueRule(const CHIntent& record, const QString& member, int id,
                    const QString& missingMessage, const QString& invalidMessage, bool masked);

// A truth-value member; any value passes.
bool checkPresentBool(const CHIntent& record, const QString& member, const QString& missingMessage);

// A nested object member, or null after logging MISSINGMESSAGE (when not
// empty) at LEVEL.
QSharedPointer<CHIntent> objectOrLog(const CHIntent& record, const QString& member,
                                     const QString& missingMessage, Level level);

// A list-of-documents member. An empty JSON array reads as an empty list of
// texts, so that counts as an empty list of documents too; OK is false for
// anything else.
QList<QSharedPointer<CHIntent>> documentList(const CHIntent& record, const QString& member, bool& ok);

} // namespace recordchecks
