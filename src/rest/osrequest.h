// Reading the appliance's request: words compared without regard to case,
// texts of a record, and the "InstallState" object of an OS-settings record.
#pragma once

#include "chintent.h"

#include <QSharedPointer>
#include <QString>
#include <QStringList>

namespace osrequest {

// The health-log category of the request's progress records.
const int kStatusCategory = 7;

bool sameWord(const QString& a, const QString& b);
bool isOneOf(const QString& word, const QStringList& words);

// MEMBER read as text; empty when it cannot be.
QString textOf(const CHIntent& record, const QString& member);

// The record's "InstallState" object; null when it has none.
QSharedPointer<CHIntent> installState(const CHIntent& record);

} // namespace osrequest
