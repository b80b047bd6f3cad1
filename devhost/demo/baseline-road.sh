#!/bin/sh
# devhost/demo/baseline-road.sh [STEP...]
#
# Inside devhost/enter, with a seed holding Krt registered, queued updates on
# and a Pending baseline request whose ISO (Settings UriBaseline) the host's
# virtual media serves, or in the offline environment (KESTREL=1) with the
# baseline at /mnt/boot: the administrator's baseline road through the
# installed krt. (A baseline URI that "krt -set baselineuri=..." writes turns
# queued updates off, and this platform refuses a baseline request then.)
# Each step prints "$ krt ARGS", the command's console text and "exit=N"; a
# step whose command fails ends the road with 1. The steps, in the order they
# run without arguments:
#   undecided     vsksim fails the expanded read of the update task queue: on
#                 this platform the stage and deploy commands take the
#                 baseline road only when the update mode cannot be told from
#                 the queue
#   set           krt -set mode=ondemand
#   stage         krt -stage
#   deploy        krt -deploy
#   boot          the host reboots (host_reboot of devhost/lib/host-boot.sh)
#                 and, as a boot does, starts the service when one is
#                 registered; the step waits for the service's first cycle
#   verify        krt -verify
#   summary       devhost/demo/baseline-summary (fails unless the request
#                 ended Activated with Success)
#   status        krt -status
# Further steps: "deployreboot" (krt -deployreboot, then the boot the
# command asked the host for, as "boot" does) and "start" (starts the
# installed service and waits for its first cycle, as "boot" does for a
# registered one).
# Every wait is bounded (BR_WAIT seconds, default 60).
set -u

. "${KRT_DEVHOST:?baseline-road.sh runs inside devhost/enter}/lib/host-boot.sh"

HERE=$(cd "$(dirname "$0")" && pwd)
INIT_SCRIPT=/etc/init.d/krtd
SYSTEMD_UNIT=/usr/lib/systemd/system/krt.service
ALL_STEPS="undecided set stage deploy boot verify summary status"
# What the service's first cycle logs once it has decided the update mode.
CYCLE_RECORD="Mode of update is detected as"

br_fail() {
  echo "baseline-road: $*" >&2
  exit 1
}

# br_krt ARG...: one administrator's command, from the program's folder.
br_krt() {
  local code
  echo "\$ krt $*"
  (cd /opt/krt/bin && ./krt "$@") 2>&1
  code=$?
  echo "exit=$code"
  return $code
}

br_registered() {
  [ -e "$INIT_SCRIPT" ] || [ -e "$SYSTEMD_UNIT" ]
}

br_cycles() {
  cat /var/tmp/krt/krtservice_*.log 2>/dev/null | grep -c "$CYCLE_RECORD"
}

br_cycle_after() {
  [ "$(br_cycles)" -gt "$1" ]
}

# Starts the service and waits for the first cycle of this start.
br_start() {
  local before
  before=$(br_cycles)
  service_start || br_fail "the service did not start"
  hb_wait "${BR_WAIT:-60}" "first cycle of the service" br_cycle_after "$before" || br_fail "the service ran no cycle"
  echo "(the service's first cycle: $(cat /var/tmp/krt/krtservice_*.log | grep -o "$CYCLE_RECORD.*" | tail -n 1))"
}

# The boot: the service a deploy registered starts with it.
br_boot() {
  echo "\$ (the host reboots)"
  host_reboot || br_fail "the host did not boot"
  if br_registered && ! hb_service_pid >/dev/null; then
    br_start
  fi
}

br_step() {
  case $1 in
    undecided)
      vsksimctl --quiet '{"cmd":"fault","name":"redfish_status","status":200,"body":"{not json","method":"GET","path":"/redfish/v1/UpdateService/UpdateTaskQueue/?$expand=."}' ||
        br_fail "vsksim took no fault"
      ;;
    set) br_krt -set mode=ondemand ;;
    stage) br_krt -stage ;;
    deploy) br_krt -deploy ;;
    deployreboot)
      br_krt -deployreboot || return 1
      HOST_REBOOT_WAIT=${BR_WAIT:-60} wait_reboot_request >/dev/null || br_fail "no reboot asked for"
      br_boot
      ;;
    boot) br_boot ;;
    start) br_start ;;
    verify) br_krt -verify ;;
    status) br_krt -status ;;
    summary) "$HERE/baseline-summary" ;;
    *) echo "baseline-road: no step $1 (steps: $ALL_STEPS deployreboot start)" >&2; exit 2 ;;
  esac
}

[ $# -gt 0 ] || set -- $ALL_STEPS
for step in "$@"; do
  br_step "$step" || exit 1
  echo
done
exit 0
