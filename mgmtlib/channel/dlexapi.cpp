// Channel layer: start and end of the library, channel creation and closing,
// the status map and the settings.
#include "dlexapi.h"

#include <errno.h>
#include <stdlib.h>

#include <atomic>
#include <mutex>

#include "dlexapi.clock.h"
#include "dlexapi.internal.h"
#include "dlexapi.security.internal.h"

using namespace dlexinternal;

namespace {

// Starts and ends nest. The first DlexInitialize does the work and later ones just count; the
// DlexTerminate that brings the count back to 0 tears the library down. While the count is 0,
// IsInitialized makes channel creation and the settings calls refuse their work.
std::atomic<int32_t> s_DlexInitCount(0);
// Steady seconds at which the unanswered hold began; -1 when none runs.
std::atomic<int64_t> s_UnansweredSince(-1);
// The hold belongs to the process, not to a channel: once NoteUnanswered has started it,
// PacketExchange refuses requests on all channels until it runs out or is cleared.
const int64_t UnansweredHoldSeconds = 90;
// Head of a doubly linked list guarded by s_ChannelListCritSec. The head is the one entry whose
// pPrev is null, which is how UnlinkChannel recognises it.
CHANNEL* s_pFirstChannel = nullptr;
// A static lock rather than one made by the first start: DlexClose may run
// while the library is stopped, and must never touch a destroyed lock.
std::recursive_mutex s_ChannelListCritSec;
// Milliseconds, copied into a channel when it is created. It has to stay above 0, because
// RecvPacket takes a timeout of 0 as "do not wait".
int32_t s_DefaultRecvTimeout = 15000;

// Results of the device statuses 0 to 41; larger statuses use the last.
const int SystemErrorList[42] = {0,      ENODEV, ENODEV, ENOMEM, EIO,        EINVAL, EINVAL, ENOMEM,    ENOMEM,
                                 ENOMEM, ENOMEM, EINVAL, ENOENT, ENOENT,     ENOMEM, ENOMEM, ENOMEM,    ENOMEM,
                                 ENOMEM, EIO,    EBUSY,  EAGAIN, EIO,        EIO,    EACCES, EPIPE,     EIO,
                                 EIO,    EIO,    EIO,    EIO,    EOPNOTSUPP, EIO,    EIO,    ETIMEDOUT, EIO,
                                 EPIPE,  EIO,    EPIPE,  EINVAL, EIO,        EIO};
const int SystemErrorCount = sizeof(SystemErrorList) / sizeof(SystemErrorList[0]);

// Queue shape handed to ZkCiCreate when the device is opened: depths count packets, sizes are
// bytes per packet.
struct QueueSizes
{
    uint64_t sendDepth, sendSize, recvDepth, recvSize;
    // Permission only; DlexCreateSpecial also asks DlexIsSecuritySupported before it reserves room
    // for security.
    bool maySecure;
};

// Chooses the queues by purpose. Purpose 5, for example, gets two send slots and four receive
// slots of 4096 bytes and may be secured, while purpose 3 gets the same depths with 1024 bytes and
// stays in clear. An unknown purpose gets the sizes of purpose 0 but never security.
QueueSizes PurposeQueueSizes(CHANNELPURPOSE purpose)
{
    switch (purpose) {
    case 0:
    case 1:
    case 4:
        return {2, 4096, 2, 4096, true};
    case 5:
        return {2, 4096, 4, 4096, true};
    case 2:
    case 6:
    case 7:
        return {2, 1024, 2, 1024, false};
    case 3:
        return {2, 1024, 4, 1024, false};
    default:
        return {2, 4096, 2, 4096, false};
    }
}

// Puts the channel at the front. It relies on the zeroed allocation for a null pPrev, so a channel
// must not be linked twice.
void LinkChannel(CHANNEL* channel)
{
    std::lock_guard<std::recursive_mutex> lock(s_ChannelListCritSec);
    channel->pNext = s_pFirstChannel;
    if (s_pFirstChannel != nullptr)
        s_pFirstChannel->pPrev = channel;
    s_pFirstChannel = channel;
}

// Must run before the block is freed, since the neighbours and the head still point into it. The
// channel's own links are left as they were.
void UnlinkChannel(CHANNEL* channel)
{
    std::lock_guard<std::recursive_mutex> lock(s_ChannelListCritSec);
    if (channel->pPrev != nullptr)
        channel->pPrev->pNext = channel->pNext;
    else
        s_pFirstChannel = channel->pNext;
    if (channel->pNext != nullptr)
        channel->pNext->pPrev = channel->pPrev;
}

CHANNEL* FirstChannel()
{
    std::lock_guard<std::recursive_mutex> lock(s_ChannelListCritSec);
    return s_pFirstChannel;
}

// The lock is recursive, so a thread that already holds it can take it again without blocking on
// itself. DlexClose destroys the lock and its attributes.
void InitChannelLock(CHANNEL* channel)
{
    pthread_mutexattr_init(&channel->CritSecAttr);
    pthread_mutexattr_settype(&channel->CritSecAttr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&channel->CritSec, &channel->CritSecAttr);
}

// Points the buffers and the context into the allocation behind the block.
void AttachSecurity(CHANNEL* channel)
{
    // Adding 1 to a CHANNEL pointer skips the whole block, so the layout is block, receive, send
    // and work buffer, then context. DlexCreateSpecial must reserve exactly these parts, and a
    // single free releases them together.
    uint8_t* behind = reinterpret_cast<uint8_t*>(channel + 1);
    channel->SecurityEnabled = 1;
    channel->RecvBuffer = behind;
    channel->SendBuffer = behind + DLEX_SECURITY_BUFFER_SIZE;
    channel->WorkBuffer = behind + 2 * DLEX_SECURITY_BUFFER_SIZE;
    channel->SecurityContext = behind + 3 * DLEX_SECURITY_BUFFER_SIZE;
}

} // namespace

namespace dlexinternal {

bool IsInitialized()
{
    return s_DlexInitCount.load() != 0;
}

int InvalidParameter(const char* prefix, const char* text)
{
    DEBUG_LOG(LEVEL_ERROR, "%s: %s\n", prefix, text);
    return EINVAL;
}

// Shared entry check: EILSEQ when the library is stopped, EINVAL for a null or foreign handle, 0
// when usable. DlexClose passes false for checkLibrary because DlexTerminate calls it after the
// count has reached 0.
int CheckChannel(const char* prefix, HCHANNEL hChannel, bool checkLibrary)
{
    if (checkLibrary && !IsInitialized()) {
        DEBUG_LOG(LEVEL_ERROR, "%s: DLEX module is not initialized\n", prefix);
        return EILSEQ;
    }
    if (hChannel == nullptr)
        return InvalidParameter(prefix, "Invalid parameter: hChannel == NULL");
    if (hChannel->Magic != DLEX_CHANNEL_MAGIC) {
        DEBUG_LOG(LEVEL_ERROR, "%s: Invalid HCHANNEL: %p\n", prefix, static_cast<void*>(hChannel));
        return EINVAL;
    }
    return 0;
}

// Closes the device but keeps the channel, which can open a new one later. Clearing CiHandle makes
// a second call harmless and tells the exchange code that a device must be opened first.
void CloseChannel(CHANNEL* channel)
{
    if (channel->CiHandle == nullptr)
        return;
    DEBUG_LOG(LEVEL_INFO, "CloseChannel: Closing ZkCi channel %p (%d)\n", static_cast<void*>(channel->CiHandle),
              channel->ChannelNumber);
    ZkCiClose(channel->CiHandle);
    channel->CiHandle = nullptr;
    channel->ChannelNumber = -1;
}

// Does more than translate: it also records on the channel what the status means for its device.
// Callers must therefore expect NeedsReset to be set, or CiHandle to be null, afterwards.
int CiStatusToSystemErrorCode(CHANNEL* channel, CiStatus status)
{
    // These four statuses map to EBUSY (20) and EPIPE (25, 36, 38). The mark makes the next
    // exchange reset the device if AutoReset is on, or be refused if it is off.
    if (status == 20 || status == 25 || status == 36 || status == 38)
        channel->NeedsReset = 1;
    if (status == CI_STATUS_NO_DEVICES && channel->CiHandle != nullptr) {
        CloseChannel(channel);
        channel->NeedsReset = 1;
    }
    // Statuses outside the table share its last entry: 60 and -1 both become index 41 and so EIO.
    if (status < 0 || status >= SystemErrorCount)
        status = SystemErrorCount - 1;
    return SystemErrorList[status];
}

void NoteUnanswered()
{
    // A running hold keeps its first start time, so repeated failures cannot extend it.
    if (InUnansweredHold())
        return;
    DEBUG_LOG(LEVEL_ERROR, "DLEX: Vsk did not answer; no exchange for %d s\n", static_cast<int>(UnansweredHoldSeconds));
    s_UnansweredSince.store(dlexclock::NowSeconds());
}

void NoteAnswered()
{
    s_UnansweredSince.store(-1);
}

// The hold ends by time alone: started at second 1000, it still holds at 1089 and is over at 1090.
// The old start value may stay stored after that.
bool InUnansweredHold()
{
    int64_t since = s_UnansweredSince.load();
    return since >= 0 && dlexclock::NowSeconds() - since < UnansweredHoldSeconds;
}

// True just for the thread that is preparing this channel. Its nested exchanges skip the lock and
// the reset checks, while other threads take the normal path and wait.
bool IsPreparingCall(const CHANNEL* channel)
{
    return channel->Preparing != 0 && pthread_equal(channel->PreparingThread, pthread_self());
}

void SetPreparing(CHANNEL* channel, bool on)
{
    // The thread is stored before the flag goes up. When the flag goes down the old thread id
    // stays behind, which does no harm because the flag is tested first.
    if (on)
        channel->PreparingThread = pthread_self();
    channel->Preparing = on ? 1 : 0;
}

} // namespace dlexinternal

extern "C" {

void DlexInitialize(void* reserved)
{
    int32_t count = ++s_DlexInitCount;
    if (count != 1) {
        DEBUG_LOG(LEVEL_INFO, "DlexInitialize: Init count = %d\n", count);
        return;
    }
    // Without devices the library starts all the same; preparations fail later.
    ZkCiInitialize(reserved);
    // Clears a hold left over from an earlier run of the library in this process.
    NoteAnswered();
    {
        std::lock_guard<std::recursive_mutex> lock(s_ChannelListCritSec);
        s_pFirstChannel = nullptr;
    }
    DlexSec_Initialize();
    DEBUG_LOG(LEVEL_INFO, "DlexInitialize: DLEX module initialized\n");
}

void DlexTerminate(void)
{
    int32_t count = --s_DlexInitCount;
    if (count < 0) {
        // Restores the count after one end too many, so that the next DlexInitialize again sees 1
        // and really starts the library.
        ++s_DlexInitCount;
        DEBUG_LOG(LEVEL_ERROR, "DlexTerminate: Negative init count!\n");
        return;
    }
    if (count > 0) {
        DEBUG_LOG(LEVEL_INFO, "DlexTerminate: Init count = %d\n", count);
        return;
    }
    // The last end closes and frees every channel still listed: handles that
    // callers still keep dangle from here on.
    for (CHANNEL* head = FirstChannel(); head != nullptr; head = FirstChannel())
        DlexClose(head);
    // The order matters: closing the channels above still calls into the security component and
    // ZkCi, so both are shut down afterwards.
    DlexSec_Terminate();
    DEBUG_LOG(LEVEL_INFO, "DlexTerminate: DLEX module terminated\n");
    ZkCiTerminate();
}

int DlexCreateSpecial(HCHANNEL* phChannel, CHANNELPURPOSE Purpose)
{
    const char* prefix = "DlexCreate";
    if (!IsInitialized()) {
        DEBUG_LOG(LEVEL_ERROR, "%s: DLEX module is not initialized\n", prefix);
        return EILSEQ;
    }
    if (phChannel == nullptr)
        return InvalidParameter(prefix, "Invalid parameter: phChannel == NULL");
    *phChannel = nullptr;

    QueueSizes sizes = PurposeQueueSizes(Purpose);
    // A support answer of -1 also counts as true here, so the buffers are reserved; PrepareSteps
    // asks again once a device is open.
    bool secure = sizes.maySecure && DlexIsSecuritySupported() != 0;
    size_t bytes = sizeof(CHANNEL);
    if (secure)
        bytes += 3 * DLEX_SECURITY_BUFFER_SIZE + DlexSec_GetContextSize();
    // Plain calloc: running out of memory is a result here, not an exception.
    CHANNEL* channel = static_cast<CHANNEL*>(calloc(1, bytes));
    if (channel == nullptr) {
        DEBUG_LOG(LEVEL_ERROR, "DlexCreate: Can't allocate CHANNEL structure\n");
        return ENOMEM;
    }
    // Just the non-zero values are set. The links, the device handle, NeedsReset, AutoReset and
    // Preparing rely on calloc. No device is opened here; the first exchange, send, receive or
    // reset does that.
    channel->Magic = DLEX_CHANNEL_MAGIC;
    channel->ChannelNumber = -1;
    channel->Purpose = Purpose;
    channel->SendQueueDepth = sizes.sendDepth;
    channel->SendPacketSize = sizes.sendSize;
    channel->RecvQueueDepth = sizes.recvDepth;
    channel->RecvPacketSize = sizes.recvSize;
    channel->Priority = 0;
    channel->RecvTimeout = s_DefaultRecvTimeout;
    if (secure) {
        AttachSecurity(channel);
        int rc = DlexSec_CreateChannel(channel);
        if (rc != 0) {
            DEBUG_LOG(LEVEL_ERROR, "DlexCreate: Security initialization failed\n");
            // The channel has neither a lock nor a place in the list yet, so freeing the block is
            // all the undoing done here.
            channel->Magic = DLEX_CHANNEL_DEAD;
            free(channel);
            return rc;
        }
    }
    InitChannelLock(channel);
    // Comes last, because DlexTerminate can close a listed channel and DlexClose expects a working
    // lock and a valid magic.
    LinkChannel(channel);
    *phChannel = channel;
    DEBUG_LOG(LEVEL_INFO, "DlexCreate: Created CHANNEL %p\n", static_cast<void*>(channel));
    return 0;
}

int DlexCreate(HCHANNEL* phChannel)
{
    return DlexCreateSpecial(phChannel, 0);
}

// Takes no channel lock: closing a channel another thread still uses is the
// caller's fault.
int DlexClose(HCHANNEL hChannel)
{
    int rc = CheckChannel("DlexClose", hChannel, false);
    if (rc != 0)
        return rc;
    // Unlinking comes first, so the closing loop in DlexTerminate moves on to the next head.
    UnlinkChannel(hChannel);
    CloseChannel(hChannel);
    pthread_mutex_destroy(&hChannel->CritSec);
    pthread_mutexattr_destroy(&hChannel->CritSecAttr);
    hChannel->Magic = DLEX_CHANNEL_DEAD;
    // The security context lies inside the channel's own allocation, so it has to be closed before
    // the free.
    DlexSec_CloseChannel(hChannel);
    DEBUG_LOG(LEVEL_INFO, "DlexClose: Closed CHANNEL %p\n", static_cast<void*>(hChannel));
    free(hChannel);
    return 0;
}

// Answers 1 or 0, or an error code for a bad handle, so callers must not treat every non-zero
// result as "yes". A new channel answers 1 because it has no device yet.
int DlexNeedsReset(HCHANNEL hChannel)
{
    int rc = CheckChannel("DlexNeedsReset", hChannel);
    if (rc != 0)
        return rc;
    return (hChannel->CiHandle == nullptr || hChannel->NeedsReset) ? 1 : 0;
}

int DlexGetDefaultRecvTimeout(int32_t* pRecvTimeout)
{
    const char* prefix = "DlexGetDefaultRecvTimeout";
    if (!IsInitialized()) {
        DEBUG_LOG(LEVEL_ERROR, "%s: DLEX module is not initialized\n", prefix);
        return EILSEQ;
    }
    if (pRecvTimeout == nullptr)
        return InvalidParameter(prefix, "Invalid parameter: pRecvTimeout == NULL");
    *pRecvTimeout = s_DefaultRecvTimeout;
    return 0;
}

int DlexSetDefaultRecvTimeout(int32_t RecvTimeout)
{
    const char* prefix = "DlexSetDefaultRecvTimeout";
    if (!IsInitialized()) {
        DEBUG_LOG(LEVEL_ERROR, "%s: DLEX module is not initialized\n", prefix);
        return EILSEQ;
    }
    if (RecvTimeout <= 0)
        return InvalidParameter(prefix, "Invalid parameter: RecvTimeout <= 0");
    // Reaches channels created from now on, and those later set to 0 through DlexSetRecvTimeout.
    s_DefaultRecvTimeout = RecvTimeout;
    return 0;
}

int DlexGetRecvTimeout(HCHANNEL hChannel, int32_t* pRecvTimeout)
{
    const char* prefix = "DlexGetRecvTimeout";
    int rc = CheckChannel(prefix, hChannel);
    if (rc != 0)
        return rc;
    if (pRecvTimeout == nullptr)
        return InvalidParameter(prefix, "Invalid parameter: pRecvTimeout == NULL");
    *pRecvTimeout = hChannel->RecvTimeout;
    return 0;
}

int DlexSetRecvTimeout(HCHANNEL hChannel, int32_t RecvTimeout)
{
    const char* prefix = "DlexSetRecvTimeout";
    int rc = CheckChannel(prefix, hChannel);
    if (rc != 0)
        return rc;
    if (RecvTimeout < 0)
        return InvalidParameter(prefix, "Invalid parameter: RecvTimeout < 0");
    // Zero copies the default of this moment; a later change of the default does not follow.
    hChannel->RecvTimeout = RecvTimeout != 0 ? RecvTimeout : s_DefaultRecvTimeout;
    return 0;
}

int DlexGetAutoReset(HCHANNEL hChannel, int32_t* pAutoReset)
{
    const char* prefix = "DlexGetAutoReset";
    int rc = CheckChannel(prefix, hChannel);
    if (rc != 0)
        return rc;
    if (pAutoReset == nullptr)
        return InvalidParameter(prefix, "Invalid parameter: pAutoReset == NULL");
    *pAutoReset = hChannel->AutoReset;
    return 0;
}

int DlexSetAutoReset(HCHANNEL hChannel, int32_t AutoReset)
{
    int rc = CheckChannel("DlexSetAutoReset", hChannel);
    if (rc != 0)
        return rc;
    hChannel->AutoReset = AutoReset;
    return 0;
}

// Without a result, a bad handle shows up just in the log.
void DlexSetAbortEvent(HCHANNEL hChannel, uint64_t Event)
{
    if (CheckChannel("DlexSetAbortEvent", hChannel) == 0)
        hChannel->AbortEvent = Event;
}

int DlexSetInitCallback(HCHANNEL hChannel, DLEX_INIT_CALLBACK InitCallback, uint64_t InitContext)
{
    int rc = CheckChannel("DlexSetInitCallback", hChannel);
    if (rc != 0)
        return rc;
    // Takes effect at the next preparation, not at once: a channel that is already open runs the
    // callback after its next reset. A null callback skips that step.
    hChannel->InitCallback = InitCallback;
    hChannel->InitContext = InitContext;
    return 0;
}

} // extern "C"
