// CStagingFolder: the rule for the staging directory, whose path comes from
// the tool's namespace and so from any REST writer. Krt runs as root and
// copies into and empties that folder, so it takes only a folder that is its
// own: one it created (it leaves a hidden mark in it) or a default one, a real
// folder of root's that nobody else may write to, in folders only root may
// change, no mount point, and none whose emptying would take the host or Krt
// itself with it. Every user of the folder asks this class, and the clearing
// happens through the descriptor the check was made on.
#pragma once

#include <QString>
#include <QStringList>

class CStagingFolder
{
public:
    // The folder to work in: a missing one is made (missing parents 0755,
    // itself 0700, marked as Krt's); an existing one must be Krt's own.
    // False with REASON (for the console and the log) otherwise.
    static bool prepare(const QString& path, QString& reason);

    // As prepare, and an existing empty folder (no entry, hidden or not, but
    // Krt's mark) that passes the rule becomes Krt's own: what an
    // administrator names on the command line. MARKED tells whether this
    // call made the folder Krt's (made or adopted it).
    static bool adopt(const QString& path, QString& reason, bool& marked);

    // Whether the folder holds no entry, hidden or not, but Krt's mark.
    static bool isEmpty(const QString& path);

    // Takes back what adopt did to an existing folder: its mark goes.
    static void disown(const QString& path);

    // Empties the folder of every entry, hidden ones too, but its mark, when
    // the rule lets it: REFUSED with REASON, FAILED with REASON naming the
    // entry that could not be removed.
    enum Cleared { CLEARED, REFUSED, FAILED };
    static Cleared clear(const QString& path, QString& reason);

    // Removes the folder with its content and mark when the rule lets it.
    static bool remove(const QString& path, QString& reason);

    // The path part of the rule, over a canonical absolute path: "/", every
    // top-level folder, anything in the system and home folders, and any
    // folder that is, lies in or holds one of KEPT, unless it is one of
    // DEFAULTS. A path that is not absolute is refused too.
    static bool refusedForClearing(const QString& canonicalPath, const QStringList& kept, const QStringList& defaults);

    // What refusedForClearing keeps: the engine folder (logs, database), the
    // installation, the running program's folder and the one above it, and
    // /usr/local/krt, as given and resolved.
    static QStringList keptFolders();

    // The staging folders the tool names as defaults, as given and
    // resolved, made or not.
    static QStringList defaultFolders();

    // The topic under which a folder that cannot be used reaches the system
    // log (CCauseReport).
    static QString causeTopic();

    // Test seam: called with the path after the check and before the
    // clearing or removal; null in the program.
    typedef void (*CheckedHook)(const QString& path);
    static CheckedHook g_checkedHook;
};
