#!/bin/sh
# bench/idle_service.sh [CYCLES]
#
# What the idle service costs: runs "krt /svc" in devhost/enter on krt.json
# with Krt registered (polling interval INTERVAL minutes, default 2) until it
# has run CYCLES automatic cycles (default 3), and beside it, for the same
# time, bench/idle/idle_loop, a bare Qt program turning as the idle service
# does (1 s of events, a 5 s sleep). Prints each one's peak resident set
# (VmHWM) and CPU time, and the service's figures over the bare program's.
# The CPU time is the scheduler's count of nanoseconds on a CPU, summed over
# the program's threads (/proc/PID/task/*/schedstat) and shown in ms: the
# 10 ms ticks of utime and stime read 0 for the bare program. Fails (exit 1)
# when the service's peak is above 1.8 x the bare program's, its goal. Needs
# root (namespaces, FUSE); builds what it runs first. BUILD_DIR (default
# build/) and INTERVAL may be set.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
cycles=${1:-3}
interval=${INTERVAL:-2}
case $cycles in ''|*[!0-9]*|0) echo "idle_service: CYCLES must be a positive number" >&2; exit 2 ;; esac
case $interval in ''|*[!0-9]*|0) echo "idle_service: INTERVAL must be a positive number" >&2; exit 2 ;; esac
bench=idle_service
. "$top/bench/prepare.sh"
bench_prepare krt idle_loop vsksim

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo '[]' | "$top/devhost/lib/make-queue-seed" --set "root.PollingIntervalInMinutes=$interval" \
  --set root.ServiceState=Stopped - "$work/seed.json" >/dev/null

# Inside: both programs start together; once the service's log shows the
# last cycle's update mode and one more turn has passed, both are measured
# while they still run, then stopped.
KRT_BUILD_DIR=$build BENCH_CYCLES=$cycles BENCH_INTERVAL=$interval \
BENCH_IDLE_LOOP=$build/bench/idle/idle_loop \
  "$top/devhost/enter" --seed "$work/seed.json" -- /bin/sh -c '
set -eu
# "VmHWM-kB cpu-milliseconds" of a live process.
figures() {
  hwm=$(awk "/^VmHWM:/ { print \$2 }" "/proc/$1/status")
  cpu=$(cat /proc/$1/task/*/schedstat | awk "{ ns += \$1 } END { printf \"%.3f\", ns / 1e6 }")
  echo "$hwm $cpu"
}
cycles_done() {
  cat /var/tmp/krt/*.log 2>/dev/null | grep -c "Mode of update is detected as" || true
}
(cd /opt/krt/bin && exec ./krt /svc) >/tmp/service.out 2>&1 &
svc=$!
"$BENCH_IDLE_LOOP" &
bare=$!
started=$(date +%s)
limit=$(( (BENCH_CYCLES * BENCH_INTERVAL * 60) + BENCH_CYCLES * 30 + 60 ))
while [ "$(cycles_done)" -lt "$BENCH_CYCLES" ]; do
  if ! kill -0 "$svc" 2>/dev/null; then
    echo "idle_service: the service ended early:" >&2; tail -n 20 /tmp/service.out >&2; exit 1
  fi
  if [ $(( $(date +%s) - started )) -gt "$limit" ]; then
    echo "idle_service: $BENCH_CYCLES cycles did not come within $limit s" >&2; exit 1
  fi
  sleep 1
done
sleep 6
elapsed=$(( $(date +%s) - started ))
set -- $(figures "$svc") $(figures "$bare")
kill -USR1 "$svc" "$bare"
wait "$svc" || true
wait "$bare" || true
echo "cycles=$BENCH_CYCLES interval=${BENCH_INTERVAL}min time=${elapsed}s"
printf "%-12s %12s %10s\n" program "VmHWM(kB)" "CPU(ms)"
printf "%-12s %12s %10s\n" "krt /svc" "$1" "$2"
printf "%-12s %12s %10s\n" idle_loop "$3" "$4"
awk -v a="$1" -v b="$2" -v c="$3" -v d="$4" "BEGIN {
  printf \"ratio        %12.2f %10s\n\", a / c, (d > 0 ? sprintf(\"%.2f\", b / d) : \"n/a\")
  if (a > 1.8 * c) {
    printf \"idle_service: the service peaks at %.2f x the bare program (goal 1.8)\n\", a / c > \"/dev/stderr\"
    exit 1
  }
}"
'
