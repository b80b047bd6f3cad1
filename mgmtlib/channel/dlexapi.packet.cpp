#include <string.h>

#include "dlexapi.h"

namespace DLEX {

// Never past the packet's own 4096 bytes, whatever the size field's upper bits say.
void PACKET::ClearPayload()
{
    size_t size = Header.Size;
    if (size > sizeof(PACKET))
        size = sizeof(PACKET);
    if (size > sizeof(DLEXHDR))
        memset(Payload, 0, size - sizeof(DLEXHDR));
}

} // namespace DLEX
