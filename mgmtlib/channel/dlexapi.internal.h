// Steps of the channel layer shared by its source files. Not for users of the
// library.
#pragma once

#include "debuglog.internal.h"
#include "dlexapi.channel.h"
#include "zkci.linux.h"

namespace dlexinternal {

bool IsInitialized();

// The validity tests every operation on a handle starts with: library
// started (unless checkLibrary is false), handle not null, handle alive.
// Returns 0, or 84 / 22 after the "PREFIX: ..." line.
int CheckChannel(const char* prefix, HCHANNEL hChannel, bool checkLibrary = true);
// Logs "PREFIX: TEXT" at error level and returns 22.
int InvalidParameter(const char* prefix, const char* text);

// Closes the channel's device, if it holds one.
void CloseChannel(CHANNEL* channel);
// The channel layer's result for a device status; marks the channel on the
// statuses that need a new device.
int CiStatusToSystemErrorCode(CHANNEL* channel, CiStatus status);

// A management processor that left a command unanswered through its whole
// retry budget (or a reset-and-verify through its limit) is not asked again
// for a while: every exchange fails at once with 110 until the hold ends, so
// that a silent peer costs a run one budget, not one per request. The hold
// is shorter than the service's shortest polling interval, so each cycle
// tries afresh. Noted again during a hold, it does not start anew.
void NoteUnanswered();
// A reply arrived: the hold ends.
void NoteAnswered();
bool InUnansweredHold();

// Calls the preparation makes on its own channel, from its own thread.
bool IsPreparingCall(const CHANNEL* channel);
void SetPreparing(CHANNEL* channel, bool on);

} // namespace dlexinternal
