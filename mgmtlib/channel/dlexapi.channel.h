// The channel control block, shared by the channel layer and the security
// component. Nobody else looks inside an HCHANNEL.
#pragma once

#include <pthread.h>
#include <stdint.h>

#include "dlexapi.h"
#include "zkci.linux.h"

// "Chan" little-endian while the channel lives; DLEX_CHANNEL_DEAD once closed.
#define DLEX_CHANNEL_MAGIC 0x6E616843ull
#define DLEX_CHANNEL_DEAD 0xDEADBEEFull

enum { DLEX_SECURITY_BUFFER_SIZE = 4096 };

struct CHANNEL
{
    uint64_t Magic;
    CHANNELPURPOSE Purpose;
    uint64_t SendQueueDepth;
    uint64_t SendPacketSize;
    uint64_t RecvQueueDepth;
    uint64_t RecvPacketSize;
    uint32_t Priority;
    int32_t RecvTimeout; // ms
    ZKCI_HANDLE CiHandle;
    uint64_t AbortEvent;
    pthread_mutex_t CritSec;
    pthread_mutexattr_t CritSecAttr;
    DLEX_INIT_CALLBACK InitCallback;
    uint64_t InitContext;
    int32_t SecurityEnabled;
    void* SecurityContext;
    uint8_t* RecvBuffer; // encrypted packet as read
    uint8_t* SendBuffer; // encrypted packet to write
    uint8_t* WorkBuffer; // scratch of the security component
    int32_t Negotiating; // packets pass in clear while set
    int32_t NeedsReset;
    int32_t AutoReset;
    int32_t Preparing;
    int32_t ChannelNumber;
    CHANNEL* pPrev; // towards the head (newer)
    CHANNEL* pNext; // away from the head (older)
    // The thread running the preparation: only its own calls may bypass the
    // channel lock while Preparing is set.
    pthread_t PreparingThread;
    // The last preparation failed on a refusal of the management processor.
    int32_t PrepareRefused;
};
