// Access to the machine's physical memory, for the SMBIOS reader's fallback.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace zksrv {
namespace System {

// Copies size bytes from the physical address into buffer. The host this
// library runs on gives user programs no such access, so it reads nothing
// and answers false.
bool ReadPhysicalMemory(uint64_t address, void* buffer, size_t size);

} // namespace System
} // namespace zksrv
