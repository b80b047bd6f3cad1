// What the imports take out of a file's records before the set executor
// sees them: from a baseline only the settings an administrator may set,
// and from any file a baseline URI that was written masked.
#include "ccommand.h"
#include "cimportconfigreader.h"
#include "constants.h"
#include "logcapture.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QRegularExpression>

namespace {

// Forms records with the three members the filters may look at: name, id and value. The names come
// from the command's own tables, so the tests need to state only ids and do not drift from the
// real names.
CImportConfigReader::Records recordsOf(const QList<QPair<int, QString>>& settings)
{
    QHash<QString, int> user;
    QHash<QString, int> internal;
    CCommand::initSetCommandParamHash(user, internal);
    QHash<int, QString> names;
    // Turns name-to-id into id-to-name. The internal table goes in second, so its name would win
    // for an id found in both.
    for (auto it = user.cbegin(); it != user.cend(); ++it)
        names.insert(it.value(), it.key());
    for (auto it = internal.cbegin(); it != internal.cend(); ++it)
        names.insert(it.value(), it.key());
    CImportConfigReader::Records records;
    for (const QPair<int, QString>& setting : settings) {
        QSharedPointer<CHIntent> record(new CHIntent());
        // An id that is in neither table gets an empty name.
        record->amm(PARAMETER_NAME_TAG, names.value(setting.first));
        record->amm(PARAMETER_INDEX_TAG, setting.first);
        record->amm(PARAMETER_VALUE_TAG, setting.second);
        records.append(record);
    }
    return records;
}

// Keeps the order of the records, so comparing the lists also shows whether a filter moved
// anything.
QList<int> idsOf(const CImportConfigReader::Records& records)
{
    QList<int> ids;
    for (const QSharedPointer<CHIntent>& record : records) {
        bool ok = false;
        ids.append(record->gi(PARAMETER_INDEX_TAG, ok));
    }
    return ids;
}

} // namespace

TEST(BaselineSettingsFilter, KeepsTheUserSettingsInOrderAndNamesEachDroppedOneWithoutItsValue)
{
    QList<QPair<int, QString>> settings;
    // Runs from 27 down to 1, so a filter that sorted its result would be noticed. Each value
    // carries its id, which lets the log be searched for it later.
    for (int id = CCommand::SETID_DIRECTDEPLOY; id >= CCommand::SETID_POLLINGINTERVALINMINUTES; --id)
        settings.append({id, QStringLiteral("value-of-%1").arg(id)});
    CImportConfigReader::Records records = recordsOf(settings);
    LogCapture log;
    CImportConfigReader::keepUserKeys(records);
    // Of the 27 records 16 stay, which leaves the 11 that the log count below expects.
    EXPECT_EQ(idsOf(records), (QList<int>{24, 23, 21, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
    for (const char* dropped :
         {"VSKUSERNAME", "VSKPASSWORD", "REQUESTSTATUS", "ISSELFUPDATE", "DIRECTDEPLOY", "VERIFY"})
        EXPECT_TRUE(log.hasMessage("INFO", QStringLiteral("Not applying %1 from the baseline's settings file: not a "
                                                          "user setting")
                                               .arg(QString::fromLatin1(dropped))))
            << dropped;
    EXPECT_EQ(log.count(QStringLiteral("Not applying")), 11);
    // One of the dropped settings is a password, so the log may name a setting but must not show
    // what it held.
    for (int id : {14, 15, 16, 17, 18, 19, 20, 22, 25, 26, 27})
        EXPECT_FALSE(log.holds(QStringLiteral("value-of-%1").arg(id))) << id;
}

TEST(MaskedBaselineUri, IsDroppedWhereverItStandsAndAnyOtherUriIsKept)
{
    // The masked URIs stand first and last, so removal has to work at both ends of the list. The
    // reboot message consists of the same mask and must stay: the mask alone is no reason to drop
    // a record.
    CImportConfigReader::Records records =
        recordsOf({{CCommand::SETID_BASELINEURI, QStringLiteral("https://<********>depot/b.iso")},
                   {CCommand::SETID_SAVELOGS, QStringLiteral("true")},
                   {CCommand::SETID_BASELINEURI, QStringLiteral("https://depot/c.iso")},
                   {CCommand::SETID_REBOOTMESSAGE, QStringLiteral("<********>")},
                   {CCommand::SETID_BASELINEURI, QStringLiteral("http://<********>depot/d.iso")}});
    LogCapture log;
    CImportConfigReader::dropMaskedBaselineUri(records);
    EXPECT_EQ(idsOf(records),
              (QList<int>{CCommand::SETID_SAVELOGS, CCommand::SETID_BASELINEURI, CCommand::SETID_REBOOTMESSAGE}));
    // One line for each dropped record.
    EXPECT_EQ(log.count(QStringLiteral("the stored baseline URI is kept")), 2);
}
