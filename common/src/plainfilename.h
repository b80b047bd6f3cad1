// Names that come from outside (a queue entry, a report, a namespace member,
// a baseline's database) and are joined to a folder of Krt's: only a plain
// file name stays inside that folder.
#pragma once

#include <QChar>
#include <QLatin1String>
#include <QString>

// Not empty, not "." or "..", and no "/", backslash or NUL.
inline bool isPlainFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}
