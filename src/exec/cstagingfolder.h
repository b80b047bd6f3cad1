// CStagingFolder: the rules for the staging directory, whose path comes from
// the tool's namespace and so from any REST writer. Krt runs as root and
// copies into and empties that folder, so it must be a real folder of root's,
// and never one whose emptying would take the host or Krt itself with it.
#pragma once

#include <QString>
#include <QStringList>

class CStagingFolder
{
public:
    // The folder Krt works in: a missing one is created with mode 0700
    // (CREATE), then it must be a directory owned by root and no symbolic
    // link. False with REASON (for the log) otherwise.
    static bool checkFolder(const QString& path, bool create, QString& reason);

    // Whether the folder may be emptied: checkFolder's rule, then the
    // canonical path must not be refusedForClearing. False with REASON.
    static bool checkClearable(const QString& path, QString& reason);

    // The refusal over a canonical absolute path: "/", every top-level
    // folder, anything inside the system folders, and any folder that holds
    // (or is) one of KEPT. A path that is not absolute is refused too.
    static bool refusedForClearing(const QString& canonicalPath, const QStringList& kept);

    // What refusedForClearing keeps: the engine folder, the installation
    // and /usr/local/krt, as given and resolved.
    static QStringList keptFolders();
};
