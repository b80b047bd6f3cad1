// Named texts of the executor framework alone; those that several layers share
// are in constants.h. Every value is exact to the byte, and code uses these
// names, never the texts themselves. The values are in execconstants.cpp.
#pragma once

#include <QString>

// ---------------------------------------------------------------------------
// Queue walk: the lock file of whatever walks the queue, stages, deploys,
// clears staging or changes the settings (in Krt's run folder, which only
// root may write, so that no other user can take it)
// ---------------------------------------------------------------------------
extern const QString QUEUE_WALK_LOCK_FILE;

// ---------------------------------------------------------------------------
// Help
// ---------------------------------------------------------------------------
extern const QString HELP_FILE_NAME;

// ---------------------------------------------------------------------------
// Staging directory: the folder of Krt's installation files on the host,
// which a staging directory never holds
// ---------------------------------------------------------------------------
extern const QString KRT_LOCAL_FOLDER;
// The staging folder the tool's root page starts with, and the hidden mark
// a folder Krt made for staging carries.
extern const QString INITIAL_STAGING_DIRECTORY;
extern const QString STAGING_FOLDER_MARK;
