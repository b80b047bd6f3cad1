// CImportConfigReader: what both import commands do with a settings file
// before the set executor sees it. It holds the two key tables, checks names
// and values, reads the file through CSettingsFile's reader, and thins the
// records out where a source must not set a key.
#pragma once

#include "chintent.h"
#include "csettingsfile.h"

#include <QHash>
#include <QList>
#include <QSharedPointer>
#include <QString>

class CCommandExecutor;
class CRISInterface;

class CImportConfigReader
{
public:
    typedef QList<QSharedPointer<CHIntent>> Records;

    explicit CImportConfigReader(CRISInterface& risInterface);

    // NAME already upper-cased: a user key, failing that an internal one.
    // ID is untouched when the name is unknown.
    bool isNameValid(const QString& name, int& id) const;
    // The value rules of the setting; VALUE comes back as they leave it.
    // SILENT keeps the rules' own refusal text off the console.
    bool isValueValid(int id, QString& value, bool silent);
    // The whole file or nothing: false at the first fault (logged).
    bool read(const QString& path, Records& out, bool silent);
    // What the console says of a file the last read refused: its path and
    // the rule that refused it.
    QString readFailure(const QString& path) const;
    // A restore after the pages were replaced, entry by entry: every entry of
    // BACKUP its rules take, and for every other setting the entry of LIVE,
    // the export of the replaced pages (none when empty). Each entry left
    // out is one warning naming it, the whole outcome one record; a masked
    // baseline URI is dropped. False when neither file can be read.
    bool readWithFallback(const QString& backup, const QString& live, Records& out, bool silent);

    // A baseline URI written masked cannot be used: the stored one is kept.
    static void dropMaskedBaselineUri(Records& records);
    // Only the keys a user may set; the others are dropped, named but never
    // with their values.
    static void keepUserKeys(Records& records);

    // Hands RECORDS to SET, runs it and tells its outcome through REPORTER's
    // user messages: the set executor's result.
    static int apply(CCommandExecutor& reporter, CCommandExecutor& set, const Records& records);
    // Both imports refuse with the same words.
    static QString refusal(const QString& state);

    const QHash<QString, int>& userKeys() const { return m_userKeys; }
    const QHash<QString, int>& internalKeys() const { return m_internalKeys; }

private:
    // FAULT: why the file cannot be read at all.
    bool readEachEntry(const QString& path, Records& out, QList<CSettingsFile::Skipped>& skipped, bool silent,
                       QString& fault);

    CRISInterface& m_risInterface;
    QHash<QString, int> m_userKeys;
    QHash<QString, int> m_internalKeys;
    QString m_fault;
};
