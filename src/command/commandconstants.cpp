// The values of the named texts declared in commandconstants.h: one definition
// each, so a file that includes the header carries no start-up code for them.
#include "commandconstants.h"

// ---------------------------------------------------------------------------
// Command line
// ---------------------------------------------------------------------------
const QString COMMAND_HINTENT_NAME = QStringLiteral("command");

const QString PARAM_SIMULATE = QStringLiteral("SIMULATE");
const QString PARAM_OPTIONS = QStringLiteral("OPTIONS");
const QString PARAM_IMPORTKEYS = QStringLiteral("IMPORTKEYS");
const QString PARAM_IMPORTKEYS_DIR = QStringLiteral("dir");

const QString SETKEY_DIRECTDEPLOY = QStringLiteral("DIRECTDEPLOY");
