// CQueueOutcomeRecord: what Krt did with its own queue entries, kept on the
// host until the entry's final PATCH went through. It is written before
// that PATCH, so a write that never gets through (the management processor
// refusing or silent) leaves the real outcome behind for the next walk,
// which writes it instead of settling the entry as an interrupted one.
// One JSON file in the engine directory; each record holds the entry's
// URI, its component's file name, the time and the entry document.
#pragma once

#include <QSharedPointer>
#include <QString>

class CHIntent;

class CQueueOutcomeRecord
{
public:
    // Keeps UPDATE as the outcome of the entry at URI (FILENAME: its
    // component), replacing one kept before; false, logged, when it cannot
    // be written.
    static bool keep(const QString& uri, const QString& fileName, const QSharedPointer<CHIntent>& update);
    // The document kept for the entry at URI with FILENAME; null when none.
    static QSharedPointer<CHIntent> find(const QString& uri, const QString& fileName);
    // Forgets the entry at URI.
    static void drop(const QString& uri);

    static QString path();
};
