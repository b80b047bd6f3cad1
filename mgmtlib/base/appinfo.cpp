/*
 * Answers with constants and asks the system for nothing, so "." follows the process's current
 * directory.
 */
#include "appinfo.h"

namespace zksrv {

ustl::better_string<char> System::GetApplicationPath()
{
    return ustl::better_string<char>();
}

ustl::better_string<char> System::GetApplicationDirectory()
{
    return ustl::better_string<char>(".");
}

} // namespace zksrv
