# Shared part of the stand-in programs in devhost/bin (sourced, POSIX sh).
# Their state lives in one folder, $KRT_DEVHOST_STATE (default /run/devhost,
# a private folder of the sandbox); devhost/lib/host-scenario.sh lays it out:
#   calls/PROGRAM   one line per call: the arguments, tab-separated
#   fail/PROGRAM    present: PROGRAM fails; its content is the exit code (default 1)
# and whatever each program keeps of its own (see the program).

STANDIN=$(basename "$0")
STATE=${KRT_DEVHOST_STATE:-/run/devhost}

# Refuses to run outside a prepared stand-in host, records the call and
# fails when asked to.
standin_begin() {
  if [ ! -d "$STATE/calls" ]; then
    echo "$STANDIN: no stand-in host state in $STATE (see devhost/lib/host-scenario.sh)" >&2
    exit 2
  fi
  {
    first=1
    for arg in "$@"; do
      if [ "$first" = 1 ]; then printf '%s' "$arg"; first=0; else printf '\t%s' "$arg"; fi
    done
    printf '\n'
  } >>"$STATE/calls/$STANDIN"
  if [ -e "$STATE/fail/$STANDIN" ]; then
    code=$(cat "$STATE/fail/$STANDIN")
    case $code in '' | *[!0-9]*) code=1 ;; esac
    echo "$STANDIN: failing on demand" >&2
    exit "$code"
  fi
}

# The system's own program of that name, past devhost/bin.
standin_real() {
  for dir in /usr/sbin /usr/bin /sbin /bin; do
    if [ -x "$dir/$1" ]; then
      echo "$dir/$1"
      return 0
    fi
  done
  echo "$STANDIN: no system $1" >&2
  exit 2
}
