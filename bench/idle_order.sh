#!/bin/sh
# bench/idle_order.sh
#
# Writes src/krt-idle.order, what krt's idle service runs and reads: the
# functions callgrind sees run in its start and its first two cycles
# (polling interval 2 minutes, the shortest it takes) in devhost/enter, the
# Mbed TLS and SQLite parts linked into krt among them, and then the
# read-only data those functions name; one symbol a line. The program is
# linked with these first (cmake/KrtCodeOrder.cmake), so that the pages they
# lie on are all of its code and data the service keeps resident. Run it
# again when the idle path has changed and bench/idle_service.sh finds the
# service grown; a name that has gone or one the list lacks changes only
# where code lies.
# Needs root (namespaces, FUSE) and valgrind; builds what it runs first.
# BUILD_DIR (default build/) may be set. About three minutes.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
bench=idle_order
order=$top/src/krt-idle.order
if ! command -v valgrind >/dev/null 2>&1; then
  echo "$bench: needs valgrind (apt-get install valgrind)" >&2
  exit 1
fi
. "$top/bench/prepare.sh"
bench_prepare krt vsksim

work=$(mktemp -d)
trap 'rm -rf "$work" "$build/idle-order.callgrind"' EXIT
echo '[]' | "$top/devhost/lib/make-queue-seed" --set root.PollingIntervalInMinutes=2 \
  --set root.ServiceState=Stopped - "$work/seed.json" >/dev/null

# Inside: once the log shows the second cycle's update mode, the service is
# stopped, and callgrind writes what ran as it ends.
KRT_BUILD_DIR=$build BENCH_OUT=$build/idle-order.callgrind \
  "$top/devhost/enter" --seed "$work/seed.json" -- /bin/sh -c '
set -eu
cycles_done() {
  cat /var/tmp/krt/*.log 2>/dev/null | grep -c "Mode of update is detected as" || true
}
(cd /opt/krt/bin && exec valgrind -q --tool=callgrind --demangle=no --callgrind-out-file="$BENCH_OUT" ./krt /svc) \
  >/tmp/service.out 2>&1 &
svc=$!
n=0
while [ "$(cycles_done)" -lt 2 ]; do
  if ! kill -0 "$svc" 2>/dev/null; then
    echo "idle_order: the service ended early:" >&2; tail -n 20 /tmp/service.out >&2; exit 1
  fi
  n=$((n + 1)); [ $n -le 420 ] || { echo "idle_order: two cycles did not come within 420 s" >&2; exit 1; }
  sleep 1
done
kill -USR1 "$svc"
wait "$svc" || true
'

# The functions callgrind saw run in krt, kept where krt defines them.
nm --defined-only "$build/src/krt" | awk '$2 ~ /^[tTwW]$/ { print $3 }' | sort -u >"$work/defined"
python3 - "$build/idle-order.callgrind" >"$work/ran" <<'EOF'
import re, sys
objects, functions, ran, current = {}, {}, set(), None
lines = open(sys.argv[1], errors="replace").read().splitlines()
for line in lines:
    m = re.match(r"^c?(ob|fn)=\((\d+)\) (.*)$", line)
    if m:
        (objects if m.group(1) == "ob" else functions)[m.group(2)] = m.group(3)
for line in lines:
    m = re.match(r"^ob=\((\d+)\)", line)
    if m:
        current = objects.get(m.group(1), "")
        continue
    m = re.match(r"^fn=\((\d+)\)", line)
    if m and current.endswith("/krt"):
        ran.add(re.sub(r"'\d+$", "", functions[m.group(1)]))
print("\n".join(sorted(ran)))
EOF
sort -u "$work/ran" | comm -12 - "$work/defined" >"$work/functions"

# The read-only data those functions name, and the text of each constant
# they read (it lies in the constant's own literal), so that the data the
# service reads lies together too. The start-up code that builds the named
# constants (constants.cpp and each layer's *constants.cpp) names every one
# of them, and is left out; only the literals of the list constants, which it
# copies, are read there.
objdump -d --no-show-raw-insn "$build/src/krt" >"$work/code"
nm --defined-only "$build/src/krt" >"$work/symbols"
python3 - "$work/functions" "$work/code" "$work/symbols" >"$work/data" <<'EOF'
import re, sys
from collections import defaultdict
functions = set(open(sys.argv[1]).read().split())
readonly, literals = set(), defaultdict(list)
for line in open(sys.argv[3]):
    fields = line.split()
    if len(fields) != 3:
        continue
    if fields[1] in ("r", "R", "u", "V"):
        readonly.add(fields[2])
    # A constant's QStringLiteral lies in a lambda of its initialiser.
    m = re.match(r"^_ZZNK(.+?)MUlvE\d*_clEvE15qstring_literal$", fields[2])
    if m:
        literals[m.group(1)].append(fields[2])
def constant_key(name):
    if name.startswith("_ZN") and name.endswith("E"):
        return name[3:-1]
    return "%d%s" % (len(name), name)
named, current = defaultdict(set), None
for line in open(sys.argv[2]):
    m = re.match(r"^[0-9a-f]+ <(.*)>:$", line)
    if m:
        current = m.group(1)
        continue
    if current not in functions:
        continue
    m = re.search(r"# [0-9a-f]+ <([^>+]+)(\+0x[0-9a-f]+)?>$", line.rstrip())
    if not m:
        continue
    name = m.group(1)
    if name in readonly:
        named[current].add(name)
    else:
        named[current].update(literals.get(constant_key(name), []))
def builds_constants(function):
    return function.startswith("_GLOBAL__sub_I_") and function.endswith("constants.cpp")
data = set()
for function, names in named.items():
    if builds_constants(function):
        continue
    if sum(1 for name in names if name.endswith("qstring_literal")) <= 300:
        data |= names
# A constant of several literals is a list, and building it copies each one.
for group in literals.values():
    if len(group) > 1:
        data.update(group)
print("\n".join(sorted(data)))
EOF
{
  echo "# What the idle service runs and reads, first in krt's code and read-only data"
  echo "# (cmake/KrtCodeOrder.cmake). Written by bench/idle_order.sh; not edited by hand."
  cat "$work/functions" "$work/data"
} >"$order"
echo "$bench: $(wc -l <"$work/functions") functions and $(wc -l <"$work/data") data in ${order#"$top"/}"
