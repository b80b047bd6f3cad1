// A Krt run of its own against the test's vsksim, as the application would
// do it, for the credential tests:
//   rest_sim_peer DEVICE_DIR WORK_DIR DEBUG_LOG save USER PASSWORD
//   rest_sim_peer DEVICE_DIR WORK_DIR DEBUG_LOG read URI
// It prints "KEY=value" result lines, then "ready", and waits for a line on
// standard input before it ends (the adapter, and with it the client's
// session, goes). Last it prints its debug-level log records, one per line,
// each as "record: MESSAGE".
#include "credfishlib.h"
#include "crisadapter.h"
#include "cryptotestsupport.h"
#include "debugprintimpl.h"
#include "device_path_seam.h"
#include "logrecords.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

namespace {

void print(const std::string& key, int value)
{
    std::printf("%s=%d\n", key.c_str(), value);
}

void runSave(CRISAdapter& adapter, const QString& user, const QString& password)
{
    print("save", adapter.saveVskCredentials(user, password));
    print("login", adapter.lastVskLoginResult());
}

void runRead(CRISAdapter& adapter, const QString& uri)
{
    print("read", adapter.readVskCredentials());
    print("login", adapter.lastVskLoginResult());
    if (adapter.redfishLib() == nullptr)
        return;
    QByteArray output;
    print("get", adapter.redfishLib()->executeRedfishCall(QStringLiteral("rawget"), uri, QString(), output));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 6)
        return 2;
    const std::string action = argv[4];
    krt::sim::redirectDeviceDir(argv[1]);
    _DebugPrintInitialize(nullptr, argv[3], nullptr);
    _DebugPrintSetMaxLevel(-1, 15);
    if (loadSystemCryptoLibrary() != 0)
        return 3;
    QStringList records;
    {
        LogRecordCapture log(true);
        CGlobal::g_engineTmpDir = QDir(QString::fromLocal8Bit(argv[2]));
        if (CGlobal::setDatabase())
            return 4;
        {
            CRISAdapter adapter(QStringLiteral("/opt/krt/bin"), false, true);
            if (action == "save" && argc == 7)
                runSave(adapter, QString::fromUtf8(argv[5]), QString::fromUtf8(argv[6]));
            else if (action == "read")
                runRead(adapter, QString::fromUtf8(argv[5]));
            else
                return 2;
            std::printf("ready\n");
            std::fflush(stdout);
            std::string line;
            std::getline(std::cin, line);
        }
        for (const LogRecord& record : log.records())
            records.append(record.message);
    }
    _DebugPrintTerminate();
    for (const QString& record : records)
        std::printf("record: %s\n", record.toUtf8().constData());
    return 0;
}
