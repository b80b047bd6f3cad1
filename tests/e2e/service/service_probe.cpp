// Runs inside the stand-in host: starts up as the service does, then runs
// the steps of its command line, each printing one line:
//   cycle       one automatic cycle: "cycle=ok", or "cycle=threw <what>"
//   ardune      the queued-update deployment alone: "ardune=<result>"
//   selfupdate  "selfupdate=<1|0>"
//   reread      the namespaces read again as a cycle does them: "reread=<code>"
//   running     the service state "Running" published: "running=<code>"
//   sync        the appliance's request copied in its baseline form: "sync=<code>"
//   legacy      one turn of the baseline automatic mode: "legacy=ok"
//   schedule    the schedule state the process holds: "schedule=<state>"
//   stop        a stop asked for, as the service's signal asks for it: "stop=ok"
//   recover     the recover command as the service runs it: "recover=<result>"
//   recover-ondemand  the same without the service flag
//   poll SECONDS  the service's polling steps and waits on a virtual clock
//               until SECONDS have passed on it: "poll=ok"
// An exception a step lets out is printed as "<step>=threw <what>".
#include "appconstants.h"
#include "constants.h"
#include "crizeredapplication.h"
#include "fakeclock.h"
#include "global.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <string>

namespace {

void print(const char* step, const std::string& value)
{
    std::printf("\n%s=%s\n", step, value.c_str());
    std::fflush(stdout);
}

void guardedStep(const char* step, const std::function<std::string()>& body)
{
    try {
        print(step, body());
    } catch (const std::exception& error) {
        print(step, std::string("threw ") + error.what());
    } catch (...) {
        print(step, "threw");
    }
}

} // namespace

int main(int argc, char** argv)
{
    CGlobal::isAuto = true;
    CGlobal::setAppSettings(SETTINGS_NAME_SERVICE);
    if (CGlobal::setupCryptoLibraryFunctions() == 1) {
        std::printf("no crypto library\n");
        return 2;
    }
    CRIZEREDApplication application(argc, argv, false, true);
    CGlobal::setDatabase();
    for (int i = 1; i < argc; ++i) {
        const char* step = argv[i];
        if (!std::strcmp(step, "cycle"))
            guardedStep(step, [&] {
                application.executeAutoMode();
                return std::string("ok");
            });
        else if (!std::strcmp(step, "ardune"))
            guardedStep(step, [&] { return std::to_string(application.executeArduneAutoMode()); });
        else if (!std::strcmp(step, "selfupdate"))
            guardedStep(step, [&] { return std::string(application.isSelfUpdateInProgress() ? "1" : "0"); });
        else if (!std::strcmp(step, "reread"))
            guardedStep(step,
                        [&] { return std::to_string(application.risInterface().syncFromRIS(true, true, true, true)); });
        else if (!std::strcmp(step, "running"))
            guardedStep(step, [&] { return std::to_string(application.setServiceState(SERVICE_STATE_RUNNING)); });
        else if (!std::strcmp(step, "sync"))
            guardedStep(step, [&] { return std::to_string(application.risInterface().syncOStoRIZered(false)); });
        else if (!std::strcmp(step, "legacy"))
            guardedStep(step, [&] {
                application.executeLegacyAutoMode();
                return std::string("ok");
            });
        else if (!std::strcmp(step, "recover"))
            guardedStep(step, [&] { return std::to_string(application.recover(true)); });
        else if (!std::strcmp(step, "recover-ondemand"))
            guardedStep(step, [&] { return std::to_string(application.recover(false)); });
        else if (!std::strcmp(step, "poll") && i + 1 < argc) {
            const qint64 until = std::atoll(argv[++i]) * 1000;
            guardedStep(step, [&] {
                FakeClock clock;
                while (clock.steadyMs() < until) {
                    application.doPolling();
                    application.waitForPollingInterval();
                }
                return std::string("ok");
            });
        } else if (!std::strcmp(step, "stop"))
            guardedStep(step, [&] {
                CRIZEREDApplication::killSignalHandler(SIGTERM);
                return std::string("ok");
            });
        else if (!std::strcmp(step, "schedule"))
            guardedStep(step, [&] { return std::to_string(application.risInterface().getScheduleState()); });
        else {
            std::printf("unknown step %s\n", step);
            return 2;
        }
    }
    CGlobal::cleanUp();
    return 0;
}
