// The values of the named texts declared in securityconstants.h: one definition
// each, so a file that includes the header carries no start-up code for them.
#include "securityconstants.h"

// ---------------------------------------------------------------------------
// Verification tools
// ---------------------------------------------------------------------------
const QString SHA512SUM = QStringLiteral("sha512sum -c");
const QString CHECK_OUTPUT_FILE = QStringLiteral("outfile.txt");
const QString SHA_EXT = QStringLiteral(".sha512");
const QString TOUCH_OPTIONS = QStringLiteral("--touch");
const QString QLB = QStringLiteral("qlb");
const QString RPM_COMMAND = QStringLiteral("rpm");
const QString IMPORT_OPTION = QStringLiteral("--import");
const QString TAR_COMMAND = QStringLiteral("tar");
const QString TAR_OPTIONS = QStringLiteral("-xvf");
const QString CHECKSIG = QStringLiteral("--checksig");
const QString Q = QStringLiteral("-q");
const QString GPG_KEY_FILE = QStringLiteral(".GPGimportkeys");
const QString GPG_GPGKEY = QStringLiteral("gpg-pubkey");
const QString RPM_CHECKSIG_REGEX = QStringLiteral(R"(^(.*\.rpm):((?!NOT OK)[\s\S])*OK$)");
const QString QA_GREP = QStringLiteral("-qa | grep");
