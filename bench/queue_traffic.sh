#!/bin/sh
# bench/queue_traffic.sh [SIZE...]
#
# What a queued walk asks of the management processor: runs "krt /svc" in
# devhost/enter (Mode AutoDeploy) on an update task queue of each SIZE tiny
# ".vmexe" components in turn (default 10 and 100), until its walk is over,
# and counts vsksim's logged Redfish requests by method and path (entry and
# component numbers shown as {n}); the simulator's request log is made large
# enough to keep every request of the walk. Prints the counts side by side,
# for each walk the requests per entry (those naming an entry or its
# component, and the manager's DateTime), the fixed rest and the wall time
# per entry (from the service's start to the last entry's final state), and
# the component downloads of the largest walk (from the service's log: the
# download's record to the next one): how many, the slowest, and how many
# took more than 0.5 s.
#
# Fails (exit 1) when a walk does not end with every entry Complete, when
# the requests per entry or the fixed rest grow from the smallest walk to a
# larger one, or when a download takes more than 0.5 s. Needs root
# (namespaces, FUSE); builds what it runs first. BUILD_DIR (default build/)
# may be set. About a minute for the default sizes.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
[ $# -gt 0 ] || set -- 10 100
for n in "$@"; do
  case $n in ''|*[!0-9]*|0*) echo "queue_traffic: each SIZE must be a positive number: $n" >&2; exit 2 ;; esac
done
sizes=$(printf '%s\n' "$@" | sort -n | uniq | tr '\n' ' ')
bench=queue_traffic
# What the simulator's request log keeps for each entry, and the seconds a
# walk may take for each, both well above what a walk needs.
readonly REQUESTS_PER_ENTRY=100
readonly SECONDS_PER_ENTRY=2
. "$top/bench/prepare.sh"
bench_prepare krt vsksim

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$top/devhost/lib/make-package" --layout vmexe "$work/tiny.zip" >/dev/null
for n in $sizes; do
  python3 -c 'import json, sys
print(json.dumps([{"component": {"filename": "tiny.zip", "file": sys.argv[2]}}] * int(sys.argv[1])))' \
    "$n" "$work/tiny.zip" |
    "$top/devhost/lib/make-queue-seed" --set root.Mode=AutoDeploy --set root.PollingIntervalInMinutes=60 \
      --set root.ServiceState=Stopped - "$work/seed-$n.json" >/dev/null
done

# Inside: the request log takes REQUESTS_PER_ENTRY for each entry and more;
# the service runs until the last entry is final, for at most a minute and
# SECONDS_PER_ENTRY for each entry, and until the request log has stood still
# for 2 s; prints the requests ("METHOD PATH STATUS"), each entry's state,
# "wall SECONDS", then "@@log" and the service's log.
walk() {
  KRT_BUILD_DIR=$build BENCH_LOG_SIZE=$((REQUESTS_PER_ENTRY * $1 + 1000)) BENCH_LIMIT=$((60 + SECONDS_PER_ENTRY * $1)) \
    "$top/devhost/enter" --seed "$work/seed-$1.json" -- /bin/sh -c '
set -eu
vsksimctl "{\"cmd\":\"redfish\",\"set\":{\"request_log_size\":$BENCH_LOG_SIZE}}" >/dev/null
# The states of entries FROM to TO, one a line, in one exchange.
states() {
  k=$1 asks=""
  while [ $k -le $2 ]; do
    asks="$asks {\"cmd\":\"resource\",\"path\":\"/redfish/v1/UpdateService/UpdateTaskQueue/$k/\"}"
    k=$((k + 1))
  done
  vsksimctl $asks | python3 -c "import json, sys
for line in sys.stdin:
    print(json.loads(line).get(\"document\", {}).get(\"State\", \"none\"))"
}
# The number of the newest request, read without the log itself.
last() {
  vsksimctl "{\"cmd\":\"requests\",\"since\":$1}" | python3 -c "import json, sys; print(json.load(sys.stdin)[\"last\"])"
}
started=$(date +%s.%N)
(cd /opt/krt/bin && exec ./krt /svc) >/tmp/service.out 2>&1 &
svc=$!
n=0
until case $(states "$1" "$1") in Complete|Exception) true ;; *) false ;; esac; do
  kill -0 "$svc" 2>/dev/null || { echo "queue_traffic: the service ended early:" >&2; tail -n 20 /tmp/service.out >&2; exit 1; }
  n=$((n + 1)); [ $n -le $((BENCH_LIMIT * 5)) ] || { echo "queue_traffic: $1 entries: the walk did not end within $BENCH_LIMIT s" >&2; exit 1; }
  sleep 0.2
done
wall=$(awk -v a="$started" -v b="$(date +%s.%N)" "BEGIN { printf \"%.3f\", b - a }")
before=-1
seen=$(last 0)
while [ "$seen" != "$before" ]; do before=$seen; sleep 2; seen=$(last "$seen"); done
vsksimctl "{\"cmd\":\"requests\"}" | python3 -c "
import json, sys
reply = json.load(sys.stdin)
if reply[\"dropped\"]:
    sys.exit(\"queue_traffic: the request log dropped %d requests\" % reply[\"dropped\"])
for r in reply[\"requests\"]:
    print(r[\"method\"], r[\"path\"], r[\"status\"])"
states 1 "$1" | sed "s/^/entry /"
echo "wall $wall"
kill -USR1 "$svc"
wait "$svc" || true
echo @@log
cat /var/tmp/krt/krtservice_*.log
' sh "$1"
}

set --
for n in $sizes; do
  walk "$n" >"$work/walk-$n.out"
  set -- "$@" "$n" "$work/walk-$n.out"
done

python3 - "$@" <<'PY'
import collections, datetime, re, sys

PER_ENTRY = re.compile(r"/(UpdateTaskQueue|ComponentRepository)/\d+/|/DateTime/", re.IGNORECASE)
NUMBERED = re.compile(r"/(UpdateTaskQueue|ComponentRepository)/\d+/", re.IGNORECASE)
RECORD = re.compile(r"^\[(\w+)\] :: (\w{3}-\d\d-\d{4} \d\d:\d\d:\d\d:\d{3} [ap]m) :: ")
DOWNLOAD = "Component to be downloaded is"


def read(path):
    text = open(path, encoding="utf-8", errors="replace").read()
    requests_part, _, log = text.partition("@@log\n")
    requests, states, wall = [], [], 0.0
    for line in requests_part.splitlines():
        if line.startswith("entry "):
            states.append(line.split()[1])
        elif line.startswith("wall "):
            wall = float(line.split()[1])
        elif line:
            requests.append(line.split()[:2])
    return requests, states, wall, log


def downloads(log):
    """Seconds from each download's record to the next record."""
    stamps = []
    for line in log.splitlines():
        m = RECORD.match(line)
        if m:
            when = datetime.datetime.strptime(m.group(2), "%b-%d-%Y %I:%M:%S:%f %p")
            stamps.append([when, False])
        if DOWNLOAD in line and stamps:
            stamps[-1][1] = True
    return [(b[0] - a[0]).total_seconds() for a, b in zip(stamps, stamps[1:]) if a[1]]


walks = [(int(n), path) for n, path in zip(sys.argv[1::2], sys.argv[2::2])]
counts, split, failed = {}, {}, False
for n, path in walks:
    requests, states, wall, log = read(path)
    if len(states) != n or any(s != "Complete" for s in states):
        print("queue_traffic: %d entries: not every entry is Complete: %s" % (n, collections.Counter(states)),
              file=sys.stderr)
        failed = True
    counts[n] = collections.Counter("%s %s" % (m, NUMBERED.sub(r"/\1/{n}/", p)) for m, p in requests)
    per_entry = sum(1 for m, p in requests if PER_ENTRY.search(p))
    split[n] = (len(requests), per_entry / n, len(requests) - per_entry, wall)
    times = downloads(log)  # the largest walk's, which comes last

sizes = [n for n, _ in walks]
print("%-80s" % "request" + "".join(" %7s" % ("n=%d" % n) for n in sizes))
for key in sorted(set().union(*counts.values())):
    print("%-80s" % key + "".join(" %7d" % counts[n][key] for n in sizes))
for n in sizes:
    total, per_entry, fixed, wall = split[n]
    print("n=%-4d requests %5d = %d fixed + %.2f per entry; wall %.1f s = %.3f s per entry"
          % (n, total, fixed, per_entry, wall, wall / n))
smallest = split[sizes[0]]
if any(split[n][1] > smallest[1] or split[n][2] > smallest[2] for n in sizes[1:]):
    print("queue_traffic: the requests grow with the queue beyond its entries", file=sys.stderr)
    failed = True

largest = sizes[-1]
slow = [t for t in times if t > 0.5]
print("n=%d downloads %d, slowest %.3f s, above 0.5 s: %d" % (largest, len(times), max(times, default=0), len(slow)))
if len(times) != largest or slow:
    print("queue_traffic: %d downloads logged, %d above 0.5 s" % (len(times), len(slow)), file=sys.stderr)
    failed = True
sys.exit(1 if failed else 0)
PY
