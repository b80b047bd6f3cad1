// The staging flow's own rules: the baseline URI, the time budget before the
// tool's inventory, the reboot action it keeps, the mount outcome, and the
// mount attempts with their retries on the process clock.
#include "stagetestexecutor.h"

#include "fakeclock.h"
#include "logcapture.h"

#include <gtest/gtest.h>

#include <vector>

using stagetest::Offline;

// Holds the staging flow's decisions to tables of inputs and answers, then runs its mount loop
// without a real mounter or real waiting. The static rules are called with plain values. For the
// loop, mountLoop hands mountWithRetries a callback that plays back scripted results, while a fake
// clock gathers the sleeps and a log capture the messages. The tests then read the whole run from
// one MountRun. In the scripts 0 is a successful mount and any other value a failure.
TEST(StageFlowRules, OnlyHttpUrisEndingInIsoAreBaselines)
{
    struct Row
    {
        const char* uri;
        bool valid;
    };
    // Scheme and ending are compared without regard to case. The scheme must open the text and
    // .iso must close it, so a query after the file name fails.
    const std::vector<Row> rows = {
        {"http://h/bp.iso", true},
        {"https://h/bp.iso", true},
        {"HTTPS://H/X.ISO", true},
        {"Http://u:p@h/a/b.Iso", true},
        {"ftp://h/bp.iso", false},
        {"http://h/bp.iso?a=b", false},
        {"http://h/bp.isox", false},
        {"file:///tmp/bp.iso", false},
        {"h/http://bp.iso", false},
        {"", false},
        {"None", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CStageCommandExecutor::isValidBaselineUri(QString::fromUtf8(row.uri)), row.valid) << row.uri;
}

TEST(StageFlowRules, TheToolRunsOnlyWithMoreThanFiveMinutesOfTheBudgetLeft)
{
    struct Row
    {
        qint64 elapsed;
        qint64 remaining;
        bool runs;
    };
    // The budget is 7200000 ms: 7200000 - 6899999 leaves 300001, just enough, while exactly 300000
    // is refused. Overspending gives a negative rest, not zero: 7200000 - 7300000 = -100000.
    const std::vector<Row> rows = {
        {0, 7200000, true},  {6899999, 300001, true},   {6900000, 300000, false},
        {7200000, 0, false}, {7300000, -100000, false},
    };
    for (const Row& row : rows) {
        const qint64 remaining = CStageCommandExecutor::remainingBudgetMs(row.elapsed);
        EXPECT_EQ(remaining, row.remaining) << row.elapsed;
        EXPECT_EQ(CStageCommandExecutor::toolMayRun(remaining), row.runs) << row.elapsed;
    }
}

TEST(StageFlowRules, OnlyTheExactActionsIfNeededAndNoKeepTheRebootOptions)
{
    for (const char* kept : {"IfNeeded", "No"})
        EXPECT_TRUE(CStageCommandExecutor::keepsRebootAction(QString::fromUtf8(kept))) << kept;
    // Case counts and blanks are not trimmed: "IfNeeded " with its trailing blank is no match.
    for (const char* rewritten : {"ifneeded", "no", "NO", "Always", "Never", "Yes", "", "IfNeeded "})
        EXPECT_FALSE(CStageCommandExecutor::keepsRebootAction(QString::fromUtf8(rewritten))) << rewritten;
}

TEST(StageFlowRules, ABusyLastMountIsVirtualMediaBusyAnyOtherFailureMountingFailed)
{
    EXPECT_EQ(CStageCommandExecutor::mountFailureCode(RC_VIRTUAL_MEDIA_MAX_CONNECTIONS), RC_VIRTUAL_MEDIA_BUSY);
    for (int other : {1, 5, 17, 37, 38})
        EXPECT_EQ(CStageCommandExecutor::mountFailureCode(other), RC_VIRTUAL_MEDIA_MOUNTING_FAILED) << other;
}

// A mount loop over scripted mounter results.
struct MountRun
{
    QList<int> attempts;   // the attempt numbers called
    QList<int> remainings; // the remaining attempts at each call
    QList<int> sleeps;
    int result = -1;
    QString log;
};

MountRun mountLoop(int retryCount, int delaySeconds, const QList<int>& results)
{
    LogCapture log;
    FakeClock clock;
    Offline offline;
    MountRun run;
    run.result = offline.stage.mountWithRetries(retryCount, delaySeconds, [&](int number, int remaining) {
        // Appended before the lookup, so size() - 1 is the index of the current call, 0 for the
        // first. Past the end of the script value() gives 1, a failure.
        run.attempts.append(number);
        run.remainings.append(remaining);
        return results.value(run.attempts.size() - 1, 1);
    });
    run.sleeps = clock.sleeps;
    run.log = log.records();
    return run;
}

// arg() fills the lowest marker left, so delay, retry number and total must be given in that
// order.
const char* const kRetry = "Mount attempt failed sleeping for %1 seconds before retry %2 out of total %3 retries.";

TEST(StageFlowMount, NoRetriesMeanOneAttemptWithoutASleep)
{
    const MountRun run = mountLoop(0, 30, {1});
    EXPECT_EQ(run.attempts, QList<int>({1}));
    EXPECT_EQ(run.remainings, QList<int>({0}));
    EXPECT_TRUE(run.sleeps.isEmpty());
    EXPECT_EQ(run.result, 1);
    EXPECT_FALSE(run.log.contains(QStringLiteral("Mount attempt failed"))) << run.log.toStdString();
}

TEST(StageFlowMount, EachRetryIsAnnouncedWithTheTotalAndSleepsTheDelay)
{
    // Two retries make three attempts with two sleeps of 7 s = 7000 ms between them. The result is
    // the last attempt's own code, not the one mountFailureCode would make of it.
    const MountRun run = mountLoop(2, 7, {RC_VIRTUAL_MEDIA_MAX_CONNECTIONS, 1, RC_VIRTUAL_MEDIA_MAX_CONNECTIONS});
    EXPECT_EQ(run.attempts, QList<int>({1, 2, 3}));
    EXPECT_EQ(run.remainings, QList<int>({2, 1, 0}));
    EXPECT_EQ(run.sleeps, QList<int>({7000, 7000}));
    EXPECT_EQ(run.result, RC_VIRTUAL_MEDIA_MAX_CONNECTIONS);
    EXPECT_TRUE(run.log.contains(QString::fromLatin1(kRetry).arg(7).arg(1).arg(2))) << run.log.toStdString();
    EXPECT_TRUE(run.log.contains(QString::fromLatin1(kRetry).arg(7).arg(2).arg(2))) << run.log.toStdString();
    EXPECT_FALSE(run.log.contains(QString::fromLatin1(kRetry).arg(7).arg(3).arg(2))) << run.log.toStdString();
    EXPECT_EQ(run.log.count(QStringLiteral("Vsk Virtual Media is busy")), 2) << run.log.toStdString();
}

TEST(StageFlowMount, ASuccessfulAttemptEndsTheLoop)
{
    const MountRun run = mountLoop(3, 1, {1, 0, 1, 1});
    EXPECT_EQ(run.attempts, QList<int>({1, 2}));
    EXPECT_EQ(run.sleeps, QList<int>({1000}));
    EXPECT_EQ(run.result, 0);
}

TEST(StageFlowMount, ACountOutsideTheSettingsRangeIsBounded)
{
    // Taken as 0 retries: one attempt, although the script holds three results.
    const MountRun negative = mountLoop(-1, 5, {1, 1, 1});
    EXPECT_EQ(negative.attempts, QList<int>({1}));
    EXPECT_TRUE(negative.sleeps.isEmpty());
    EXPECT_TRUE(negative.log.contains(QStringLiteral("StageRetryCount -1 is out of range")))
        << negative.log.toStdString();

    // 25 is cut to 10 retries, hence 11 attempts, the first with 10 remaining. The empty script
    // makes every one of them fail.
    const MountRun large = mountLoop(25, 0, {});
    EXPECT_EQ(large.attempts.size(), 11);
    EXPECT_EQ(large.remainings.first(), 10);
}
