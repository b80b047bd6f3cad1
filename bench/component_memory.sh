#!/bin/sh
# bench/component_memory.sh
#
# What installing a component costs in memory: runs "krt /svc" in
# devhost/enter (Mode AutoDeploy) once on an empty update task queue, for its
# idle figures, and once per queued ".vmexe" component of 1 MiB, 256 MiB and
# 1 GiB (archives made on the fly: the stand-in component beside a payload
# entry of that size), and once on an archive whose payload entry declares
# 3 GiB but holds a few bytes. Each run ends when the service's cycle is
# over; the service's peak resident set (VmHWM) and peak virtual size
# (VmPeak) are read while it still runs.
#
# Prints one line per run, with the peak resident set over the idle one and
# the peak virtual size's growth over the idle one. Fails (exit 1) when a
# component is not installed, when a peak reaches 2 x the idle one, or when
# the lying archive is not refused or its declared size shows in the
# virtual size. Needs root (namespaces, FUSE); builds what it runs first.
# BUILD_DIR (default build/) may be set. About a minute.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
bench=component_memory
. "$top/bench/prepare.sh"
bench_prepare krt vsksim

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
readonly LYING_SIZE=3221225472

# PACKAGE SIZE [DECLARED]: the stand-in component's package with a payload
# entry of SIZE compressible bytes; DECLARED writes another uncompressed size
# into the entry's local header and central directory.
make_package() {
  "$top/devhost/lib/make-package" --layout vmexe "$1" >/dev/null
  python3 - "$@" <<'PY'
import struct, sys, zipfile
path, size = sys.argv[1], int(sys.argv[2])
piece = bytes(range(256)) * 256
with zipfile.ZipFile(path, "a", zipfile.ZIP_DEFLATED) as archive:
    with archive.open("payload.bin", "w", force_zip64=size >= 1 << 31) as entry:
        left = size
        while left > 0:
            entry.write(piece[:min(left, len(piece))])
            left -= len(piece)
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

make_seed idle '[]'
for case in 1m:1048576 256m:268435456 1g:1073741824 lying:5; do
  name=${case%%:*} size=${case#*:}
  if [ "$name" = lying ]; then
    make_package "$work/$name.zip" "$size" "$LYING_SIZE"
  else
    make_package "$work/$name.zip" "$size"
  fi
  make_seed "$name" "[{\"component\": {\"filename\": \"$name.zip\", \"file\": \"$work/$name.zip\"}}]"
  rm -f "$work/$name.zip"
done

# Inside: the service runs until its first cycle is over (the queue's entry
# final, or the empty queue's record); prints "VmHWM-kB VmPeak-kB STATE".
run_case() {
  KRT_BUILD_DIR=$build "$top/devhost/enter" --seed "$work/$1.json" -- /bin/sh -c '
set -eu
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
(cd /opt/krt/bin && exec ./krt /svc) >/tmp/service.out 2>&1 &
svc=$!
n=0
until over "$1"; do
  kill -0 "$svc" 2>/dev/null || { echo "component_memory: the service ended early:" >&2; tail -n 20 /tmp/service.out >&2; exit 1; }
  n=$((n + 1)); [ $n -le 600 ] || { echo "component_memory: $1: no end within 120 s" >&2; exit 1; }
  sleep 0.2
done
sleep 1
hwm=$(awk "/^VmHWM:/ { print \$2 }" "/proc/$svc/status")
peak=$(awk "/^VmPeak:/ { print \$2 }" "/proc/$svc/status")
state=idle
[ "$1" = idle ] || state=$(entry_state)
kill -USR1 "$svc"
wait "$svc" || true
echo "$hwm $peak $state"
' sh "$1"
}

set -- $(run_case idle)
idle_hwm=$1 idle_peak=$2
printf "%-8s %12s %10s %16s %s\n" run "VmHWM(kB)" ratio "VmPeak+(kB)" entry
printf "%-8s %12s %10s %16s %s\n" idle "$idle_hwm" 1.00 0 -
failed=0
for name in 1m 256m 1g lying; do
  set -- $(run_case "$name")
  hwm=$1 grown=$(($2 - idle_peak)) state=$3
  ratio=$(awk -v a="$hwm" -v b="$idle_hwm" 'BEGIN { printf "%.2f", a / b }')
  printf "%-8s %12s %10s %16s %s\n" "$name" "$hwm" "$ratio" "$grown" "$state"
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
