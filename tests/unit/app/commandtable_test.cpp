// The rows of the command table are whole, and once installed the command
// layer (the parser, CCommand's rules) sees the same rows: a command line
// reaches a row only through its words and its rule.
#include "commandtable.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {

// No command line reaches these: the service and the recovery paths run them.
const QSet<int> kServiceOnly{CCommand::CMD_RECOVER, CCommand::CMD_SCHEDULE, CCommand::CMD_VSKQUEUEDUPDATE};

TEST(CommandTable, EveryRowHasABuilderALockAndAWordWithARuleOrIsTheServicesOwn)
{
    installCommandTable();
    QSet<int> ids;
    QSet<QString> words;
    for (const CommandRow& row : commandTable()) {
        const std::string what = "id " + std::to_string(row.id);
        EXPECT_FALSE(ids.contains(row.id)) << what << " has two rows";
        ids.insert(row.id);
        EXPECT_TRUE(row.build != nullptr) << what << " has no builder";
        EXPECT_TRUE(row.lock != nullptr) << what << " has no walk-lock rule";
        EXPECT_EQ(commandRow(row.id), &row) << what;
        EXPECT_EQ(commandSyntaxOf(row.id), &row) << what << " is not installed";
        if (row.words.isEmpty()) {
            EXPECT_TRUE(kServiceOnly.contains(row.id)) << what << " has no word";
            continue;
        }
        EXPECT_FALSE(kServiceOnly.contains(row.id)) << what << " is the service's own";
        EXPECT_TRUE(row.rule != nullptr) << what << " has no parameter rule";
        for (const QString& word : row.words) {
            // The parser looks up the typed word upper-cased.
            EXPECT_EQ(word, word.toUpper()) << what;
            EXPECT_FALSE(word.isEmpty()) << what;
            EXPECT_FALSE(words.contains(word)) << what << ": " << word.toStdString() << " names two commands";
            words.insert(word);
        }
    }
    EXPECT_EQ(commandSyntax().size(), commandTable().size());
    EXPECT_EQ(commandRow(0), nullptr);
    EXPECT_EQ(commandRow(24), nullptr);
    EXPECT_EQ(commandSyntaxOf(24), nullptr);
}

} // namespace
