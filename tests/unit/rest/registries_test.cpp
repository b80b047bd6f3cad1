// The installed message registries: every result code that has a message id
// has its message, in English and in Japanese, in the message-registry form
// the status report and the management processor read.
#include "constants.h"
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

TEST(MessageRegistries, BothHoldAnEntryForEveryResultCodeWithAMessageId)
{
    const QStringList severities{"OK", "Warning", "Critical"};
    for (const QString& file : {REGISTRY_EN, REGISTRY_JP}) {
        const QJsonObject registry = registryFile(file);
        const QJsonObject messages = registry.value("Messages").toObject();
        EXPECT_FALSE(registry.value("RegistryPrefix").toString().isEmpty()) << file.toStdString();
        int withId = 0;
        for (int code = 0; code <= 255; ++code) {
            const QString id = convertRetCodeToMessageID(static_cast<RetCode>(code));
            if (id.isEmpty())
                continue;
            ++withId;
            const std::string what = file.toStdString() + " " + std::to_string(code) + " " + id.toStdString();
            ASSERT_TRUE(messages.contains(id)) << what;
            const QJsonObject entry = messages.value(id).toObject();
            EXPECT_FALSE(entry.value("Message").toString().isEmpty()) << what;
            EXPECT_FALSE(entry.value("Resolution").toString().isEmpty()) << what;
            EXPECT_TRUE(severities.contains(entry.value("Severity").toString())) << what;
            EXPECT_TRUE(entry.value("NumberOfArgs").isDouble()) << what;
            EXPECT_EQ(entry.value("NumberOfArgs").toInt(-1), 0) << what << ": no message takes arguments";
        }
        EXPECT_GT(withId, 0);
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
        EXPECT_EQ(ja.value("Severity"), en.value("Severity")) << id.toStdString();
        EXPECT_NE(ja.value("Message"), en.value("Message")) << id.toStdString() << ": not translated";
    }
}
