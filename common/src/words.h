// Words of records, settings and command lines compared as Krt compares
// them: without regard to letter case.
#pragma once

#include <QString>
#include <QStringList>

inline bool sameWord(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

inline bool isOneOf(const QString& word, const QStringList& words)
{
    return words.contains(word, Qt::CaseInsensitive);
}
