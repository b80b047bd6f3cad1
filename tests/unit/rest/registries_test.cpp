// The installed message registries: every message id Krt can write into its
// pages has its message, in English and in Japanese, in the message-registry
// form the status report, the management processor and Redfish clients read.
#include "constants.h"
#include "messageids.h"
#include "restconstants.h"
#include "retcode.h"

#include "qtprint.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <string>

namespace {

QJsonObject registryFile(const QString& relativePath)
{
    // The program resolves the name against its own folder, bin/ beside schemas/.
    const QString path = QDir::cleanPath(QStringLiteral(KRT_SOURCE_DIR "/bin/") + relativePath);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << path.toStdString() << ": " << error.errorString().toStdString();
    return document.object();
}

} // namespace

// The table holds whatever the writers' lookups can give: the id of any
// result code and of any exit code of either configure actuator.
TEST(MessageIds, TheTableHoldsEveryIdTheLookupsGive)
{
    QStringList all = CMessageIds::all();
    EXPECT_EQ(all.removeDuplicates(), 0);
    int withId = 0;
    for (int code = -1; code <= 255; ++code) {
        const QString id = convertRetCodeToMessageID(static_cast<RetCode>(code));
        if (id.isEmpty())
            continue;
        ++withId;
        EXPECT_TRUE(all.contains(id)) << code << " " << id.toStdString();
    }
    EXPECT_GT(withId, 0);
    for (bool bios : {true, false})
        for (int exitCode = -1; exitCode <= 300; ++exitCode) {
            const QString id = CMessageIds::ofConfigureExit(exitCode, bios);
            EXPECT_TRUE(all.contains(id)) << bios << " " << exitCode << " " << id.toStdString();
        }
    for (const QString& id : {CONFIGURE_ID_SUCCESS, CONFIGURE_ID_INVALID_SCRIPT, CONFIGURE_ID_BLOB_READ_FAILED,
                              CONFIGURE_ID_SIGNATURE_FAILED, CONFIGURE_ID_UNABLE_TO_RUN})
        EXPECT_TRUE(all.contains(id)) << id.toStdString();
}

TEST(MessageRegistries, BothHoldAnEntryForEveryIdKrtWrites)
{
    for (const QString& file : {REGISTRY_EN, REGISTRY_JP}) {
        const QJsonObject registry = registryFile(file);
        const QJsonObject messages = registry.value("Messages").toObject();
        EXPECT_FALSE(registry.value("RegistryPrefix").toString().isEmpty()) << file.toStdString();
        for (const QString& id : CMessageIds::all()) {
            const std::string what = file.toStdString() + " " + id.toStdString();
            ASSERT_TRUE(messages.contains(id)) << what;
            const QJsonObject entry = messages.value(id).toObject();
            EXPECT_FALSE(entry.value("Message").toString().isEmpty()) << what;
            EXPECT_FALSE(entry.value("Description").toString().isEmpty()) << what;
            EXPECT_FALSE(entry.value("Resolution").toString().isEmpty()) << what;
            EXPECT_TRUE(entry.value("NumberOfArgs").isDouble()) << what;
            EXPECT_EQ(entry.value("NumberOfArgs").toInt(-1), 0) << what << ": no message takes arguments";
        }
    }
}

// Older readers take "Severity", the current MessageRegistry schema requires
// "MessageSeverity": every message carries both, the same.
TEST(MessageRegistries, EveryMessageCarriesBothSeverities)
{
    const QStringList severities{"OK", "Warning", "Critical"};
    for (const QString& file : {REGISTRY_EN, REGISTRY_JP}) {
        const QJsonObject messages = registryFile(file).value("Messages").toObject();
        EXPECT_FALSE(messages.isEmpty()) << file.toStdString();
        for (const QString& id : messages.keys()) {
            const QJsonObject entry = messages.value(id).toObject();
            const std::string what = file.toStdString() + " " + id.toStdString();
            EXPECT_TRUE(severities.contains(entry.value("MessageSeverity").toString())) << what;
            EXPECT_EQ(entry.value("Severity"), entry.value("MessageSeverity")) << what;
        }
    }
}

TEST(MessageRegistries, TheJapaneseRegistryHasTheEnglishIdsAndItsOwnTexts)
{
    const QJsonObject english = registryFile(REGISTRY_EN).value("Messages").toObject();
    const QJsonObject japanese = registryFile(REGISTRY_JP).value("Messages").toObject();
    EXPECT_EQ(japanese.keys(), english.keys());
    for (const QString& id : english.keys()) {
        const QJsonObject en = english.value(id).toObject();
        const QJsonObject ja = japanese.value(id).toObject();
        EXPECT_EQ(ja.value("MessageSeverity"), en.value("MessageSeverity")) << id.toStdString();
        EXPECT_NE(ja.value("Message"), en.value("Message")) << id.toStdString() << ": not translated";
        EXPECT_NE(ja.value("Resolution"), en.value("Resolution")) << id.toStdString() << ": not translated";
    }
}
