// Channel device access: the only code that touches the management-processor
// driver's channel devices. One open device per handle; one write is one
// packet, one read one packet. Outcomes are CiStatus numbers.
//
// The interface is plain C so that a fake device layer can implement this same
// header for tests of the layers above.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int CiStatus;

enum {
    CI_STATUS_SUCCESS = 0,
    CI_STATUS_NO_DEVICES = 1,
    CI_STATUS_OUT_OF_MEMORY = 3,
    CI_STATUS_NO_CHANNEL_FREE = 12,
    CI_STATUS_DEVICE_BUSY = 20,
    CI_STATUS_TIMEOUT = 21,
    CI_STATUS_ACCESS_DENIED = 24,
    CI_STATUS_NOT_IMPLEMENTED = 31,
    CI_STATUS_IO_ERROR = 38,
    CI_STATUS_INVALID = 39
};

// Opaque handle of one open device.
typedef struct ZKCI_DEVICE* ZKCI_HANDLE;

enum { ZKCI_MAX_DEVICES = 24, ZKCI_MIN_PACKET = 8, ZKCI_MAX_PACKET = 4096 };

// Returns 0 when at least one device exists, otherwise 1. Reference-counted.
int ZkCiInitialize(void* reserved);
void ZkCiTerminate(void);

CiStatus ZkCiCreate(void* reserved, ZKCI_HANDLE* handle, uint64_t sendQueueDepth, uint64_t sendPacketSize,
                    uint64_t recvQueueDepth, uint64_t recvPacketSize, int32_t priority);
// Not available on this platform: always 31.
CiStatus ZkCiOpen(void* reserved, ZKCI_HANDLE* handle);
CiStatus ZkCiClose(ZKCI_HANDLE handle);

// Both return the byte count moved, 0 on failure; the CiStatus goes to *status.
uint32_t ZkCiSend(ZKCI_HANDLE handle, const void* packet, uint32_t length, CiStatus* status);
// timeoutMs: milliseconds to wait for a packet; null means 0.
uint32_t ZkCiRecv(ZKCI_HANDLE handle, void* buffer, uint32_t length, CiStatus* status, const uint32_t* timeoutMs);

// The handle's device number, -1 for an invalid handle; status may be null.
int ZkCiGetChannelNumber(ZKCI_HANDLE handle, CiStatus* status);

#ifdef __cplusplus
}
#endif
