// DLEX::Channel, the owning wrapper of a channel handle, and the process-wide
// command sequence counter.
#include <errno.h>

#include <atomic>

#include "dlexapi.h"

namespace {

std::atomic<uint32_t> nextSequenceNumber(0);

bool IsReservedSequence(uint16_t sequence)
{
    return sequence == 0 || sequence == 0xFFFF;
}

} // namespace

namespace DLEX {

Channel::Channel(CHANNELPURPOSE purpose) : hChannel(nullptr), Status(0), Owned(false)
{
    Status = DlexCreateSpecial(&hChannel, purpose);
    Owned = true;
}

int Channel::Close()
{
    if (hChannel == nullptr) {
        Status = 0;
    } else if (!Owned) {
        Status = EOPNOTSUPP;
    } else {
        Status = DlexClose(hChannel);
        hChannel = nullptr;
        Owned = false;
    }
    return Status;
}

// One atomic step per number, so threads never share one; 0 and 0xFFFF are
// skipped, which takes at most two more steps.
uint16_t Channel::GetNextSequenceNumber()
{
    uint16_t sequence = static_cast<uint16_t>(++nextSequenceNumber);
    for (int extra = 0; extra < 2 && IsReservedSequence(sequence); ++extra)
        sequence = static_cast<uint16_t>(++nextSequenceNumber);
    return sequence;
}

void Channel::UpdateSequenceNumber(PACKET* packet)
{
    packet->Header.Sequence = GetNextSequenceNumber();
}

} // namespace DLEX
