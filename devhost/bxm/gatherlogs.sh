#!/bin/sh
# gatherlogs.sh [--debuglogdir DIR] [-krtlogs]
#
# The stand-in host's log-gathering script of the update-manager tool, as
# make-baseline puts it into a baseline tree and the tests put it beside the
# program. It packs what it gathers into one archive in its working directory
# and prints the archive's name on a line of its own:
# "BXM_KRT_Logs_<stamp>.tar.gz", or "ZKBXM_Logs_<stamp>.zip" when its own
# folder holds the build marker of a maker-branded tool (zkbxm*_b*.txt).
# What it gathers: a list of its arguments, the files of the debug log
# directory DIR, with -krtlogs the program's logs in /var/tmp/krt, and the
# tool's log folder of the edition.
#
# It runs only in the stand-in host (devhost/enter sets $KRT_DEVHOST), with
# devhost/lib/standin.sh: each call appends its arguments, tab-separated, to
# $STATE/calls/gatherlogs.sh, and $STATE/fail/gatherlogs.sh makes it fail.
# Each run appends a line to $STATE/gatherlogs/runs: the script's path, its
# working directory and the archive's name, tab-separated. A copy of every
# archive it makes stays in $STATE/gatherlogs/made/. ($STATE is
# $KRT_DEVHOST_STATE, default /run/devhost.)
#
# Knobs, files in $STATE/gatherlogs/ (each holds its value, if any):
#   size N       the archive holds exactly N bytes (random ones)
#   no_name      no name is printed
#   name TEXT    TEXT is printed as the name (the archive keeps its own)
#   after TEXT   TEXT is printed on a line after the name
#   exit N       the script exits with N after the name
#   hang         the script never ends (once the archive is made)
# Exit status 2 for a bad command line or outside a stand-in host.
set -eu

if [ -z "${KRT_DEVHOST:-}" ] || [ ! -r "$KRT_DEVHOST/lib/standin.sh" ]; then
  echo "gatherlogs.sh: not in a stand-in host (no \$KRT_DEVHOST/lib/standin.sh)" >&2
  exit 2
fi
. "$KRT_DEVHOST/lib/standin.sh"
KNOBS=$STATE/gatherlogs
here=$(cd "$(dirname "$0")" && pwd)

usage() {
  echo "gatherlogs.sh: $*" >&2
  echo "usage: gatherlogs.sh [--debuglogdir DIR] [-krtlogs]" >&2
  exit 2
}

standin_begin "$@"
debuglogdir="" krtlogs=0 seen_debug=0
while [ $# -gt 0 ]; do
  case $1 in
    --debuglogdir)
      [ $# -ge 2 ] && [ "$seen_debug" = 0 ] || usage "--debuglogdir takes one folder, once"
      debuglogdir=$2 seen_debug=1
      shift 2 ;;
    -krtlogs)
      [ "$krtlogs" = 0 ] || usage "-krtlogs twice"
      krtlogs=1
      shift ;;
    *) usage "unknown argument: $1" ;;
  esac
done

knob() {
  [ -f "$KNOBS/$1" ]
}

value() {
  cat "$KNOBS/$1"
}

mkdir -p "$KNOBS/made"
stamp=$(date +%Y%m%d_%H%M%S_%N)
if ls "$here"/zkbxm*_b*.txt >/dev/null 2>&1; then
  name=ZKBXM_Logs_$stamp.zip toollogs=/var/zk/log/localhost
else
  name=BXM_KRT_Logs_$stamp.tar.gz toollogs=/var/log/bxm/localhost
fi

gather() {
  folder=$1
  printf 'arguments:' >"$folder/gathered.txt"
  [ -z "$debuglogdir" ] || printf ' --debuglogdir %s' "$debuglogdir" >>"$folder/gathered.txt"
  [ "$krtlogs" = 0 ] || printf ' -krtlogs' >>"$folder/gathered.txt"
  printf '\n' >>"$folder/gathered.txt"
  if [ -n "$debuglogdir" ] && [ -d "$debuglogdir" ]; then
    mkdir -p "$folder/debuglogdir" && cp -R "$debuglogdir/." "$folder/debuglogdir/"
  fi
  if [ "$krtlogs" = 1 ]; then
    mkdir -p "$folder/krt"
    for log in /var/tmp/krt/*.log; do
      [ ! -f "$log" ] || cp "$log" "$folder/krt/"
    done
  fi
  if [ -d "$toollogs" ]; then
    mkdir -p "$folder/tool" && cp -R "$toollogs/." "$folder/tool/"
  fi
}

if knob size; then
  size=$(value size)
  case $size in '' | *[!0-9]*) usage "knob size holds no byte count" ;; esac
  head -c "$size" /dev/urandom >"$name"
else
  work=$(mktemp -d) archive=$(pwd)/$name
  gather "$work"
  case $name in
    *.zip) (cd "$work" && python3 -m zipfile -c "$archive" .) ;;
    *) tar -czf "$name" -C "$work" . ;;
  esac
  rm -rf "$work"
fi
cp "$name" "$KNOBS/made/$name"
printf '%s\t%s\t%s\n' "$here/$(basename "$0")" "$(pwd -P)" "$name" >>"$KNOBS/runs"

if knob hang; then
  exec sleep infinity
fi
if knob name; then
  value name
elif ! knob no_name; then
  echo "$name"
fi
if knob after; then
  value after
fi
if knob exit; then
  exit "$(value exit)"
fi
exit 0
