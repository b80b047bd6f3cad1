/*
 * Stores the outcome of queue entries in a JSON file so that a later run can look them up. Nothing
 * is held in memory between calls: keep() and drop() read the records, take out those of the URI
 * and write the rest back, keep() with its new record at the end. A file that cannot be read
 * counts as having no records. keep() and drop() go by the URI alone, while find() also wants the
 * file name to agree.
 */
#include "cqueueoutcomerecord.h"

#include "chintent.h"
#include "global.h"
#include "intenttext.h"
#include "logmacro.h"
#include "queuedconstants.h"

#include <QFile>

#include <stdio.h>

namespace {

using Records = QList<QSharedPointer<CHIntent>>;

const unsigned int kRecordFileMode = 0600;

Records readRecords()
{
    QByteArray bytes;
    if (!CGlobal::readRegularFile(CQueueOutcomeRecord::path(), bytes))
        return {};
    const QSharedPointer<CHIntent> root = CHIntent::toHIntentFromJson(QString::fromUtf8(bytes));
    bool ok = false;
    // Text that gives no root object leaves ok false, so it is logged and returned as an empty
    // list just like a list that cannot be read.
    const Records records = root ? root->ghl(QUEUE_OUTCOME_RECORDS_TAG, ok) : Records();
    if (!ok)
        KRT_LOG_WARN(QStringLiteral("The outcome record %1 cannot be read").arg(CQueueOutcomeRecord::path()));
    return ok ? records : Records();
}

// A new file renamed over the old one: a run that ends half-way leaves
// the earlier record whole.
bool writeRecords(const Records& records)
{
    const QString target = CQueueOutcomeRecord::path();
    // The last record takes the file with it, which lets drop() return early next time; a file
    // already absent counts as success.
    if (records.isEmpty())
        return !QFile::exists(target) || QFile::remove(target);
    CHIntent root;
    root.amm(QUEUE_OUTCOME_RECORDS_TAG, records, false);
    const QString fresh = target + QStringLiteral(".new");
    return CGlobal::writeFreshFile(fresh, root.toJsonFromHIntent().toUtf8(), kRecordFileMode)
           && ::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(target).constData()) == 0;
}

// The records without the one of URI.
Records othersThan(const Records& records, const QString& uri)
{
    Records others;
    for (const QSharedPointer<CHIntent>& record : records) {
        // Null records are left out as well, so drop() may see a shorter list and rewrite the file
        // even when no record has this URI.
        if (record && textOf(record, QUEUE_OUTCOME_ENTRY_TAG) != uri)
            others.append(record);
    }
    return others;
}

} // namespace

QString CQueueOutcomeRecord::path()
{
    return CGlobal::g_engineTmpDir.filePath(QUEUE_OUTCOME_RECORD_FILE);
}

bool CQueueOutcomeRecord::keep(const QString& uri, const QString& fileName, const QSharedPointer<CHIntent>& update)
{
    QSharedPointer<CHIntent> record(new CHIntent());
    record->amm(QUEUE_OUTCOME_ENTRY_TAG, uri);
    record->amm(QUEUE_OUTCOME_FILENAME_TAG, fileName);
    record->amm(QUEUE_OUTCOME_TIME_TAG, CGlobal::clock().now().toString(Qt::ISODate));
    record->amm(QUEUE_OUTCOME_UPDATE_TAG, QSharedPointer<CHIntent>(new CHIntent(*update)), false);
    const bool kept = writeRecords(othersThan(readRecords(), uri) << record);
    if (!kept)
        KRT_LOG_ERROR(QStringLiteral("Unable to keep the outcome of %1 in %2").arg(uri, path()));
    return kept;
}

QSharedPointer<CHIntent> CQueueOutcomeRecord::find(const QString& uri, const QString& fileName)
{
    for (const QSharedPointer<CHIntent>& record : readRecords()) {
        // Both must match: a URI now used for another component does not get the outcome of the
        // earlier one.
        if (!record || textOf(record, QUEUE_OUTCOME_ENTRY_TAG) != uri
            || textOf(record, QUEUE_OUTCOME_FILENAME_TAG) != fileName)
            continue;
        bool ok = false;
        const QSharedPointer<CHIntent> update = record->gh(QUEUE_OUTCOME_UPDATE_TAG, ok);
        if (ok && update) {
            KRT_LOG_INFO(QStringLiteral("Outcome of %1 kept at %2").arg(uri, textOf(record, QUEUE_OUTCOME_TIME_TAG)));
            return update;
        }
    }
    return {};
}

void CQueueOutcomeRecord::drop(const QString& uri)
{
    if (!QFile::exists(path()))
        return;
    const Records records = readRecords();
    const Records others = othersThan(records, uri);
    if (others.size() != records.size() && !writeRecords(others))
        KRT_LOG_ERROR(QStringLiteral("Unable to drop the outcome of %1 from %2").arg(uri, path()));
}
