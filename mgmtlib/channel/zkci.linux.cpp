/*
 * Gives each handle one character device of the driver and moves one packet per write or read over
 * it. ZkCiInitialize must come first: it counts the devices, and ZkCiCreate then tries each from a
 * random start until one opens. Send, receive and close reach the descriptor through the handle
 * and test its Magic before they touch it. The device count and the two poll flags are shared by
 * the whole process and last until the final ZkCiTerminate resets them.
 */
#include "zkci.linux.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "debuglog.internal.h"

namespace {

const uint32_t HANDLE_MAGIC = 0x216B7356; // "Vsk!" little-endian
const int PATH_BUFFER_SIZE = 64;
const int READ_STEP_MS = 2000; // the driver's own wait per read
const useconds_t OPEN_CLOSE_PAUSE_US = 1000;

std::atomic<int> s_ZkCiInitCount(0);
const char s_DeviceNameTemplate[] = "/vmfs/devices/char/vmkdriver/zkvsk-d0ccb%d";
// Found by the first ZkCiInitialize. 0 also stands for a layer not started, so ZkCiCreate then
// fails with status 1.
int s_DeviceCount = 0;
bool s_DriverPollSupportChecked = false;
// Selects how ZkCiRecv waits: one poll with the full timeout, or a counted series of reads.
bool s_DriverHasPoll = false;

} // namespace

struct ZKCI_DEVICE
{
    // Written last in ZkCiCreate and cleared in ZkCiClose, so a handle passes IsValidHandle only
    // between the two.
    uint32_t Magic;
    uint64_t SendQueueDepth;
    uint64_t SendPacketSize;
    uint64_t RecvQueueDepth;
    uint64_t RecvPacketSize;
    int32_t Priority;
    int32_t Fd;
    int32_t ChannelNumber;
};

namespace {

// The array reference keeps the buffer's size known here. The longest path, with device number 23,
// has 42 characters and fits the 64 bytes.
void FormatDevicePath(char (&path)[PATH_BUFFER_SIZE], int number)
{
    std::snprintf(path, sizeof(path), s_DeviceNameTemplate, number);
}

bool IsValidHandle(ZKCI_HANDLE handle)
{
    return handle != nullptr && handle->Magic == HANDLE_MAGIC;
}

// Devices count only as an unbroken run from 0.
int CountDevices()
{
    // A gap ends the count: with nodes 0, 1 and 3 present the result is 2, and node 3 is not used.
    int count = 0;
    for (; count < ZKCI_MAX_DEVICES; ++count) {
        char path[PATH_BUFFER_SIZE];
        FormatDevicePath(path, count);
        struct stat st;
        if (stat(path, &st) != 0)
            break;
    }
    return count;
}

// Unseeded, rand() gives the same series in each process, and all of them would begin their search
// at the same device.
void SeedRandomFromClock()
{
    struct timeval now;
    gettimeofday(&now, nullptr);
    srand(static_cast<unsigned>(now.tv_usec));
}

// The factor is 2^-31, which scales rand() to a fraction from 0 to just below 1, so the result
// stays within 0 to s_DeviceCount - 1. With 8 devices, a rand() of 1610612736 is 0.75 and gives
// device 6.
int PickStartDevice()
{
    return static_cast<int>(s_DeviceCount * (rand() * (1.0 / 2147483648.0)));
}

// Tries every device once, upward from START with wrap-around.
// Returns the descriptor, or -1 with *status set.
int OpenFreeDevice(int start, int* number, CiStatus* status)
{
    for (int tried = 0; tried < s_DeviceCount; ++tried) {
        // With 8 devices and a start of 6, the order is 6, 7, 0, 1 and so on up to 5.
        int candidate = (start + tried) % s_DeviceCount;
        char path[PATH_BUFFER_SIZE];
        FormatDevicePath(path, candidate);
        int fd = open(path, O_RDWR | O_EXCL | O_CLOEXEC);
        if (fd >= 0) {
            *number = candidate;
            return fd;
        }
        // Saved at once, because the logging calls below may change errno.
        int error = errno;
        // Denied access ends the search, so the caller gets this status rather than "no channel
        // free". Other errors move on to the next device, and EBUSY does so without a warning.
        if (error == EACCES) {
            DEBUG_LOG(LEVEL_ERROR, "ZkCiCreate: Access denied to %s\n", path);
            *status = CI_STATUS_ACCESS_DENIED;
            return -1;
        }
        if (error != EBUSY && _DebugPrintEnabled(LEVEL_WARNING))
            _DebugPrint("ZkCiCreate: Error %d while trying to open %s\n", error, path);
    }
    DEBUG_LOG(LEVEL_ERROR, "ZkCiCreate: No channel available\n");
    *status = CI_STATUS_NO_CHANNEL_FREE;
    return -1;
}

// Once per start of the layer: a fresh device with nothing to read answers a
// zero-time poll with 0 only when the driver implements poll.
void ProbePollSupport(int fd)
{
    if (s_DriverPollSupportChecked)
        return;
    // Set before the answer is known: whatever poll returns, the probe is not repeated until the
    // last ZkCiTerminate. For a driver without poll, Linux reports the descriptor as ready, which
    // gives 1 and leaves the flag false.
    s_DriverPollSupportChecked = true;
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 0) == 0) {
        s_DriverHasPoll = true;
        DEBUG_LOG(LEVEL_DETAIL, "ZkCiCreate: Will use poll() system call\n");
    }
}

// A negative timeout makes poll wait without end. An unclamped 0xFFFFFFFF would turn into -1, so
// values above INT_MAX are cut to it.
int PollTimeout(uint32_t timeoutMs)
{
    return timeoutMs > static_cast<uint32_t>(INT_MAX) ? INT_MAX : static_cast<int>(timeoutMs);
}

} // namespace

extern "C" {

// Only the call that raises the count to 1 scans for devices; later ones answer from the stored
// count. The count rises even when the result is 1, so a failed call also needs its ZkCiTerminate.
int ZkCiInitialize(void* reserved)
{
    int count = ++s_ZkCiInitCount;
    if (count == 1) {
        DEBUG_LOG(LEVEL_DETAIL, "ZkCiInitialize(%p)\n", reserved);
        s_DeviceCount = CountDevices();
        if (s_DeviceCount > 0) {
            DEBUG_LOG(LEVEL_INFO, "ZkCiInitialize: zkvsk supports %d channels\n", s_DeviceCount);
            SeedRandomFromClock();
        }
    } else if (_DebugPrintEnabled(LEVEL_DETAIL)) {
        _DebugPrint("ZkCiInitialize: Init count = %d\n", count);
    }
    if (s_DeviceCount == 0) {
        DEBUG_LOG(LEVEL_ERROR, "ZkCiInitialize: No zkvsk devices found\n");
        return CI_STATUS_NO_DEVICES;
    }
    return CI_STATUS_SUCCESS;
}

void ZkCiTerminate(void)
{
    int count = --s_ZkCiInitCount;
    if (count == 0) {
        DEBUG_LOG(LEVEL_DETAIL, "ZkCiTerminate\n");
        s_DeviceCount = 0;
        s_DriverPollSupportChecked = false;
        s_DriverHasPoll = false;
    } else if (count < 0) {
        // Takes back the surplus decrement. Otherwise the count would stay at -1 and the next
        // ZkCiInitialize would reach 0, not 1, and skip the scan.
        ++s_ZkCiInitCount;
        DEBUG_LOG(LEVEL_ERROR, "ZkCiTerminate: Negative init count!\n");
    } else if (_DebugPrintEnabled(LEVEL_DETAIL)) {
        _DebugPrint("ZkCiTerminate: Init count = %d\n", count);
    }
}

// On success the caller owns *handle and gives it back through ZkCiClose. On each failure *handle
// is null and nothing stays allocated or open.
CiStatus ZkCiCreate(void* /*reserved*/, ZKCI_HANDLE* handle, uint64_t sendQueueDepth, uint64_t sendPacketSize,
                    uint64_t recvQueueDepth, uint64_t recvPacketSize, int32_t priority)
{
    DEBUG_LOG(LEVEL_DETAIL, "ZkCiCreate: Send = %d/%d, Recv = %d/%d, Priority = %d\n", static_cast<int>(sendQueueDepth),
              static_cast<int>(sendPacketSize), static_cast<int>(recvQueueDepth), static_cast<int>(recvPacketSize),
              priority);
    *handle = nullptr;
    if (s_DeviceCount == 0) {
        DEBUG_LOG(LEVEL_ERROR, "ZkCiCreate: No zkvsk devices found\n");
        return CI_STATUS_NO_DEVICES;
    }
    // Plain calloc: a failed allocation is a status here, not an exception.
    ZKCI_HANDLE device = static_cast<ZKCI_HANDLE>(calloc(1, sizeof(ZKCI_DEVICE)));
    if (device == nullptr) {
        DEBUG_LOG(LEVEL_ERROR, "ZkCiCreate: Out of memory\n");
        return CI_STATUS_OUT_OF_MEMORY;
    }
    device->SendQueueDepth = sendQueueDepth;
    device->SendPacketSize = sendPacketSize;
    device->RecvQueueDepth = recvQueueDepth;
    device->RecvPacketSize = recvPacketSize;
    device->Priority = priority;
    // calloc left 0 here, which is a real descriptor (standard input); -1 marks that no device is
    // open yet.
    device->Fd = -1;

    int number = -1;
    CiStatus status = CI_STATUS_SUCCESS;
    int fd = OpenFreeDevice(PickStartDevice(), &number, &status);
    if (fd < 0) {
        free(device);
        return status;
    }
    device->Fd = fd;
    ProbePollSupport(fd);
    usleep(OPEN_CLOSE_PAUSE_US);
    DEBUG_LOG(LEVEL_DETAIL, "ZkCiCreate: Channel = %d, Handle = %p\n", number, static_cast<void*>(device));
    device->ChannelNumber = number;
    device->Magic = HANDLE_MAGIC;
    *handle = device;
    return CI_STATUS_SUCCESS;
}

CiStatus ZkCiOpen(void* /*reserved*/, ZKCI_HANDLE* handle)
{
    DEBUG_LOG(LEVEL_ERROR, "ZkCiOpen: Not implemented\n");
    *handle = nullptr;
    return CI_STATUS_NOT_IMPLEMENTED;
}

// Frees the handle's memory, so the caller must drop its pointer afterwards. The result does not
// reflect what close() returned.
CiStatus ZkCiClose(ZKCI_HANDLE handle)
{
    DEBUG_LOG(LEVEL_DETAIL, "ZkCiClose: Handle = %p\n", static_cast<void*>(handle));
    if (!IsValidHandle(handle)) {
        DEBUG_LOG(LEVEL_ERROR, "ZkCiClose: Invalid handle\n");
        return CI_STATUS_INVALID;
    }
    // Descriptors 0 to 2 are never the device's own: leave them open.
    if (handle->Fd > 2) {
        DEBUG_LOG(LEVEL_DETAIL, "ZkCiClose: Closing channel %d\n", handle->ChannelNumber);
        close(handle->Fd);
        usleep(OPEN_CLOSE_PAUSE_US);
    }
    handle->Magic = 0;
    free(handle);
    return CI_STATUS_SUCCESS;
}

// The length must be 8 to 4096 bytes, from a bare header to the largest packet. The count from
// write is returned as it is, with success even if it is below the length, so the caller has to
// compare the two.
uint32_t ZkCiSend(ZKCI_HANDLE handle, const void* packet, uint32_t length, CiStatus* status)
{
    if (!IsValidHandle(handle)) {
        DEBUG_LOG(LEVEL_ERROR, "ZkCiSend: Invalid handle\n");
        *status = CI_STATUS_INVALID;
        return 0;
    }
    if (length < ZKCI_MIN_PACKET || length > ZKCI_MAX_PACKET) {
        DEBUG_LOG(LEVEL_ERROR, "ZkCiSend: Invalid packet size\n");
        *status = CI_STATUS_INVALID;
        return 0;
    }
    ssize_t written = write(handle->Fd, packet, length);
    // A busy device gets its own status, so the caller can tell it from a failed one; other errors
    // become CI_STATUS_IO_ERROR.
    if (written < 0) {
        *status = errno == EBUSY ? CI_STATUS_DEVICE_BUSY : CI_STATUS_IO_ERROR;
        return 0;
    }
    *status = CI_STATUS_SUCCESS;
    return static_cast<uint32_t>(written);
}

uint32_t ZkCiRecv(ZKCI_HANDLE handle, void* buffer, uint32_t length, CiStatus* status, const uint32_t* timeoutMs)
{
    if (!IsValidHandle(handle)) {
        DEBUG_LOG(LEVEL_ERROR, "ZkCiRecv: Invalid handle\n");
        *status = CI_STATUS_INVALID;
        return 0;
    }
    uint32_t timeout = timeoutMs != nullptr ? *timeoutMs : 0;
    int readsLeft = 1;
    if (s_DriverHasPoll) {
        struct pollfd p = {handle->Fd, POLLIN, 0};
        // Only 0 means that the time ran out. Readiness and a poll error both go on to the single
        // read, whose result then decides.
        if (poll(&p, 1, PollTimeout(timeout)) == 0) {
            *status = CI_STATUS_TIMEOUT;
            return 0;
        }
    } else if (timeout != 0) {
        // Each read waits as long as the driver lets it.
        readsLeft = static_cast<int>(timeout / READ_STEP_MS) + 1;
    }
    // Without poll, a timeout of 5000 allows 5000 / 2000 + 1 = 3 reads, and one of 1999 or 0
    // allows a single read. The first packet ends the loop.
    while (readsLeft-- > 0) {
        ssize_t got = read(handle->Fd, buffer, length);
        if (got >= 0) {
            *status = CI_STATUS_SUCCESS;
            return static_cast<uint32_t>(got);
        }
        // EAGAIN says that no packet has come yet and uses up one read; other errors end the wait
        // at once.
        if (errno != EAGAIN) {
            *status = CI_STATUS_IO_ERROR;
            return 0;
        }
        *status = CI_STATUS_TIMEOUT;
    }
    // Reached only after each read ended in EAGAIN, so *status already holds CI_STATUS_TIMEOUT.
    return 0;
}

int ZkCiGetChannelNumber(ZKCI_HANDLE handle, CiStatus* status)
{
    if (!IsValidHandle(handle)) {
        DEBUG_LOG(LEVEL_ERROR, "ZkCiGetChannelNumber: Invalid handle\n");
        if (status != nullptr)
            *status = CI_STATUS_INVALID;
        return -1;
    }
    if (status != nullptr)
        *status = CI_STATUS_SUCCESS;
    DEBUG_LOG(LEVEL_DETAIL, "ZkCiGetChannelNumber: Handle = %p, ChannelNumber = %d\n", static_cast<void*>(handle),
              handle->ChannelNumber);
    return handle->ChannelNumber;
}

} // extern "C"
