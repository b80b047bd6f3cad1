# host-boot.sh: the stand-in host's boot cycle, sourced (POSIX sh) by tests
# and the demo inside devhost/enter. It acts only on processes it started
# itself or that the pid file names, and only when /proc/PID/cmdline shows
# a live "krt /svc". Every wait is bounded; a wait that runs out, or anything
# else that goes wrong, returns 1 with a "host-boot:" line on stderr.
#
#   service_start        starts the installed service, /opt/krt/bin/krt /svc
#                        from /opt/krt/bin, in the background (output to
#                        $STATE/service.log) and waits up to HOST_START_WAIT
#                        seconds (default 20) for /var/run/krtd.pid to name
#                        it; HOST_SERVICE_PID is its pid
#   service_stop         ends the service as a shutdown does: SIGUSR1, then
#                        SIGKILL when it has not ended after HOST_STOP_GRACE
#                        seconds (default 30, and a line on stderr says so);
#                        without a service it does nothing
#   wait_reboot_request  waits up to HOST_REBOOT_WAIT seconds (default 60)
#                        for a reboot request in $STATE/reboots (written by
#                        "esxcli system shutdown reboot") that no boot has
#                        consumed yet, and prints it
#   host_reboot          the boot: stops the service as service_stop does;
#                        sets the boot time ($STATE/boottime) to now, which
#                        lies more than 5 s after the previous boot (it waits
#                        for that when the previous boot is that recent);
#                        removes /var/run/krtd.pid, /tmp/ZKBXM and the media
#                        mounts the stand-ins made; makes pending components
#                        active (devhost/lib/hoststate.py boot); runs the boot
#                        actions; marks the reboot requests consumed; starts
#                        the service again when it ran before
#
# Boot actions are the executable files of $STATE/boot.d, run in name order
# with no arguments; the scenario key boot.action=FILE puts one there
# (devhost/lib/host-scenario.sh). One that fails fails the boot.
# STATE is $KRT_DEVHOST_STATE (default /run/devhost).

HOST_SERVICE_PID_FILE=/var/run/krtd.pid
HOST_SERVICE_DIR=/opt/krt/bin
HOST_BXM_MARK=/tmp/ZKBXM
HOST_SERVICE_PID=""

. "${KRT_DEVHOST:?host-boot.sh runs inside devhost/enter, which sets KRT_DEVHOST}/lib/hostfiles.sh"

hb_state() {
  echo "${KRT_DEVHOST_STATE:-/run/devhost}"
}

hb_fail() {
  echo "host-boot: $*" >&2
  return 1
}

# Refuses to act outside a sandbox, on the machine's own processes and files.
hb_guard() {
  is_tmpfs / || hb_fail "/ is no sandbox root (no tmpfs mounted there)" || return 1
  [ -d "$(hb_state)/calls" ] || hb_fail "no stand-in host state in $(hb_state)"
}

hb_now_us() {
  date +%s%6N
}

# hb_wait SECONDS WHAT COMMAND...: runs COMMAND until it succeeds; fails
# saying what it waited for when SECONDS have passed.
hb_wait() {
  local seconds=$1 what=$2 deadline
  shift 2
  deadline=$(($(hb_now_us) + seconds * 1000000))
  while ! "$@"; do
    [ "$(hb_now_us)" -lt "$deadline" ] || hb_fail "no $what within $seconds s" || return 1
    sleep 0.1
  done
}

# Whether PID has ended: gone, or a zombie not yet reaped.
hb_ended() {
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -c1)
  [ -z "$state" ] || [ "$state" = Z ]
}

# Whether PID is a live (not a zombie) "krt /svc".
hb_is_service() {
  local pid=$1 args
  case $pid in '' | *[!0-9]* | 0*) return 1 ;; esac
  ! hb_ended "$pid" || return 1
  args=$(tr '\0' '\n' 2>/dev/null <"/proc/$pid/cmdline") || return 1
  [ "$(printf '%s\n' "$args" | wc -l)" -eq 2 ] &&
    [ "$(printf '%s\n' "$args" | sed -n 2p)" = /svc ] &&
    [ "$(basename -- "$(printf '%s\n' "$args" | sed -n 1p)")" = krt ]
}

hb_pid_file_pid() {
  head -n 1 "$HOST_SERVICE_PID_FILE" 2>/dev/null | tr -d ' \t\r'
}

# The running service's pid: the pid file's, else the one started here.
hb_service_pid() {
  local pid
  pid=$(hb_pid_file_pid)
  if hb_is_service "$pid"; then
    echo "$pid"
  elif hb_is_service "$HOST_SERVICE_PID"; then
    echo "$HOST_SERVICE_PID"
  else
    return 1
  fi
}

hb_not_service() {
  ! hb_is_service "$1"
}

hb_names_started() {
  [ "$(hb_pid_file_pid)" = "$HOST_SERVICE_PID" ] && hb_is_service "$HOST_SERVICE_PID"
}

# Until the started process is "krt /svc" it may still be the shell that
# runs it, or a wrapper: only its end is an end.
hb_started_or_ended() {
  hb_names_started || hb_ended "$HOST_SERVICE_PID"
}

service_start() {
  local pid log
  hb_guard || return 1
  if pid=$(hb_service_pid); then
    hb_fail "the service runs already (pid $pid)" || return 1
  fi
  [ -x "$HOST_SERVICE_DIR/krt" ] || hb_fail "no service program $HOST_SERVICE_DIR/krt" || return 1
  log=$(hb_state)/service.log
  (cd "$HOST_SERVICE_DIR" && exec ./krt /svc) </dev/null >>"$log" 2>&1 &
  HOST_SERVICE_PID=$!
  hb_wait "${HOST_START_WAIT:-20}" "pid file naming the service (pid $HOST_SERVICE_PID)" \
    hb_started_or_ended || return 1
  hb_names_started ||
    hb_fail "the service (pid $HOST_SERVICE_PID) ended at its start; $log ends with: $(tail -n 5 "$log")"
}

service_stop() {
  local pid other grace
  hb_guard || return 1
  other=$(hb_pid_file_pid)
  pid=$(hb_service_pid) || {
    [ -z "$other" ] || echo "host-boot: $HOST_SERVICE_PID_FILE names $other, no krt /svc: left alone" >&2
    return 0
  }
  grace=${HOST_STOP_GRACE:-30}
  kill -USR1 "$pid" 2>/dev/null || true
  if ! hb_wait "$grace" "end of the service (pid $pid) after SIGUSR1" hb_not_service "$pid" 2>/dev/null; then
    echo "host-boot: the service (pid $pid) did not end within $grace s of SIGUSR1: killed" >&2
    ! hb_is_service "$pid" || kill -KILL "$pid" 2>/dev/null || true
    hb_wait 10 "end of the service (pid $pid) after SIGKILL" hb_not_service "$pid" || return 1
  fi
  # A service started here is this shell's child: collect it.
  [ "$pid" != "$HOST_SERVICE_PID" ] || wait "$pid" 2>/dev/null || true
  return 0
}

hb_requests() {
  local file
  file=$(hb_state)/reboots
  [ -f "$file" ] || { echo 0; return; }
  wc -l <"$file" | tr -d ' '
}

hb_consumed() {
  cat "$(hb_state)/reboots.consumed" 2>/dev/null || echo 0
}

hb_request_waits() {
  [ "$(hb_requests)" -gt "$(hb_consumed)" ]
}

wait_reboot_request() {
  hb_guard || return 1
  hb_wait "${HOST_REBOOT_WAIT:-60}" "reboot request" hb_request_waits || return 1
  sed -n "$(($(hb_consumed) + 1))p" "$(hb_state)/reboots"
}

# The previous boot: $STATE/boottime, else the machine's own.
hb_boot_time() {
  local file
  file=$(hb_state)/boottime
  if [ -f "$file" ]; then
    cat "$file"
  else
    echo $(($(hb_now_us) - $(awk '{ printf "%d", $1 * 1000000 }' /proc/uptime)))
  fi
}

# Now, the uptime reading a whole second at once; a boot Krt can tell from
# the previous one by more than its 5 s margin.
hb_set_boot_time() {
  local previous earliest wait_us
  previous=$(hb_boot_time)
  earliest=$((previous + 7000000))
  wait_us=$((earliest - $(hb_now_us)))
  if [ "$wait_us" -gt 0 ]; then
    [ "$wait_us" -le 7000000 ] || hb_fail "the previous boot time $previous lies in the future" || return 1
    sleep "$(awk -v us="$wait_us" 'BEGIN { printf "%.3f", us / 1000000 }')"
  fi
  echo $(($(hb_now_us) - 1000000)) >"$(hb_state)/boottime"
}

# What the mount stand-in and vmedia-host mounted does not outlive a boot.
hb_unmount_media() {
  local mounts source target
  mounts=$(hb_state)/mounts
  if [ -f "$mounts" ]; then
    while read -r source target; do
      [ -z "$target" ] || ! mountpoint -q "$target" || /usr/bin/umount -- "$target" ||
        hb_fail "cannot unmount $target (mounted from $source)" || return 1
    done <"$mounts"
    : >"$mounts"
  fi
  "$KRT_DEVHOST/lib/vmedia-host" --boot
}

hb_boot_actions() {
  local action status
  for action in "$(hb_state)"/boot.d/*; do
    [ -f "$action" ] && [ -x "$action" ] || continue
    status=0
    "$action" || status=$?
    [ "$status" -eq 0 ] || hb_fail "boot action $action failed with $status" || return 1
  done
}

host_reboot() {
  local ran=0
  hb_guard || return 1
  if hb_service_pid >/dev/null; then ran=1; fi
  service_stop || return 1
  hb_set_boot_time || return 1
  rm -f "$HOST_SERVICE_PID_FILE"
  rm -rf "$HOST_BXM_MARK"
  hb_unmount_media || return 1
  /usr/bin/python3 "$KRT_DEVHOST/lib/hoststate.py" boot || hb_fail "components did not become active" || return 1
  hb_boot_actions || return 1
  hb_requests >"$(hb_state)/reboots.consumed"
  [ "$ran" -eq 0 ] || service_start
}
