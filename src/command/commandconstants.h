// Named texts of the command model alone; those that several layers share are
// in constants.h. Every value is exact to the byte, and code uses these names,
// never the texts themselves. The values are in commandconstants.cpp.
#pragma once

#include <QString>

// ---------------------------------------------------------------------------
// Command line: the command intent, the parameter names only the command
// model reads and its one internal SET key (the others are shared). Keys are
// kept upper-case; a line is upper-cased before it is looked up.
// ---------------------------------------------------------------------------
extern const QString COMMAND_HINTENT_NAME;

// Parameter names as the rules record them, and the words they look for.
extern const QString PARAM_SIMULATE;
extern const QString PARAM_OPTIONS;
extern const QString PARAM_IMPORTKEYS;
extern const QString PARAM_IMPORTKEYS_DIR;

// An internal SET key: taken only from configuration files.
extern const QString SETKEY_DIRECTDEPLOY;
