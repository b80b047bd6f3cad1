// Where the application lives. On the host platform the executable's own
// path is not available: the path is empty and the directory is ".".
#pragma once

#include "ustl.h"

namespace zksrv {

class System
{
public:
    static ustl::better_string<char> GetApplicationPath();
    static ustl::better_string<char> GetApplicationDirectory();
};

} // namespace zksrv
