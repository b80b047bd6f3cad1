// The values of the named texts declared in execconstants.h: one definition
// each, so a file that includes the header carries no start-up code for them.
#include "execconstants.h"

// ---------------------------------------------------------------------------
// Queue walk
// ---------------------------------------------------------------------------
const QString QUEUE_WALK_LOCK_FILE = QStringLiteral("queuewalk.lock");

// ---------------------------------------------------------------------------
// Help
// ---------------------------------------------------------------------------
const QString HELP_FILE_NAME = QStringLiteral("../doc/OnDemandHelp.txt");

// ---------------------------------------------------------------------------
// Staging directory
// ---------------------------------------------------------------------------
const QString KRT_LOCAL_FOLDER = QStringLiteral("/usr/local/krt");
const QString INITIAL_STAGING_DIRECTORY = QStringLiteral("/tmp/krt/stagingdirectory");
const QString STAGING_FOLDER_MARK = QStringLiteral(".krtstaging");
