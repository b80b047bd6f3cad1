// CSettingsFile: the settings file, the one exchange format of the tool's
// settings. An entry is a name line "[<KEY>]" and a value line; readers trim
// lines, skip blank lines and comments ("#", "//"), and take the next other
// line after a name line as its value. The export writes it; the import
// commands read it with their own name and value checks.
#pragma once

#include "chintent.h"

#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QStringList>

#include <functional>

class CSettingsFile
{
public:
    // The two lines of one entry, each ended by a line feed. A line break
    // inside VALUE would make a second value line that fails the whole file
    // on reading: it becomes a blank, with a warning in the log.
    static QString entry(const QString& key, const QString& value);

    // Upper-cased name -> setting id; false when the name is unknown.
    typedef std::function<bool(const QString& name, int& id)> NameCheck;
    // Setting id and value (which the check may rewrite); false refuses it.
    typedef std::function<bool(int id, QString& value)> ValueCheck;

    // Reads LINES into parameter records (parameter_name, parameter_index,
    // parameter_value) in file order. False at the first fault, with FAULT
    // saying which (the records read so far stay in OUT).
    static bool read(const QStringList& lines, const NameCheck& nameCheck, const ValueCheck& valueCheck,
                     QList<QSharedPointer<CHIntent>>& out, QString& fault);
    // The same over the file at PATH (UTF-8; "\n" or "\r\n" line ends).
    static bool readFile(const QString& path, const NameCheck& nameCheck, const ValueCheck& valueCheck,
                         QList<QSharedPointer<CHIntent>>& out, QString& fault);

    // An entry that reading entry by entry left out: the name it stood under
    // (upper-cased; empty for an empty name, or a stray value line before
    // any name) and the fault that would have refused the whole file.
    struct Skipped
    {
        QString name;
        QString fault;
    };
    // Entry by entry: a refused value, an unknown or empty name, the second
    // naming of a key and a stray value line are each left out, listed in
    // SKIPPED (nothing logged), and the reading goes on.
    static void readEach(const QStringList& lines, const NameCheck& nameCheck, const ValueCheck& valueCheck,
                         QList<QSharedPointer<CHIntent>>& out, QList<Skipped>& skipped);
    // The same over the file at PATH; false only when it cannot be read at
    // all (FAULT says why).
    static bool readEachEntry(const QString& path, const NameCheck& nameCheck, const ValueCheck& valueCheck,
                              QList<QSharedPointer<CHIntent>>& out, QList<Skipped>& skipped, QString& fault);

private:
    static bool fileLines(const QString& path, QStringList& lines, QString& fault);
    // SKIPPED null: the whole file or nothing.
    static bool readLines(const QStringList& lines, const NameCheck& nameCheck, const ValueCheck& valueCheck,
                          QList<QSharedPointer<CHIntent>>& out, QString& fault, QList<Skipped>* skipped);
};
