// The four package-signing keys compiled into Krt (resource set "rizered"),
// in the fixed order they are checked in.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

class CKnownKeys
{
public:
    struct Key
    {
        QString id;      // eight hex digits, upper case
        QString created; // creation time, eight lower-case hex digits
    };

    static const QVector<Key>& keys();
    // "<ID>.pub": the key's file at the root of the resources.
    static QString resourceName(const Key& key);
    // The package under which rpm lists the key once imported.
    static QString packageName(const Key& key);
    // Matches that package with any creation time.
    static QString installedPattern(const Key& key);
    // The ids in lower case, in key order.
    static QStringList lowerCaseIds();
};
