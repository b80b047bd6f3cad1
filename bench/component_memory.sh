#!/bin/sh
# bench/component_memory.sh
#
# What installing a component costs in memory: runs "krt /svc" in
# devhost/enter (Mode AutoDeploy) once on an empty update task queue, for its
# idle figures, and once per queued ".vmexe" component of 1 MiB, 256 MiB and
# 1 GiB (archives made on the fly: the stand-in component beside a payload
# entry of that many random bytes, stored as they do not compress, so that
# the archive downloaded is of that size too), and once on an archive whose
# payload entry declares 3 GiB but holds a few bytes. The simulator serves
# the archives from a folder in the build tree, which the stand-in host sees.
# Each run ends when the service's cycle is over; the service's peak resident
# set (VmHWM) and peak virtual size (VmPeak) are read while it still runs.
#
# Prints one line per run, with the peak resident set over the idle one, the
# peak virtual size's growth over the idle one, the bytes the repository sent
# and the run's wall time. Fails (exit 1) when a component is not installed
# or fewer bytes than its size were downloaded, when a peak reaches 2 x the
# idle one, or when the lying archive is not refused or its declared size
# shows in the virtual size. Needs root (namespaces, FUSE); builds what it
# runs first. Needs 1.3 GiB free in the build tree for the archives, and
# memory for what the service downloads and unpacks (the stand-in host's root
# is in memory). BUILD_DIR (default build/) may be set. A few minutes.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
bench=component_memory
. "$top/bench/prepare.sh"
bench_prepare krt vsksim

work=$(mktemp -d)
# The repository folder: in the build tree, which the stand-in host shows at
# its own path, and not on its memory-backed root.
mkdir -p "$build/bench"
packages=$(mktemp -d "$build/bench/component_memory.XXXXXX")
trap 'rm -rf "$work" "$packages"' EXIT
# NAME:SIZE of each run with a component; the payload of "lying" declares
# LYING_SIZE.
readonly CASES="1m:1048576 256m:268435456 1g:1073741824 lying:5"
readonly LYING_SIZE=3221225472
# Bytes per second of a download at its slowest: a twentieth of what the
# stand-in host reaches.
readonly SLOWEST_RATE=1000000

# PACKAGE SIZE [DECLARED]: the stand-in component's package with a payload
# entry of SIZE random bytes, stored; DECLARED writes another uncompressed
# size into the entry's local header and central directory of a deflated one.
make_package() {
  "$top/devhost/lib/make-package" --layout vmexe "$1" >/dev/null
  python3 - "$@" <<'PY'
import os, struct, sys, zipfile
path, size = sys.argv[1], int(sys.argv[2])
method = zipfile.ZIP_DEFLATED if len(sys.argv) > 3 else zipfile.ZIP_STORED
with zipfile.ZipFile(path, "a", method) as archive:
    with archive.open("payload.bin", "w", force_zip64=size >= 1 << 31) as entry:
        left = size
        while left > 0:
            entry.write(os.urandom(min(left, 1 << 20)))
            left -= 1 << 20
if len(sys.argv) > 3:
    # The payload is the last entry: its local header and its record in the
    # central directory are the last ones that name it.
    declared = struct.pack("<I", int(sys.argv[3]))
    name = b"payload.bin"
    with open(path, "r+b") as f:
        data = bytearray(f.read())
        for signature, offset, field in ((b"PK\x03\x04", 30, 22), (b"PK\x01\x02", 46, 24)):
            at = data.rfind(signature)
            while data[at + offset:at + offset + len(name)] != name:
                at = data.rfind(signature, 0, at)
            data[at + field:at + field + 4] = declared
        f.seek(0)
        f.write(data)
PY
}

# NAME ENTRIES: the seed of a run.
make_seed() {
  printf '%s' "$2" | "$top/devhost/lib/make-queue-seed" --set root.Mode=AutoDeploy \
    --set root.PollingIntervalInMinutes=60 --set root.ServiceState=Stopped - "$work/$1.json" >/dev/null
}

# The repository entry names the archive and its size; the simulator reads
# its bytes from the folder.
make_seed idle '[]'
for case in $CASES; do
  name=${case%%:*} size=${case#*:}
  if [ "$name" = lying ]; then
    make_package "$packages/$name.zip" "$size" "$LYING_SIZE"
  else
    make_package "$packages/$name.zip" "$size"
  fi
  bytes=$(stat -c %s "$packages/$name.zip")
  make_seed "$name" "[{\"component\": {\"filename\": \"$name.zip\", \"extra\": {\"SizeBytes\": $bytes}}}]"
done

# NAME SECONDS, inside: the simulator takes the repository folder, the
# service runs until its first cycle is over (the queue's entry final, or the
# empty queue's record), for at most SECONDS; prints "VmHWM-kB VmPeak-kB
# STATE SENT-bytes WALL-seconds".
run_case() {
  KRT_BUILD_DIR=$build BENCH_PACKAGES=$packages "$top/devhost/enter" --seed "$work/$1.json" -- /bin/sh -c '
set -eu
vsksimctl "$(python3 -c "import json, sys; print(json.dumps({\"cmd\": \"repository\", \"set\": {\"folder\": sys.argv[1]}}))" \
  "$BENCH_PACKAGES")" >/dev/null
entry_state() {
  vsksimctl "{\"cmd\":\"resource\",\"path\":\"/redfish/v1/UpdateService/UpdateTaskQueue/1/\"}" |
    python3 -c "import json, sys; print(json.load(sys.stdin).get(\"document\", {}).get(\"State\", \"none\"))"
}
over() {
  if [ "$1" = idle ]; then
    cat /var/tmp/krt/*.log 2>/dev/null | grep -q "request is empty and Vsk queue is empty"
  else
    case $(entry_state) in Complete|Exception) return 0 ;; *) return 1 ;; esac
  fi
}
sent() {
  vsksimctl "{\"cmd\":\"counters\"}" |
    python3 -c "import json, sys; print(json.load(sys.stdin)[\"counters\"][\"named\"].get(\"repository.bytes_sent\", 0))"
}
started=$(date +%s.%N)
(cd /opt/krt/bin && exec ./krt /svc) >/tmp/service.out 2>&1 &
svc=$!
n=0
until over "$1"; do
  kill -0 "$svc" 2>/dev/null || { echo "component_memory: the service ended early:" >&2; tail -n 20 /tmp/service.out >&2; exit 1; }
  n=$((n + 1)); [ $n -le $(($2 * 5)) ] || { echo "component_memory: $1: no end within $2 s" >&2; exit 1; }
  sleep 0.2
done
wall=$(awk -v a="$started" -v b="$(date +%s.%N)" "BEGIN { printf \"%.1f\", b - a }")
sleep 1
hwm=$(awk "/^VmHWM:/ { print \$2 }" "/proc/$svc/status")
peak=$(awk "/^VmPeak:/ { print \$2 }" "/proc/$svc/status")
state=idle
[ "$1" = idle ] || state=$(entry_state)
kill -USR1 "$svc"
wait "$svc" || true
echo "$hwm $peak $state $(sent) $wall"
' sh "$1" "$2"
}

# Seconds a run may last: a minute, and what the archive's download takes
# at SLOWEST_RATE.
limit_for() {
  echo $((60 + $(stat -c %s "$packages/$1.zip") / SLOWEST_RATE))
}

# A run that fails has said why: the bench ends with it.
figures=$(run_case idle 120) || exit 1
set -- $figures
idle_hwm=$1 idle_peak=$2
printf "%-8s %12s %10s %16s %12s %10s %s\n" run "VmHWM(kB)" ratio "VmPeak+(kB)" "sent(kB)" "wall(s)" entry
printf "%-8s %12s %10s %16s %12s %10s %s\n" idle "$idle_hwm" 1.00 0 "$(($4 / 1024))" "$5" -
failed=0
for case in $CASES; do
  name=${case%%:*} size=${case#*:}
  figures=$(run_case "$name" "$(limit_for "$name")") || exit 1
  set -- $figures
  hwm=$1 grown=$(($2 - idle_peak)) state=$3 sent=$4
  ratio=$(awk -v a="$hwm" -v b="$idle_hwm" 'BEGIN { printf "%.2f", a / b }')
  printf "%-8s %12s %10s %16s %12s %10s %s\n" "$name" "$hwm" "$ratio" "$grown" "$((sent / 1024))" "$5" "$state"
  if [ "$sent" -lt "$size" ]; then
    echo "component_memory: $name: $sent bytes downloaded, fewer than the $size it names" >&2
    failed=1
  fi
  if awk -v r="$ratio" 'BEGIN { exit !(r >= 2) }'; then
    echo "component_memory: $name: peak resident set $ratio x the idle one (goal < 2)" >&2
    failed=1
  fi
  if [ "$name" = lying ]; then
    [ "$state" = Exception ] || { echo "component_memory: the lying archive was not refused ($state)" >&2; failed=1; }
    if [ "$grown" -ge $((LYING_SIZE / 1024 / 2)) ]; then
      echo "component_memory: the lying archive's declared size was allocated (+$grown kB)" >&2
      failed=1
    fi
  elif [ "$state" != Complete ]; then
    echo "component_memory: $name: the component was not installed ($state)" >&2
    failed=1
  fi
done
exit $failed
