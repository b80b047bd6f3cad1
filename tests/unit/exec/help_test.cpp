// The help command reads ../doc/OnDemandHelp.txt beside its program's
// folder: this binary runs from a bin/ folder of its own, so the test owns
// that doc/ folder.
#include "chelpcommandexecutor.h"
#include "commandsyntax.h"
#include "constants.h"
#include "logcapture.h"
#include "unusedrisinterface.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

struct HelpRun
{
    int result;
    std::string console;
};

// Runs the command once with an executor of its own. Capture starts after construction, so the
// console text is what execute() printed.
HelpRun runHelp(bool service, bool silence)
{
    CHelpCommandExecutor help(service, silence, unusedRisInterface());
    testing::internal::CaptureStdout();
    const int result = help.execute();
    return {result, testing::internal::GetCapturedStdout()};
}

// Replaces the whole file. The file is closed when the function returns, so the next run reads the
// complete text. A failed open ends only this helper, not the calling test.
void writeHelp(const QString& path, const QByteArray& text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

TEST(HelpCommand, ShowsTheBannerThenTheTextUnchangedAndLogsOnlyTheBanner)
{
    // QCoreApplication keeps references to argc and argv, so they must outlive it. The application
    // has to exist before applicationDirPath() is asked.
    static int argc = 1;
    static char name[] = "exec_help_test";
    static char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QDir doc(QCoreApplication::applicationDirPath() + "/../doc");
    // Also true when there is no such folder, so a first run passes here as well as one after an
    // aborted test.
    ASSERT_TRUE(doc.removeRecursively());
    const std::string banner = KRT_PRODUCT_BANNER.toStdString() + "\n";
    const QString failure = QStringLiteral("Failed to read the ../doc/OnDemandHelp.txt content");

    {
        LogCapture log;
        // A missing file gives result 1, but the banner comes first all the same and the failure
        // is an information record, not an error.
        const HelpRun missing = runHelp(false, false);
        EXPECT_EQ(missing.result, 1);
        EXPECT_EQ(missing.console, banner + failure.toStdString() + "\n");
        EXPECT_TRUE(log.messagesAre("INFO", {KRT_PRODUCT_BANNER, failure})) << log.records().toStdString();
    }

    ASSERT_TRUE(doc.mkpath("."));
    const QString file = doc.filePath("OnDemandHelp.txt");
    // An empty file is no failure: result 0, and not even an empty line after the banner.
    writeHelp(file, "");
    {
        LogCapture log;
        const HelpRun empty = runHelp(false, false);
        EXPECT_EQ(empty.result, 0);
        EXPECT_EQ(empty.console, banner);
        EXPECT_TRUE(log.messagesAre("INFO", {KRT_PRODUCT_BANNER}));
    }

    // A blank line, indents and a tab would be lost if the text were simplified. It has no line
    // end of its own, so the one expected after it is added by the command.
    const QByteArray text = "Usage: krt -<command>\n\n  -help\n        Show this help.\n\tlast line";
    writeHelp(file, text);
    {
        LogCapture log;
        const HelpRun shown = runHelp(false, false);
        EXPECT_EQ(shown.result, 0);
        EXPECT_EQ(shown.console, banner + text.toStdString() + "\n");
        EXPECT_TRUE(log.messagesAre("INFO", {KRT_PRODUCT_BANNER}));
        EXPECT_FALSE(log.holds("Show this help"));
    }
    {
        LogCapture log;
        // The service flag silences the console only: the banner is still logged and the result is
        // still 0.
        const HelpRun quiet = runHelp(true, false);
        EXPECT_EQ(quiet.result, 0);
        EXPECT_EQ(quiet.console, "");
        EXPECT_TRUE(log.messagesAre("INFO", {KRT_PRODUCT_BANNER}));
    }
    EXPECT_TRUE(doc.removeRecursively());
}

// The installed text names every command word of the command table.
TEST(HelpText, NamesEveryCommandWord)
{
    QFile file(QStringLiteral(KRT_SOURCE_DIR "/doc/OnDemandHelp.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QStringList words;
    for (const CommandSyntax* row : commandSyntax())
        words += row->words;
    // Without this an empty command table would let the loop below pass without checking a word.
    ASSERT_FALSE(words.isEmpty());
    for (const QString& word : words) {
        // The word must stand alone after its dash: "-deployreboot" does not count as naming
        // "deploy", since an "r" follows instead of a blank, comma, bracket or line end. Escaping
        // is needed for "?", which is otherwise an operator, and the multiline option lets ^ and $
        // match at each line.
        const QRegularExpression named(
            QStringLiteral("(^|[\\s,])-%1([\\s,\\[]|$)").arg(QRegularExpression::escape(word)),
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
        EXPECT_TRUE(named.match(text).hasMatch()) << word.toStdString();
    }
}

} // namespace
