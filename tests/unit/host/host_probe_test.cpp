// Host probes: the readers over kernel tables and program output, and the
// probes themselves against the stand-in programs of devhost/bin.
#include "global.h"
#include "host_fixture.h"

#include <QDateTime>
#include <QDir>

namespace {

struct TableCase
{
    QStringList lines;
    QStringList devices;
};

TEST(HostReaders, CdromTableGivesTheLastDriveNameLine)
{
    const QStringList before = {QStringLiteral("untouched")};
    // Every row starts from the list in before. A drive name line without names gives a list of
    // one empty string, while a table without such a line leaves the list as it was.
    const TableCase cases[] = {
        {{QStringLiteral("CD-ROM information, Id: cdrom.c 3.20 2003/12/17"), QStringLiteral("drive name: sr1 sr0"),
          QStringLiteral("drive speed: 24 24")},
         {QStringLiteral("sr1"), QStringLiteral("sr0")}},
        {{QStringLiteral("Drive Name: sr0")}, {QStringLiteral("sr0")}},
        {{QStringLiteral("drive name: sr0"), QStringLiteral("drive name: sr2 sr3")},
         {QStringLiteral("sr2"), QStringLiteral("sr3")}},
        {{QStringLiteral("drive name:")}, {QString()}},
        {{QStringLiteral("drive speed: 24")}, before},
    };
    for (const TableCase& c : cases) {
        // Refilled for each row, so that the last one can tell a list left alone from one that was
        // emptied.
        QStringList devices = before;
        CGlobal::cdromDrivesOfTable(c.lines, devices);
        EXPECT_EQ(devices, c.devices) << c.lines.join('|').toStdString();
    }
}

TEST(HostReaders, VirtualDvdIsKnownByExactVendorAndModel)
{
    const QStringList model = {QStringLiteral("Virtual DVD-ROM")};
    for (const char* vendor : {"ZK", "Vsk", "BMC"})
        EXPECT_TRUE(CGlobal::isVMediaVendorAndModel({QLatin1String(vendor)}, model)) << vendor;
    // Both words are compared whole and with their case: vsk is not Vsk, and a model with a
    // trailing 2 is another model. An empty vendor list never matches.
    EXPECT_FALSE(CGlobal::isVMediaVendorAndModel({QStringLiteral("vsk")}, model));
    EXPECT_FALSE(CGlobal::isVMediaVendorAndModel({QStringLiteral("Vsk")}, {QStringLiteral("Virtual DVD-ROM 2")}));
    EXPECT_FALSE(CGlobal::isVMediaVendorAndModel({QStringLiteral("HL-DT-ST")}, model));
    EXPECT_FALSE(CGlobal::isVMediaVendorAndModel({}, model));
}

TEST(HostReaders, BootTimeNeedsAWholeSecondOfUptime)
{
    const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00"), Qt::ISODate);
    QDateTime boot;
    // Uptime counts microseconds and only whole seconds are taken off. 999999 is less than one
    // second, so the call fails and sets boot to now; 1000000 goes back 1 second, and 7200999999
    // goes back 7200, its remainder dropped.
    EXPECT_FALSE(CGlobal::bootTimeOfUptime(QStringLiteral("999999"), now, boot));
    EXPECT_EQ(boot, now);
    EXPECT_TRUE(CGlobal::bootTimeOfUptime(QStringLiteral(" 1000000\n"), now, boot));
    EXPECT_EQ(boot, now.addSecs(-1));
    EXPECT_TRUE(CGlobal::bootTimeOfUptime(QStringLiteral("7200999999"), now, boot));
    EXPECT_EQ(boot, now.addSecs(-7200));
    // Text that is no number ends like too short an uptime: false, with boot set to now.
    EXPECT_FALSE(CGlobal::bootTimeOfUptime(QStringLiteral("garbage"), now, boot));
    EXPECT_EQ(boot, now);
}

TEST(HostReaders, VersionIsTheThirdWordOfTheBanner)
{
    QString version = QStringLiteral("kept");
    EXPECT_TRUE(CGlobal::osVersionOfBanner("VMware ESXi 6.7.0 build-8169922", version));
    EXPECT_EQ(version, QStringLiteral("6.7.0"));
    // The length of 22 keeps the bytes behind the NUL in the array: 17 for the banner, 1 for the
    // NUL and 4 for junk. The version has to end at the NUL.
    EXPECT_TRUE(CGlobal::osVersionOfBanner(QByteArray("VMware ESXi 7.0.3\0junk", 22), version));
    EXPECT_EQ(version, QStringLiteral("7.0.3"));
    version = QStringLiteral("kept");
    // With fewer than three words there is no version, and the caller's value must stay.
    EXPECT_FALSE(CGlobal::osVersionOfBanner("VMware ESXi", version));
    EXPECT_FALSE(CGlobal::osVersionOfBanner("", version));
    EXPECT_EQ(version, QStringLiteral("kept"));
}

// The probes run the stand-ins found first on PATH, with their state in a
// scratch folder.
class StandInHostTest : public ScratchTest
{
protected:
    void SetUp() override
    {
        savedPath_ = qgetenv("PATH");
        savedState_ = qgetenv("KRT_DEVHOST_STATE");
        savedWork_ = CGlobal::g_engineTmpDir;
        qputenv("PATH", QByteArray(KRT_SOURCE_DIR) + "/devhost/bin:" + savedPath_);
        qputenv("KRT_DEVHOST_STATE", QFile::encodeName(path(QStringLiteral("state"))));
        QDir().mkpath(path(QStringLiteral("state/calls")));
        QDir().mkpath(path(QStringLiteral("state/fail")));
        QDir().mkpath(path(QStringLiteral("work")));
        CGlobal::g_engineTmpDir = QDir(path(QStringLiteral("work")));
    }
    void TearDown() override
    {
        qputenv("PATH", savedPath_);
        // qgetenv gives a null array for a variable that was not set and an empty one for a
        // variable set to nothing, so the environment returns to exactly what it was.
        if (savedState_.isNull())
            qunsetenv("KRT_DEVHOST_STATE");
        else
            qputenv("KRT_DEVHOST_STATE", savedState_);
        // The work folder is static and outlives the test, so it must not go on pointing into the
        // deleted scratch folder.
        CGlobal::g_engineTmpDir = savedWork_;
    }

private:
    QByteArray savedPath_;
    QByteArray savedState_;
    QDir savedWork_;
};

TEST_F(StandInHostTest, DriverIsAvailableOnlyWhenThePackageIsInstalled)
{
    put(QStringLiteral("state/vibs"), "other\n");
    EXPECT_FALSE(CGlobal::isDLEXDriverAvailable());
    put(QStringLiteral("state/vibs"), "other\nvsk\n");
    EXPECT_TRUE(CGlobal::isDLEXDriverAvailable());
    // The package is still listed at this point, so the false answer comes from the failing
    // program alone.
    put(QStringLiteral("state/fail/esxcli"), "1");
    EXPECT_FALSE(CGlobal::isDLEXDriverAvailable());
    // The record holds one line per call. Three equal lines for three questions show that each one
    // asked the program again, the failed one included.
    EXPECT_EQ(content(QStringLiteral("state/calls/esxcli")), QByteArray("software\tvib\tget\t-n\tvsk\n").repeated(3));
}

TEST_F(StandInHostTest, BootTimeComesFromTheUptimeFile)
{
    // One hour ago in microseconds: milliseconds since the epoch, less 3600000, times 1000.
    const qint64 bootUs = (QDateTime::currentMSecsSinceEpoch() - 3600 * 1000) * 1000;
    put(QStringLiteral("state/boottime"), QByteArray::number(bootUs));
    QDateTime boot;
    ASSERT_TRUE(CGlobal::getLastBootTime(boot));
    // Compared in milliseconds with a minute to spare, because the uptime passes through whole
    // seconds and the programs take time to run.
    EXPECT_LE(qAbs(boot.toMSecsSinceEpoch() - bootUs / 1000), 60 * 1000);
    EXPECT_TRUE(exists(QStringLiteral("work/uptime.txt")));

    put(QStringLiteral("state/fail/esxcli"), "");
    const QDateTime kept = QDateTime::fromSecsSinceEpoch(1000);
    boot = kept;
    EXPECT_FALSE(CGlobal::getLastBootTime(boot));
    EXPECT_EQ(boot, kept);
}

TEST_F(StandInHostTest, OsDetailsFromTheVersionBanner)
{
    QString name;
    QString version = QStringLiteral("kept");
    put(QStringLiteral("state/vmware-version"), "VMware ESXi 8.0.2 build-22380479\n");
    EXPECT_TRUE(CGlobal::getOSDetails(name, version));
    EXPECT_EQ(name, QStringLiteral("VMware ESXi"));
    EXPECT_EQ(version, QStringLiteral("8.0.2"));

    put(QStringLiteral("state/vmware-version"), "VMware ESXi\n");
    name.clear();
    // The name is filled in even though the call fails for want of a third word; the version keeps
    // the value of the earlier call.
    EXPECT_FALSE(CGlobal::getOSDetails(name, version));
    EXPECT_EQ(name, QStringLiteral("VMware ESXi"));
    EXPECT_EQ(version, QStringLiteral("8.0.2"));
}

} // namespace
