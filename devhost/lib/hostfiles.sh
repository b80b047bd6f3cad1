# Writers of the host files the stand-in host fakes (sourced, POSIX sh), for
# devhost/lib/host-scenario.sh and devhost/lib/vmedia-host. PROC_DEV and
# SYS_BLOCK name the tmpfs layers over /proc/sys/dev and /sys/block.

# The kernel's CD-ROM table listing the drives DRIVES (blank-separated);
# without drives there is no table.
cdrom_table() {
  if [ -z "$1" ]; then
    rm -f "$PROC_DEV/cdrom/info"
    return 0
  fi
  mkdir -p "$PROC_DEV/cdrom"
  {
    printf 'CD-ROM information, Id: cdrom.c 3.20 2003/12/17\n\n'
    printf 'drive name:\t'
    printf '\t%s' $1
    printf '\ndrive speed:\t'
    for _drive in $1; do printf '\t24'; done
    printf '\n\n'
  } >"$PROC_DEV/cdrom/info"
}

# The drives the table lists, blank-separated.
cdrom_drives() {
  [ -f "$PROC_DEV/cdrom/info" ] || return 0
  sed -n 's/^drive name:[[:space:]]*//p' "$PROC_DEV/cdrom/info" | tr -s '\t ' '  ' | sed 's/ *$//'
}

# block_text DEV FILE TEXT: /sys/block/DEV/device/FILE holds TEXT.
block_text() {
  mkdir -p "$SYS_BLOCK/$1/device"
  printf '%s\n' "$3" >"$SYS_BLOCK/$1/device/$2"
}

# Whether PATH is a tmpfs mount point (a layer of the sandbox).
is_tmpfs() {
  [ "$(findmnt -n -o FSTYPE --mountpoint "$1" 2>/dev/null || true)" = tmpfs ]
}

# bind_ro SOURCE TARGET: SOURCE appears read-only at TARGET.
bind_ro() {
  mkdir -p "$2"
  mount --bind -- "$1" "$2"
  mount -o remount,bind,ro -- "$2"
}
