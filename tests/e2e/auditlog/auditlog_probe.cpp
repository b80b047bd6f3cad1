// A run of the program's logging as the application does it: start-up of the
// work directory and the global logger, records, events, flushes, the end.
// Steps come from the command line; a few of them act on the simulator.
//
//   auditlog_probe [--service] STEP...
//     warn TEXT | info7 TEXT | install COMPONENT RESULT MESSAGE |
//     event RESULT MESSAGE | flush | mpreset | noopen | open | show
#include "global.h"
#include "logger.h"
#include "logmacro.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool simulator(const char* request)
{
    const std::string command = std::string("vsksimctl --quiet '") + request + "'";
    return std::system(command.c_str()) == 0;
}

// Number of arguments a step takes, or -1 for an unknown step.
int argumentsOf(const std::string& step)
{
    if (step == "warn" || step == "info7")
        return 1;
    if (step == "install")
        return 3;
    if (step == "event")
        return 2;
    if (step == "flush" || step == "mpreset" || step == "noopen" || step == "open" || step == "show")
        return 0;
    return -1;
}

bool run(const std::string& step, char** a)
{
    if (step == "warn")
        KRT_LOG_WARN(QString::fromUtf8(a[0]));
    else if (step == "info7")
        KRT_LOG(INFO, QString::fromUtf8(a[0]), 7);
    else if (step == "install")
        CGlobal::gp_logger->postEventLog(QString::fromUtf8(a[2]), std::atoi(a[1]), QString::fromUtf8(a[0]), true, 3, 1);
    else if (step == "event")
        CGlobal::gp_logger->postEventLog(QString::fromUtf8(a[1]), std::atoi(a[0]), QString(), false, 3, 1);
    else if (step == "flush")
        CGlobal::gp_logger->postLogsToWDR();
    else if (step == "mpreset")
        return simulator(R"({"cmd":"healthlog_reset","devices":true})");
    else if (step == "noopen")
        return simulator(R"({"cmd":"fault","name":"open_errno","errno":"EACCES"})");
    else if (step == "open")
        return simulator(R"({"cmd":"clear_faults"})");
    else if (step == "show")
        return std::system(R"(echo @@live; vsksimctl '{"cmd":"healthlog"}')") == 0;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    int i = 1;
    QString baseName = QStringLiteral("krt");
    if (i < argc && std::strcmp(argv[i], "--service") == 0) {
        CGlobal::isAuto = true;
        baseName = QStringLiteral("krtservice");
        ++i;
    }
    CGlobal::setAppSettings(baseName);
    if (!CGlobal::gp_logger) {
        std::fprintf(stderr, "auditlog_probe: no logger\n");
        return 2;
    }
    while (i < argc) {
        const std::string step = argv[i++];
        const int count = argumentsOf(step);
        if (count < 0 || i + count > argc) {
            std::fprintf(stderr, "auditlog_probe: bad step %s\n", step.c_str());
            return 2;
        }
        if (!run(step, argv + i)) {
            std::fprintf(stderr, "auditlog_probe: step %s failed\n", step.c_str());
            return 1;
        }
        i += count;
    }
    CGlobal::cleanUp();
    return 0;
}
