#!/bin/sh
# host-scenario.sh ROOT SCENARIO
#
# Lays out the host side of the stand-in host under ROOT, the root of a
# sandbox (its tmpfs before pivot_root, or / from inside it): a tmpfs over
# ROOT/proc/sys/dev and over ROOT/sys/block holding what SCENARIO names, the
# stand-in programs' state folder ROOT$KRT_DEVHOST_STATE (default
# /run/devhost), made afresh, the external REST tool in
# /opt/krt/rest/usr/sbin, and /var/run as a link to /run where there is
# none. It refuses a ROOT where no tmpfs is mounted, so the machine's own
# /proc and /sys are never covered.
#
# SCENARIO has one KEY=VALUE a line ('#' starts a comment line):
#   cdrom.drives=sr1 sr0      kernel CD-ROM table listing these drives
#   block.DEV.vendor=TEXT     /sys/block/DEV/device/vendor
#   block.DEV.model=TEXT      /sys/block/DEV/device/model
#   media.DEV=[FOLDER]        content the mount stand-in binds for DEV (a copy
#                             of FOLDER, relative to SCENARIO's folder; empty
#                             without one)
#   vib=NAME                  an installed package (esxcli software vib get)
#   uptime=SECONDS            the host booted that long ago (esxcli uptime)
#   vmware.version=TEXT       what "vmware -v" prints
#   fail=PROGRAM[:CODE]       the stand-in PROGRAM fails with CODE (default 1)
#   worklink=FOLDER           the engine temporary directory /var/tmp/krt is a
#                             link to FOLDER, as an installer lays it out so that
#                             the working database lies in the installation's
#                             version folder (worklink=/opt/krt)
#   vskrest=absent            no external REST tool in /opt/krt/rest/usr/sbin/
#                             (the folder stays); by default it holds vskrest,
#                             a link to devhost/bin/vskrest
set -eu
# The system's programs, not the stand-ins of devhost/bin.
PATH=/usr/sbin:/usr/bin:/sbin:/bin

die() {
  echo "host-scenario: $*" >&2
  exit 2
}

[ $# -eq 2 ] || die "usage: host-scenario.sh ROOT SCENARIO"
root=${1%/}
scenario=$2
[ -r "$scenario" ] || die "cannot read scenario $scenario"
[ "$(findmnt -n -o FSTYPE --mountpoint "${root:-/}" || true)" = tmpfs ] ||
  die "${root:-/} is no sandbox root (no tmpfs mounted there)"
scenario_dir=$(cd "$(dirname "$scenario")" && pwd)
devhost=$(cd "$(dirname "$0")/.." && pwd)

state=$root${KRT_DEVHOST_STATE:-/run/devhost}
proc_dev=$root/proc/sys/dev
sys_block=$root/sys/block

# A scenario starts from a fresh state, also over an earlier one.
rm -rf "$state"
mkdir -p "$state/calls" "$state/fail" "$state/media" "$state/vskrest"
: >"$state/vibs"
# The service's pid file lives in /var/run, which is /run as on Debian.
if [ ! -e "$root/var/run" ] && [ ! -L "$root/var/run" ]; then
  mkdir -p "$root/var"
  ln -s /run "$root/var/run"
fi
mount -t tmpfs -o mode=0755 krt-proc-dev "$proc_dev"
mount -t tmpfs -o mode=0755 krt-sys-block "$sys_block"

cdrom_table() {
  mkdir -p "$proc_dev/cdrom"
  {
    printf 'CD-ROM information, Id: cdrom.c 3.20 2003/12/17\n\n'
    printf 'drive name:\t'
    printf '\t%s' $1
    printf '\ndrive speed:\t'
    for drive in $1; do printf '\t24'; done
    printf '\n\n'
  } >"$proc_dev/cdrom/info"
}

block_text() {
  mkdir -p "$sys_block/$1/device"
  printf '%s\n' "$3" >"$sys_block/$1/device/$2"
}

media() {
  mkdir -p "$state/media/$1"
  [ -z "$2" ] || cp -a "$scenario_dir/$2/." "$state/media/$1/"
}

boot_time() {
  case $1 in '' | *[!0-9]*) die "uptime needs whole seconds: $1" ;; esac
  echo $(($(date +%s%6N) - $1 * 1000000)) >"$state/boottime"
}

fail_switch() {
  program=${1%%:*}
  code=1
  [ "$program" = "$1" ] || code=${1#*:}
  echo "$code" >"$state/fail/$program"
}

# Made afresh; refuses to cover a work directory that holds something.
work_link() {
  work=$root/var/tmp/krt
  if [ -L "$work" ]; then
    rm -f "$work"
  elif [ -d "$work" ]; then
    rmdir "$work" 2>/dev/null || die "$work holds files; it cannot become a link"
  fi
  mkdir -p "$root/var/tmp"
  ln -s "$1" "$work"
}

rest_tool_dir=$root/opt/krt/rest/usr/sbin
rest_tool() {
  case $1 in
    absent) rm -f "$rest_tool_dir/vskrest" ;;
    present) ln -sfn "$devhost/bin/vskrest" "$rest_tool_dir/vskrest" ;;
    *) die "vskrest is absent or present: $1" ;;
  esac
}

mkdir -p "$rest_tool_dir"
rest_tool present

while IFS= read -r line || [ -n "$line" ]; do
  case $line in '' | '#'*) continue ;; esac
  key=${line%%=*}
  value=${line#*=}
  [ "$key" != "$line" ] || die "no KEY=VALUE: $line"
  case $key in
    cdrom.drives) cdrom_table "$value" ;;
    block.*.vendor | block.*.model)
      device=${key#block.}
      block_text "${device%.*}" "${device##*.}" "$value"
      ;;
    media.*) media "${key#media.}" "$value" ;;
    vib) echo "$value" >>"$state/vibs" ;;
    uptime) boot_time "$value" ;;
    vmware.version) printf '%s\n' "$value" >"$state/vmware-version" ;;
    fail) fail_switch "$value" ;;
    worklink) work_link "$value" ;;
    vskrest) rest_tool "$value" ;;
    *) die "unknown key $key" ;;
  esac
done <"$scenario"
