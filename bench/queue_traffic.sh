#!/bin/sh
# bench/queue_traffic.sh
#
# What a queued walk asks of the management processor: runs "krt /svc" in
# devhost/enter (Mode AutoDeploy) on an update task queue of 10 and then of
# 100 tiny ".vmexe" components, until its walk is over, and counts vsksim's
# logged Redfish requests by method and path (entry and component numbers
# shown as {n}). Prints both counts side by side, the requests per entry
# (those naming an entry or its component, and the manager's DateTime) and
# the fixed rest, and the component downloads of the 100-entry walk (from
# the service's log: the download's record to the next one): how many, the
# slowest, and how many took more than 0.5 s.
#
# Fails (exit 1) when a walk does not end with every entry Complete, when
# the requests per entry or the fixed rest grow from 10 to 100 entries, or
# when a download takes more than 0.5 s. Needs root (namespaces, FUSE);
# builds what it runs first. BUILD_DIR (default build/) may be set. About a
# minute.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
bench=queue_traffic
. "$top/bench/prepare.sh"
bench_prepare krt vsksim

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$top/devhost/lib/make-package" --layout vmexe "$work/tiny.zip" >/dev/null
for n in 10 100; do
  python3 -c 'import json, sys
print(json.dumps([{"component": {"filename": "tiny.zip", "file": sys.argv[2]}}] * int(sys.argv[1])))' \
    "$n" "$work/tiny.zip" |
    "$top/devhost/lib/make-queue-seed" --set root.Mode=AutoDeploy --set root.PollingIntervalInMinutes=60 \
      --set root.ServiceState=Stopped - "$work/seed-$n.json" >/dev/null
done

# Inside: the service runs until the last entry is final and the request log
# has stood still for 2 s; prints the requests ("METHOD PATH STATUS"), then
# "@@log" and the service's log.
walk() {
  KRT_BUILD_DIR=$build "$top/devhost/enter" --seed "$work/seed-$1.json" -- /bin/sh -c '
set -eu
state() {
  vsksimctl "{\"cmd\":\"resource\",\"path\":\"/redfish/v1/UpdateService/UpdateTaskQueue/$1/\"}" |
    python3 -c "import json, sys; print(json.load(sys.stdin).get(\"document\", {}).get(\"State\", \"none\"))"
}
last() { vsksimctl "{\"cmd\":\"requests\",\"since\":0}" | python3 -c "import json, sys; print(json.load(sys.stdin)[\"last\"])"; }
(cd /opt/krt/bin && exec ./krt /svc) >/tmp/service.out 2>&1 &
svc=$!
n=0
until case $(state "$1") in Complete|Exception) true ;; *) false ;; esac; do
  kill -0 "$svc" 2>/dev/null || { echo "queue_traffic: the service ended early:" >&2; tail -n 20 /tmp/service.out >&2; exit 1; }
  n=$((n + 1)); [ $n -le 900 ] || { echo "queue_traffic: $1 entries: the walk did not end within 180 s" >&2; exit 1; }
  sleep 0.2
done
before=-1
seen=$(last)
while [ "$seen" != "$before" ]; do before=$seen; sleep 2; seen=$(last); done
vsksimctl "{\"cmd\":\"requests\"}" | python3 -c "
import json, sys
reply = json.load(sys.stdin)
if reply[\"dropped\"]:
    sys.exit(\"queue_traffic: the request log dropped %d requests\" % reply[\"dropped\"])
for r in reply[\"requests\"]:
    print(r[\"method\"], r[\"path\"], r[\"status\"])"
k=1
while [ $k -le "$1" ]; do echo "entry $k $(state $k)"; k=$((k + 1)); done
kill -USR1 "$svc"
wait "$svc" || true
echo @@log
cat /var/tmp/krt/krtservice_*.log
' sh "$1"
}

walk 10 >"$work/walk-10.out"
walk 100 >"$work/walk-100.out"

python3 - "$work/walk-10.out" "$work/walk-100.out" <<'PY'
import collections, datetime, re, sys

PER_ENTRY = re.compile(r"/(UpdateTaskQueue|ComponentRepository)/\d+/|/DateTime/", re.IGNORECASE)
NUMBERED = re.compile(r"/(UpdateTaskQueue|ComponentRepository)/\d+/", re.IGNORECASE)
RECORD = re.compile(r"^\[(\w+)\] :: (\w{3}-\d\d-\d{4} \d\d:\d\d:\d\d:\d{3} [ap]m) :: ")
DOWNLOAD = "Component to be downloaded is"


def read(path):
    text = open(path, encoding="utf-8", errors="replace").read()
    requests_part, _, log = text.partition("@@log\n")
    requests, states = [], []
    for line in requests_part.splitlines():
        if line.startswith("entry "):
            states.append(line.split()[2])
        elif line:
            requests.append(line.split()[:2])
    return requests, states, log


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


counts, split, failed = {}, {}, False
for n, path in ((10, sys.argv[1]), (100, sys.argv[2])):
    requests, states, log = read(path)
    if len(states) != n or any(s != "Complete" for s in states):
        print("queue_traffic: %d entries: not every entry is Complete: %s" % (n, collections.Counter(states)),
              file=sys.stderr)
        failed = True
    counts[n] = collections.Counter("%s %s" % (m, NUMBERED.sub(r"/\1/{n}/", p)) for m, p in requests)
    per_entry = sum(1 for m, p in requests if PER_ENTRY.search(p))
    split[n] = (len(requests), per_entry / n, len(requests) - per_entry)
    if n == 100:
        times = downloads(log)

print("%-80s %6s %6s" % ("request", "n=10", "n=100"))
for key in sorted(set(counts[10]) | set(counts[100])):
    print("%-80s %6d %6d" % (key, counts[10][key], counts[100][key]))
for n in (10, 100):
    total, per_entry, fixed = split[n]
    print("n=%-3d requests %4d = %d fixed + %.2f per entry" % (n, total, fixed, per_entry))
if split[100][1] > split[10][1] or split[100][2] > split[10][2]:
    print("queue_traffic: the requests grow with the queue beyond its entries", file=sys.stderr)
    failed = True

slow = [t for t in times if t > 0.5]
print("downloads %d, slowest %.3f s, above 0.5 s: %d" % (len(times), max(times, default=0), len(slow)))
if len(times) != 100 or slow:
    print("queue_traffic: %d downloads logged, %d above 0.5 s" % (len(times), len(slow)), file=sys.stderr)
    failed = True
sys.exit(1 if failed else 0)
PY
