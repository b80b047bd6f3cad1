// Runs inside the stand-in host: starts up as the service does, then runs
// the steps of its command line, each printing one line:
//   recover         the recover command as the service runs it: "recover=<result>"
//   recover-ondemand  the same without the service flag
//   legacy          one turn of the baseline automatic mode: "legacy=ok"
// An exception a step lets out is printed as "<step>=threw <what>".
#include "constants.h"
#include "crizeredapplication.h"
#include "global.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <string>

namespace {

void guardedStep(const char* step, const std::function<std::string()>& body)
{
    std::string value;
    try {
        value = body();
    } catch (const std::exception& error) {
        value = std::string("threw ") + error.what();
    } catch (...) {
        value = "threw";
    }
    std::printf("\n%s=%s\n", step, value.c_str());
    std::fflush(stdout);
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
        if (!std::strcmp(step, "recover"))
            guardedStep(step, [&] { return std::to_string(application.recover(true)); });
        else if (!std::strcmp(step, "recover-ondemand"))
            guardedStep(step, [&] { return std::to_string(application.recover(false)); });
        else if (!std::strcmp(step, "legacy"))
            guardedStep(step, [&] {
                application.executeLegacyAutoMode();
                return std::string("ok");
            });
        else {
            std::printf("unknown step %s\n", step);
            return 2;
        }
    }
    CGlobal::cleanUp();
    return 0;
}
