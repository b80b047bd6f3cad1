// Runs one CGlobal host probe per argument group and prints what it found,
// one "name=value" line each, for the end-to-end tests inside devhost/enter.
//   driver | boot | os | cdrom | vmedia DEV | mount DEV | umount PATH |
//   pid-write | pid-read | pid-delete | zkbxm-remove | zkbxm-running
#include "global.h"

#include <QCoreApplication>
#include <QDateTime>

#include <cstdio>

namespace {

void print(const char* name, const QString& value)
{
    std::printf("%s=%s\n", name, value.toUtf8().constData());
}

QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// Consumes the probe at args[at] and its argument; returns the next index.
int probe(const QStringList& args, int at)
{
    const QString name = args.at(at);
    // A missing argument becomes an empty string instead of an index past the end; probes that
    // take none ignore it.
    const QString arg = at + 1 < args.size() ? args.at(at + 1) : QString();
    if (name == QLatin1String("driver")) {
        print("driver", flag(CGlobal::isDLEXDriverAvailable()));
    } else if (name == QLatin1String("boot")) {
        // The epoch serves as a marker: if it is still there after the call, the probe prints
        // "unchanged". Otherwise it prints the seconds from boot until now, such as "boot=1 7260",
        // which a test can check without knowing the clock.
        const QDateTime unset = QDateTime::fromSecsSinceEpoch(0);
        QDateTime boot = unset;
        const bool ok = CGlobal::getLastBootTime(boot);
        print("boot", flag(ok) + QLatin1Char(' ')
                          + (boot == unset ? QStringLiteral("unchanged")
                                           : QString::number(boot.secsTo(QDateTime::currentDateTime()))));
    } else if (name == QLatin1String("os")) {
        QString os;
        // This starting value shows in the output if the call leaves the version alone, as in
        // "os=0|VMware ESXi|none".
        QString version = QStringLiteral("none");
        const bool ok = CGlobal::getOSDetails(os, version);
        print("os", flag(ok) + QLatin1Char('|') + os + QLatin1Char('|') + version);
    } else if (name == QLatin1String("cdrom")) {
        // Starting from "none" tells a list left untouched, "cdrom=none", from one that was
        // emptied, "cdrom=".
        QStringList devices = {QStringLiteral("none")};
        CGlobal::getCDROMDevicesOnLinux(devices);
        print("cdrom", devices.join(QLatin1Char(',')));
    } else if (name == QLatin1String("vmedia")) {
        // The call may rewrite the name, so a copy is passed and printed afterwards: sr0 can come
        // out as "vmedia=0 /dev/sr0".
        QString device = arg;
        const int result = CGlobal::isVMediaDevice(device);
        print("vmedia", QString::number(result) + QLatin1Char(' ') + device);
        // Skips the argument too. If it was missing, the index lands past the end and the loop in
        // main stops.
        return at + 2;
    } else if (name == QLatin1String("mount")) {
        print("mount", QString::number(CGlobal::mountNewDeviceOnLinux(arg)));
        return at + 2;
    } else if (name == QLatin1String("umount")) {
        print("umount", flag(CGlobal::unMountNewDeviceOnLinux(arg)));
        return at + 2;
    } else if (name == QLatin1String("pid-write")) {
        // The own process id is printed so that a test can compare it with what the file holds.
        print("pid-write", flag(CGlobal::writeLinuxServicePidToFile()) + QLatin1Char(' ')
                               + QString::number(QCoreApplication::applicationPid()));
    } else if (name == QLatin1String("pid-read")) {
        int pid = -1;
        const bool ok = CGlobal::readLinuxServicePidFile(pid);
        print("pid-read", flag(ok) + QLatin1Char(' ') + QString::number(pid));
    } else if (name == QLatin1String("pid-delete")) {
        CGlobal::deleteLinuxServicePidFile();
        // The deletion yields no result here, so this line only says that the call returned;
        // whether the file is gone must be checked outside.
        print("pid-delete", QStringLiteral("done"));
    } else if (name == QLatin1String("zkbxm-remove")) {
        print("zkbxm-remove", flag(CGlobal::removeZkbxmDir(true)));
    } else if (name == QLatin1String("zkbxm-running")) {
        print("zkbxm-running", flag(CGlobal::checkForRunningZKBXMInstance()));
    } else {
        // An unknown name uses up one argument and the run goes on with the next.
        print("unknown", name);
    }
    return at + 1;
}

} // namespace

int main(int argc, char** argv)
{
    // The application object must exist before arguments() is called below.
    QCoreApplication app(argc, argv);
    CGlobal::setTempDir(QString());
    const QStringList args = QCoreApplication::arguments();
    for (int at = 1; at < args.size();)
        at = probe(args, at);
    // The status is 0 whatever the probes found, so a script under set -e carries on and results
    // are read from the printed lines alone.
    return 0;
}
