// Reading the appliance's request: words compared without regard to case,
// texts of a record, and the "InstallState" object of an OS-settings record.
#pragma once

#include "chintent.h"
#include "intenttext.h"
#include "words.h"

#include <QSharedPointer>
#include <QString>
#include <QStringList>

namespace osrequest {

using ::isOneOf;
using ::sameWord;
using ::textOf;

// The record's "InstallState" object; null when it has none.
QSharedPointer<CHIntent> installState(const CHIntent& record);

} // namespace osrequest
