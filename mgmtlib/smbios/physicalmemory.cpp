/*
 * Refuses every physical memory read: it logs the request at trace level and answers false,
 * leaving the buffer untouched.
 */
#include "physicalmemory.h"

#include "debuglog.internal.h"

namespace zksrv {
namespace System {

bool ReadPhysicalMemory(uint64_t address, void* buffer, size_t size)
{
    (void)buffer;
    DEBUG_LOG(LEVEL_TRACE, "ReadPhysicalMemory: no physical memory access (0x%llx, %zu bytes)\n",
              static_cast<unsigned long long>(address), size);
    return false;
}

} // namespace System
} // namespace zksrv
