/*
 * Refuses physical memory reads: the call returns false, leaves the buffer untouched and prints
 * the request when debug level 6 is enabled.
 */
#include "physicalmemory.h"

#include "debugprintimpl.h"

namespace zksrv {
namespace System {

bool ReadPhysicalMemory(uint64_t address, void* buffer, size_t size)
{
    (void)buffer;
    if (_DebugPrintEnabled(6))
        _DebugPrint("ReadPhysicalMemory: no physical memory access (0x%llx, %zu bytes)\n",
                    static_cast<unsigned long long>(address), size);
    return false;
}

}  // namespace System
}  // namespace zksrv
