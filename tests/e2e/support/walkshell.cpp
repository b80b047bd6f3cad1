/*
 * Holds shell text that goes in front of a test's script; it needs KRT_DEVHOST set, and until_true
 * ends the whole script with status 1 when hb_wait fails.
 */
#include "walkshell.h"

namespace e2e {

const char* const kWalkShell = R"SH(
. "$KRT_DEVHOST/lib/host-boot.sh"
S=$(hb_state)
Q=/redfish/v1/UpdateService/UpdateTaskQueue
until_true() { hb_wait 60 "$*" "$@" || { echo "gave up waiting for: $*"; exit 1; }; }
entry() { vsksimctl "{\"cmd\":\"resource\",\"path\":\"$Q/$1/\"}"; }
state() { entry "$1" | python3 -c 'import json, sys; print(json.load(sys.stdin)["document"]["State"])'; }
entry_is() { [ "$(state "$1")" = "$2" ]; }
component_runs() { [ -s "$S/vmexe/calls" ]; }
)SH";

} // namespace e2e
