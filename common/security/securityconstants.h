// Named texts of the security layer (crypto, trust material, package checks)
// alone; those that several layers share are in constants.h. Every value is
// exact to the byte, and code uses these names, never the texts themselves. The
// values are in securityconstants.cpp.
#pragma once

#include <QString>

// ---------------------------------------------------------------------------
// Verification tools
// ---------------------------------------------------------------------------
extern const QString SHA512SUM;
// Where a check writes its output, in the staging folder.
extern const QString CHECK_OUTPUT_FILE;
extern const QString SHA_EXT;
extern const QString TOUCH_OPTIONS;
extern const QString QLB;
extern const QString RPM_COMMAND;
extern const QString IMPORT_OPTION;
extern const QString TAR_COMMAND;
extern const QString TAR_OPTIONS;
extern const QString CHECKSIG;
extern const QString Q;
extern const QString GPG_KEY_FILE;
extern const QString GPG_GPGKEY;
extern const QString RPM_CHECKSIG_REGEX;
extern const QString QA_GREP;
