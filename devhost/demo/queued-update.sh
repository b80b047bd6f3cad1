#!/bin/sh
# devhost/demo/queued-update.sh [--interrupt]
#
# Inside devhost/enter, with a seed holding an update task queue for Krt in an
# automatic mode: plays the host around the installed service, /opt/krt/bin/krt
# /svc, until the queue is done. It starts the service; each time the service
# asks the host for a reboot it reboots the host (host_reboot of
# devhost/lib/host-boot.sh: the service finishes its walk, leaves on SIGUSR1,
# the host boots, the service starts as after a boot); it is done when no
# entry is Pending or InProgress and the Settings page's MessageID reads
# "VskQueuedUpdateCompleted".
#
# --interrupt first cuts the service off in the middle of its first
# installation, as a power loss of the service would: once vsksim shows the
# first entry marked InProgress and the component has recorded its pid, the
# service is killed (SIGKILL, by the pid in its pid file), the orphaned
# component is ended by its recorded pid, and the service is started again.
#
# Every wait is bounded (QU_STEP_WAIT seconds, default 180, for each walk or
# reboot; QU_MAX_BOOTS boots, default 3). A bound reached, or a service that
# ended by itself, fails with exit 1 and the tail of the service's logs.
set -u

. "${KRT_DEVHOST:?queued-update.sh runs inside devhost/enter}/lib/host-boot.sh"

HERE=$(cd "$(dirname "$0")" && pwd)
STATE=${KRT_DEVHOST_STATE:-/run/devhost}
DONE_MESSAGE=VskQueuedUpdateCompleted

qu_log_tail() {
  local log
  echo "--- $STATE/service.log (end)"
  tail -n 20 "$STATE/service.log" 2>/dev/null
  log=$(ls -t /var/tmp/krt/krtservice_*.log 2>/dev/null | head -n 1)
  [ -z "$log" ] || { echo "--- $log (end)"; tail -n 40 "$log"; }
}

qu_fail() {
  echo "queued-update: $*" >&2
  qu_log_tail >&2
  exit 1
}

qu_progress() {
  "$HERE/queue-summary" --progress
}

qu_field() {
  printf '%s\n' "$1" | tr ' ' '\n' | sed -n "s/^$2=//p"
}

qu_done() {
  local p
  p=$(qu_progress) || return 1
  [ "$(qu_field "$p" open)" = 0 ] && [ "$(qu_field "$p" message)" = "$DONE_MESSAGE" ]
}

qu_now() {
  date +%s
}

# The component the first installation started: its pid, once it recorded one.
qu_component_pid() {
  tail -n 1 "$STATE/vmexe/calls" 2>/dev/null | python3 -c 'import json, sys; print(json.load(sys.stdin)["pid"])' \
    2>/dev/null
}

qu_interrupt() {
  local deadline pid component
  service_start || qu_fail "the service did not start"
  deadline=$(($(qu_now) + ${QU_STEP_WAIT:-180}))
  until [ "$(qu_field "$(qu_progress)" marked)" = 1 ] && component=$(qu_component_pid) && [ -n "$component" ]; do
    [ "$(qu_now)" -lt "$deadline" ] || qu_fail "no entry marked InProgress with its component running"
    hb_service_pid >/dev/null || qu_fail "the service ended by itself"
    sleep 0.2
  done
  pid=$(hb_pid_file_pid)
  hb_is_service "$pid" || qu_fail "the pid file names no service ($pid)"
  echo "queued-update: entry 1 InProgress, component pid $component: killing the service (pid $pid)"
  kill -KILL "$pid"
  hb_wait 10 "end of the killed service" hb_not_service "$pid" || qu_fail "the killed service lives on"
  [ "$pid" != "$HOST_SERVICE_PID" ] || wait "$pid" 2>/dev/null
  kill -KILL "$component" 2>/dev/null || qu_fail "the orphaned component (pid $component) is gone already"
  echo "queued-update: orphaned component ended; starting the service again"
  service_start || qu_fail "the service did not start again"
}

# Reboots on each reboot request until the queue is done.
qu_walk() {
  local boots=0 deadline
  [ -n "$(hb_service_pid)" ] || service_start || qu_fail "the service did not start"
  deadline=$(($(qu_now) + ${QU_STEP_WAIT:-180}))
  while :; do
    if hb_request_waits; then
      boots=$((boots + 1))
      [ "$boots" -le "${QU_MAX_BOOTS:-3}" ] || qu_fail "more than ${QU_MAX_BOOTS:-3} reboots asked for"
      echo "queued-update: reboot $boots asked for: $(wait_reboot_request)"
      host_reboot || qu_fail "the host did not boot"
      deadline=$(($(qu_now) + ${QU_STEP_WAIT:-180}))
      continue
    fi
    if qu_done; then
      echo "queued-update: queue done after $boots reboot(s)"
      service_stop || qu_fail "the service did not stop"
      return 0
    fi
    hb_service_pid >/dev/null || qu_fail "the service ended by itself: $(qu_progress)"
    [ "$(qu_now)" -lt "$deadline" ] || qu_fail "no reboot request and no finished queue within ${QU_STEP_WAIT:-180} s: $(qu_progress)"
    sleep 0.5
  done
}

case "${1:-}" in
  --interrupt) qu_interrupt ;;
  '') ;;
  *) echo "usage: queued-update.sh [--interrupt]" >&2; exit 2 ;;
esac
qu_walk
