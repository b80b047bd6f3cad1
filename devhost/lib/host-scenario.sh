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
#                             of FOLDER; empty without one)
#   vib=NAME                  an installed package (esxcli software vib get)
#   uptime=SECONDS            the host booted that long ago (esxcli uptime)
#   vmware.version=TEXT       what "vmware -v" prints
#   lspci.generation=4|5      the management processor's line of "lspci -p"
#                             (default 5, the supported one)
#   dmidecode.product=TEXT    the "Product Name:" of "dmidecode -t 1"
#   fail=PROGRAM[:CODE]       the stand-in PROGRAM fails with CODE (default 1)
#   worklink=FOLDER           the engine temporary directory /var/tmp/krt is a
#                             link to FOLDER, as an installer lays it out so that
#                             the working database lies in the installation's
#                             version folder (worklink=/opt/krt)
#   vskrest=absent            no external REST tool in /opt/krt/rest/usr/sbin/
#                             (the folder stays); by default it holds vskrest,
#                             a link to devhost/bin/vskrest
# Virtual media (see devhost/lib/vmedia-host, which vsksim runs on a change):
#   image.NAME=FOLDER         the content of the image whose file name is NAME
#                             (FOLDER bound read-only)
#   vmedia.dvd=MODE           what the host does with an inserted CD/DVD: auto,
#                             drive, foreign-drive or none (the default)
#   vmedia.floppy=MODE        the same for a floppy: usb or none (the default)
#   usb.NAME=[FOLDER]         a USB folder the host has mounted: a read-only
#                             tmpfs "usb-NAME" at /vmfs/volumes/NAME holding a
#                             copy of FOLDER (empty without one)
#   offline.boot=FOLDER       FOLDER bound read-only at /mnt/boot
# The boot cycle (see devhost/lib/host-boot.sh):
#   boot.action=FILE          host_reboot runs a copy of FILE (executable)
#                             before the service starts again; several run in
#                             the order of their lines
# FOLDERs and FILEs are absolute or relative to SCENARIO's folder.
set -eu
# The system's programs, not the stand-ins of devhost/bin.
PATH=/usr/sbin:/usr/bin:/sbin:/bin

die() {
  echo "host-scenario: $*" >&2
  exit 2
}
. "$(dirname "$0")/hostfiles.sh"

[ $# -eq 2 ] || die "usage: host-scenario.sh ROOT SCENARIO"
root=${1%/}
scenario=$2
[ -r "$scenario" ] || die "cannot read scenario $scenario"
is_tmpfs "${root:-/}" ||
  die "${root:-/} is no sandbox root (no tmpfs mounted there)"
scenario_dir=$(cd "$(dirname "$scenario")" && pwd)
devhost=$(cd "$(dirname "$0")/.." && pwd)

state=$root${KRT_DEVHOST_STATE:-/run/devhost}
PROC_DEV=$root/proc/sys/dev
SYS_BLOCK=$root/sys/block

# A scenario starts from a fresh state, also over an earlier one (whose
# image folders are read-only binds of fixtures: unbound, not emptied).
for bound in "$state"/vmedia/images/*; do
  ! mountpoint -q "$bound" 2>/dev/null || umount "$bound"
done
rm -rf "$state"
mkdir -p "$state/calls" "$state/fail" "$state/media" "$state/vskrest" "$state/vmedia/images" "$state/boot.d"
: >"$state/vibs"
# The service's pid file lives in /var/run, which is /run as on Debian.
if [ ! -e "$root/var/run" ] && [ ! -L "$root/var/run" ]; then
  mkdir -p "$root/var"
  ln -s /run "$root/var/run"
fi
mount -t tmpfs -o mode=0755 krt-proc-dev "$PROC_DEV"
mount -t tmpfs -o mode=0755 krt-sys-block "$SYS_BLOCK"

media() {
  mkdir -p "$state/media/$1"
  [ -z "$2" ] || cp -a "$(scenario_folder "media.$1" "$2")/." "$state/media/$1/"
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

# A plain name: no path of its own, nothing hidden.
plain_name() {
  case $2 in '' | .* | */*) die "$1 needs a plain name: $2" ;; esac
}

scenario_path() {
  case $1 in /*) echo "$1" ;; *) echo "$scenario_dir/$1" ;; esac
}

scenario_folder() {
  folder=$(scenario_path "$2")
  [ -d "$folder" ] || die "$1: no folder $folder"
  echo "$folder"
}

image() {
  plain_name "image" "$1"
  folder=$(scenario_folder "image.$1" "$2")
  bind_ro "$folder" "$state/vmedia/images/$1"
}

vmedia_mode() {
  case $1:$2 in
    dvd:auto | dvd:drive | dvd:foreign-drive | dvd:none | floppy:usb | floppy:none) ;;
    *) die "no such vmedia.$1 behaviour: $2" ;;
  esac
  echo "$2" >"$state/vmedia/$1"
}

usb_folder() {
  plain_name "usb" "$1"
  volume=$root/vmfs/volumes/$1
  mkdir -p "$volume"
  mount -t tmpfs -o mode=0755 "usb-$1" "$volume"
  [ -z "$2" ] || cp -a "$(scenario_folder "usb.$1" "$2")/." "$volume/"
  mount -o remount,ro "$volume"
}

boot_actions=0
boot_action() {
  file=$(scenario_path "$1")
  [ -f "$file" ] && [ -x "$file" ] || die "boot.action: no executable file $file"
  boot_actions=$((boot_actions + 1))
  cp "$file" "$state/boot.d/$(printf '%02d' "$boot_actions")-$(basename "$file")"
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
    lspci.generation) printf '%s\n' "$value" >"$state/lspci-generation" ;;
    dmidecode.product) printf '%s\n' "$value" >"$state/dmidecode-product" ;;
    fail) fail_switch "$value" ;;
    worklink) work_link "$value" ;;
    vskrest) rest_tool "$value" ;;
    image.*) image "${key#image.}" "$value" ;;
    vmedia.dvd | vmedia.floppy) vmedia_mode "${key#vmedia.}" "$value" ;;
    usb.*) usb_folder "${key#usb.}" "$value" ;;
    boot.action) boot_action "$value" ;;
    offline.boot) bind_ro "$(scenario_folder "$key" "$value")" "$root/mnt/boot" ;;
    *) die "unknown key $key" ;;
  esac
done <"$scenario"
