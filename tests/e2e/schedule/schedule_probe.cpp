// Runs inside the stand-in host: starts up as the service does, then runs
// one baseline automatic turn for each "turn" of its command line: the
// namespaces read again with the requestor, the appliance's request copied
// in its baseline form, then the baseline automatic mode. Each turn prints
// "turn=ok" (or "turn=threw <what>") and "state=<schedule state>".
#include "constants.h"
#include "crizeredapplication.h"
#include "global.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

namespace {

void print(const char* name, const std::string& value)
{
    std::printf("\n%s=%s\n", name, value.c_str());
    std::fflush(stdout);
}

void turn(CRIZEREDApplication& application)
{
    CRISInterface& ris = application.risInterface();
    try {
        ris.syncFromRIS(true, true, true, true);
        ris.syncOStoRIZered(false);
        application.executeLegacyAutoMode();
        print("turn", "ok");
    } catch (const std::exception& error) {
        print("turn", std::string("threw ") + error.what());
    }
    print("state", std::to_string(ris.getScheduleState()));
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
        if (std::strcmp(argv[i], "turn") != 0) {
            std::printf("unknown step %s\n", argv[i]);
            return 2;
        }
        turn(application);
    }
    CGlobal::cleanUp();
    return 0;
}
