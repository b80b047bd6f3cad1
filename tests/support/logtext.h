// The records of a log file that CLogger writes in its header-line form.
// The logger cuts a message into pieces of 100 characters, one a line, and
// trims each piece, so a blank where a cut falls is lost. Text is therefore
// compared within one record and allowing a cut between any two characters,
// never with a plain search of the file.
#ifndef LOGTEXT_H
#define LOGTEXT_H

#include <QString>
#include <QStringList>

// The records of a log file's text as written (the banner left out): the
// header line "[TYPE] :: time :: ..." with the message's first piece, then one
// line a piece, each line ending with a line break (so a TEXT ending in one
// matches only where the message ends).
QStringList logRecords(const QString& logText);

// Whether the record holds TEXT, wherever the logger's cuts fell.
bool recordHolds(const QString& record, const QString& text);

// How many records of the log file's text hold TEXT; with a TYPE ("INFO",
// "ERROR"), only records of that type count.
int recordsHolding(const QString& logText, const QString& text, const QString& type = QString());

#endif
