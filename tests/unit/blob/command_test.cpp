// The command base: refused arguments, the reset-and-retry rule and the
// failure report.
#include <cerrno>

#include "command_fixture.h"
#include "dlexapi.clock.h"
#include "tulk.cmd.getoem.tobrininfo.h"
#include "tulk.cmd.getstatus.h"

namespace {

// Exercises what the command classes share, using GetTobrinInfo as a plain example and one status
// query at the end. ExecuteCommand reports on two levels: TransactionStatus says whether the
// exchange worked, and CommandStatus holds the status from the reply, so success needs both to be
// 0. Tests queue replies through Serve, run a command, then compare both values with the packets
// and closed devices recorded by the fake world. Time-outs run on the virtual clock, which the
// tests read and advance.
constexpr uint16_t kInfo = 0x124;
constexpr size_t kInfoReplySize = 24;

TEST_F(CommandTest, RefusedArgumentsAndAMissingChannelSendNothing)
{
    TULK::CMD::GetTobrinInfo command;
    EXPECT_EQ(EILSEQ, command.TransactionStatus) << "84 until the command has run";
    EXPECT_FALSE(command.ExecuteCommand(nullptr, 0));
    EXPECT_EQ(EINVAL, command.TransactionStatus);
    EXPECT_FALSE(command.ExecuteCommand(channel, -1));
    EXPECT_EQ(EINVAL, command.TransactionStatus);
    EXPECT_FALSE(command.ExecuteCommand(0)) << "no channel bound";
    EXPECT_EQ(EINVAL, command.TransactionStatus);

    // A closed channel is a valid argument, so the status is EILSEQ, not the EINVAL of the
    // refusals above. The check on writes covers packets of every command, pings included.
    DLEX::Channel closed(0);
    closed.Close();
    EXPECT_FALSE(command.ExecuteCommand(&closed, 0));
    EXPECT_EQ(EILSEQ, command.TransactionStatus);
    EXPECT_TRUE(fakeci::world().writes.empty());
}

// One row of the retry table: the first answer, the setting of ResetAndRetry, and what must be
// left behind in the command, the channel and the fake devices.
struct RetryCase
{
    const char* name;
    bool resetAndRetry;
    // What the first request gets; later ones get a good reply.
    std::function<std::vector<Bytes>(const Bytes&)> first;
    size_t requests;       // of the command, on the wire
    int transactionStatus; // -1: any failure
    uint32_t commandStatus;
    bool reset; // the channel was reset (device closed)
};

// A reply that arrives, even an error reply or a refusing status, is final and leads to one
// request. Only silence triggers a reset and a second request, and only with ResetAndRetry on.
TEST_F(CommandTest, OnlyFailedExchangesOtherThanRefusalsAreRetriedAfterAReset)
{
    auto good = [](const Bytes& rq) { return std::vector<Bytes>{ReplyTo(rq, kInfoReplySize)}; };
    RetryCase cases[] = {
        {"error reply", true, [](const Bytes& rq) { return std::vector<Bytes>{ErrorReplyTo(rq, 0x1234)}; }, 1, ENOEXEC,
         0, false},
        {"access denied", true,
         [](const Bytes& rq) { return std::vector<Bytes>{ErrorReplyTo(rq, DLEX_ERROR_ACCESS_DENIED)}; }, 1, EACCES, 0,
         false},
        {"refused by status", true, [](const Bytes& rq) { return std::vector<Bytes>{ReplyTo(rq, 24, 5)}; }, 1, 0, 5,
         false},
        {"time-out, retry on", true, [](const Bytes&) { return std::vector<Bytes>{}; }, 2, 0, 0, true},
        {"time-out, retry off", false, [](const Bytes&) { return std::vector<Bytes>{}; }, 1, -1, 0, false},
    };
    for (const RetryCase& c : cases) {
        SCOPED_TRACE(c.name);
        fakeci::world().responders.clear();
        fakeci::world().writes.clear();
        // Devices closed in an earlier case would look like a reset in this one.
        fakeci::world().closedDevices.clear();
        // Counts requests other than pings, since Serve echoes pings before this responder is
        // reached. A ping sent during the reset therefore can't use up or shift the scripted
        // answers.
        int seen = 0;
        Serve([&](const Bytes& rq) { return seen++ == 0 ? c.first(rq) : good(rq); });
        TULK::CMD::GetTobrinInfo command;
        command.ResetAndRetry = c.resetAndRetry;
        bool ok = command.ExecuteCommand(channel, 0);
        std::vector<Bytes> sent = Sent(kInfo);
        ASSERT_EQ(c.requests, sent.size());
        if (c.transactionStatus >= 0)
            EXPECT_EQ(c.transactionStatus, command.TransactionStatus);
        else
            EXPECT_NE(0, command.TransactionStatus);
        EXPECT_EQ(c.commandStatus, command.CommandStatus);
        // The channel object carries the same transaction status as the last command run on it.
        EXPECT_EQ(command.TransactionStatus, channel->Status);
        // A refusal by status has a TransactionStatus of 0 and still has to return false.
        EXPECT_EQ(ok, command.TransactionStatus == 0 && command.CommandStatus == 0);
        EXPECT_EQ(c.reset, !fakeci::world().closedDevices.empty());
        if (sent.size() == 2) {
            EXPECT_NE(SequenceOf(sent[0]), SequenceOf(sent[1])) << "the resend has a sequence number of its own";
        }
    }
}

// A management processor silent through a command's whole budget (the
// exchange, the reset-and-verify and the resend) costs the run that budget
// once: later commands fail at once for 90 s, then it is asked again.
TEST_F(CommandTest, APeerSilentThroughACommandsWholeBudgetIsNotAskedAgainForAWhile)
{
    const auto silent = [](const Bytes&) { return std::vector<Bytes>{}; };
    struct Row
    {
        const char* name;
        bool pingsAnswered;
    } rows[] = {{"nothing answers", false}, {"pings answered, the command not", true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fakeci::world().responders.clear();
        if (row.pingsAnswered)
            Serve(silent);
        else
            for (int i = 0; i < 64; ++i)
                fakeci::world().responders.push_back(silent);
        TULK::CMD::GetTobrinInfo first;
        int64_t start = vclock::NowMs();
        EXPECT_FALSE(first.ExecuteCommand(channel, 0));
        // Measured in virtual milliseconds, so the bound of 100 s covers the exchange, the reset
        // and the resend together without the test waiting for it.
        EXPECT_LT(vclock::NowMs() - start, 100000) << "one budget";
        size_t written = fakeci::world().writes.size();

        TULK::CMD::GetTobrinInfo second;
        start = vclock::NowMs();
        EXPECT_FALSE(second.ExecuteCommand(channel, 0));
        EXPECT_EQ(ETIMEDOUT, second.TransactionStatus);
        // The second command must neither wait nor write: the clock stands still and the number of
        // packets is unchanged, while the caller still sees ETIMEDOUT.
        EXPECT_EQ(start, vclock::NowMs());
        EXPECT_EQ(written, fakeci::world().writes.size()) << "nothing sent";

        // Moves the virtual clock past the pause. The good replies queued next show that the peer
        // is asked again, and this success also lets the next row start without a pause in force.
        dlexclock::SleepMilliseconds(90000);
        fakeci::world().responders.clear();
        Serve([](const Bytes& rq) { return std::vector<Bytes>{ReplyTo(rq, kInfoReplySize)}; });
        TULK::CMD::GetTobrinInfo later;
        EXPECT_TRUE(later.ExecuteCommand(channel, 0));
    }
}

// The second exchange ends in an error reply, which brings no new command status, so the 7 from
// the first run stays. A caller must look at TransactionStatus first, since CommandStatus alone
// may belong to an earlier run.
TEST_F(CommandTest, ACommandStatusSurvivesAFailedExchange)
{
    int seen = 0;
    Serve([&](const Bytes& rq) {
        return seen++ == 0 ? std::vector<Bytes>{ReplyTo(rq, kInfoReplySize, 7)}
                           : std::vector<Bytes>{ErrorReplyTo(rq, 1)};
    });
    TULK::CMD::GetTobrinInfo command;
    EXPECT_FALSE(command.ExecuteCommand(channel, 0));
    EXPECT_EQ(7u, command.CommandStatus);
    EXPECT_FALSE(command.ExecuteCommand(channel, 0));
    EXPECT_EQ(ENOEXEC, command.TransactionStatus);
    EXPECT_EQ(7u, command.CommandStatus);
}

TEST_F(CommandTest, FailureReportNamesTheFailedStep)
{
    StartLog();
    TULK::CMD::GetTobrinInfo command;
    // A new command starts at 84 (EILSEQ), so the field is set to 0 by hand to reach the case
    // where neither status shows a failure. That case is reported as a transaction failure with 0.
    command.TransactionStatus = 0;
    Vsk::ReportFailure("Both", command);
    command.CommandStatus = 5;
    Vsk::ReportFailure("Refused", command);
    // CommandStatus is still 5 here, yet the report names the transaction: a failed exchange takes
    // precedence over a command status.
    command.TransactionStatus = EILSEQ;
    Vsk::ReportFailure("Exchange", command);
    std::string log = Log();
    EXPECT_NE(std::string::npos, log.find("Both: Transaction failed (0)\n"));
    EXPECT_NE(std::string::npos, log.find("Refused: Command failed (5)\n"));
    EXPECT_NE(std::string::npos, log.find("Exchange: Transaction failed (84)\n"));
}

TEST_F(CommandTest, NullChannelFunctionsUseAChannelOfTheirOwnForOneCall)
{
    // A reply of 100 bytes that is zero in its body. The state byte is 0 as well, so the 3
    // expected below comes from the generation, not from the reply.
    Serve([](const Bytes& rq) { return std::vector<Bytes>{ReplyTo(rq, 100)}; });
    int opened = fakeci::OpenDeviceCount();
    EXPECT_EQ(3, Vsk::GetSecurityState(nullptr)) << "generation code 0 is generation 1: production";
    EXPECT_EQ(opened, fakeci::OpenDeviceCount()) << "its device is closed again";
    EXPECT_EQ(1u, Sent(2).size());
}

} // namespace
