// The stand-in programs themselves: state-driven answers, failure on demand,
// refusal outside a prepared stand-in host.
#include "host_fixture.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

struct Outcome
{
    int code = -1;
    QByteArray out;
};

class StandInTest : public ScratchTest
{
protected:
    void SetUp() override
    {
        QDir().mkpath(path(QStringLiteral("state/calls")));
        QDir().mkpath(path(QStringLiteral("state/fail")));
    }

    Outcome run(const QString& program, const QStringList& args, const QString& state)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KRT_DEVHOST_STATE"), state);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(KRT_SOURCE_DIR "/devhost/bin/") + program, args);
        // Exit code and output are complete only once the process has ended. A run longer than 20
        // seconds is reported, but the test goes on.
        EXPECT_TRUE(process.waitForFinished(20000));
        return {process.exitCode(), process.readAllStandardOutput().trimmed()};
    }
    Outcome run(const QString& program, const QStringList& args)
    {
        return run(program, args, path(QStringLiteral("state")));
    }
};

TEST_F(StandInTest, EsxcliAnswersFromItsState)
{
    put(QStringLiteral("state/vibs"), "vsk\n");
    EXPECT_EQ(run(QStringLiteral("esxcli"), {"software", "vib", "get", "-n", "vsk"}).code, 0);
    // "vs" is only the beginning of the stored "vsk", so a prefix must not count as a match.
    EXPECT_EQ(run(QStringLiteral("esxcli"), {"software", "vib", "get", "-n", "vs"}).code, 1);
    EXPECT_EQ(run(QStringLiteral("esxcli"), {"system", "hostname", "get"}).code, 1);

    // A boot time of 0 puts the start at the epoch, so the uptime in microseconds equals the
    // current time, above 1.7e15.
    put(QStringLiteral("state/boottime"), "0");
    const Outcome uptime = run(QStringLiteral("esxcli"), {"system", "stats", "uptime", "get"});
    EXPECT_EQ(uptime.code, 0);
    EXPECT_GT(uptime.out.toLongLong(), 1700000000LL * 1000000);
    QFile::remove(path(QStringLiteral("state/boottime")));
    EXPECT_GT(run(QStringLiteral("esxcli"), {"system", "stats", "uptime", "get"}).out.toLongLong(), 0);

    // The number in the fail file becomes the exit code, even for the query that gave 0 above.
    put(QStringLiteral("state/fail/esxcli"), "7\n");
    EXPECT_EQ(run(QStringLiteral("esxcli"), {"software", "vib", "get", "-n", "vsk"}).code, 7);
}

TEST_F(StandInTest, VmwarePrintsItsBanner)
{
    const Outcome fixed = run(QStringLiteral("vmware"), {"-v"});
    EXPECT_EQ(fixed.code, 0);
    EXPECT_TRUE(fixed.out.startsWith("VMware ESXi ")) << fixed.out.constData();
    put(QStringLiteral("state/vmware-version"), "VMware ESXi 6.7.0 build-1\n");
    EXPECT_EQ(run(QStringLiteral("vmware"), {"-v"}).out, "VMware ESXi 6.7.0 build-1");
    EXPECT_EQ(run(QStringLiteral("vmware"), {"-l"}).code, 1);
    // Calls are appended one per line in order, including the refused -l.
    EXPECT_EQ(content(QStringLiteral("state/calls/vmware")), "-v\n-v\n-l\n");
}

TEST_F(StandInTest, ChattrRecordsItsArgumentsAndFailsOnDemand)
{
    EXPECT_EQ(run(QStringLiteral("chattr"), {"-R", "-i", "/opt/zk/zkkrt/stagingdirectory"}).code, 0);
    // An empty fail file gives exit code 1.
    put(QStringLiteral("state/fail/chattr"), "");
    EXPECT_EQ(run(QStringLiteral("chattr"), {"-i", "x"}).code, 1);
    EXPECT_EQ(content(QStringLiteral("state/calls/chattr")), "-R\t-i\t/opt/zk/zkkrt/stagingdirectory\n-i\tx\n");
}

TEST_F(StandInTest, EveryStandInRefusesAnUnpreparedHost)
{
    for (const char* program : {"esxcli", "vmware", "mount", "umount", "lspci", "dmidecode", "chattr"})
        EXPECT_EQ(run(QLatin1String(program), {"-v"}, path(QStringLiteral("absent"))).code, 2) << program;
}

} // namespace
