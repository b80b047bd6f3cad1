// Opens a channel device with the product's device layer, at the real device
// path, and pings through it. Run inside devhost/enter.
#include <cstdio>
#include <cstring>

#include "zkci.linux.h"

int main()
{
    if (ZkCiInitialize(nullptr) != CI_STATUS_SUCCESS) {
        std::puts("no devices");
        return 1;
    }
    ZKCI_HANDLE h = nullptr;
    CiStatus s = ZkCiCreate(nullptr, &h, 2, 4096, 2, 4096, 0);
    if (s != CI_STATUS_SUCCESS) {
        std::printf("create failed %d\n", s);
        return 1;
    }
    unsigned char ping[16] = {16, 0, 0xEE, 0xFF, 0xFF, 0x0F, 0, 0, 'p', 'r', 'o', 'b', 'e'};
    unsigned char reply[4096];
    uint32_t wait = 5000;
    int rc = 1;
    if (ZkCiSend(h, ping, sizeof(ping), &s) == sizeof(ping)
        && ZkCiRecv(h, reply, sizeof(reply), &s, &wait) == sizeof(ping)
        && std::memcmp(ping, reply, sizeof(ping)) == 0) {
        std::printf("channel %d ping ok\n", ZkCiGetChannelNumber(h, nullptr));
        rc = 0;
    } else {
        std::printf("ping failed %d\n", s);
    }
    ZkCiClose(h);
    ZkCiTerminate();
    return rc;
}
