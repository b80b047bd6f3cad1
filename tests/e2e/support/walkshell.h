// Shell functions for a test of the queue's walk in the stand-in host.
#pragma once

namespace e2e {

// host-boot.sh's functions, then $S the stand-ins' state and $Q the update
// task queue; "until_true COMMAND..." runs COMMAND until it succeeds, for 60 s
// at most, and else ends the script saying what it waited for; "entry N"
// prints entry N's document, "state N" its State, "entry_is N STATE" tells
// whether it holds that State; "component_runs" whether a stand-in component
// has started.
extern const char* const kWalkShell;

} // namespace e2e
