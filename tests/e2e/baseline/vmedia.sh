# Sourced by the scripts of the baseline e2e tests inside devhost/enter
# (POSIX sh): virtual-media PATCHes through vsksim's Redfish service, a wait
# for the host hook, and what the host shows of the media.

VM_DVD=/redfish/v1/Managers/1/VirtualMedia/2/
VM_FLOPPY=/redfish/v1/Managers/1/VirtualMedia/1/
VM_LOG=${KRT_DEVHOST_STATE:-/run/devhost}/vmedia/log

# vm_patch DEVICE IMAGE|null: the PATCH a client sends; a status other than
# 200 is printed.
vm_patch() {
  python3 - "$1" "$2" <<'PY'
import json, subprocess, sys
path, image = sys.argv[1], sys.argv[2]
body = json.dumps({"Image": None if image == "null" else image})
text = "PATCH %s HTTP/1.1\r\nContent-Length: %d\r\n\r\n%s" % (path, len(body), body)
out = subprocess.run(["vsksimctl", json.dumps({"cmd": "http", "text": text})],
                     capture_output=True, text=True, check=True)
status = json.loads(out.stdout)["reply"].split(" ")[1]
if status != "200":
    print("patch=" + status)
PY
}

# vm_state DEVICE: the device's "Image" and "Inserted" as JSON texts.
vm_state() {
  vsksimctl "{\"cmd\":\"resource\",\"path\":\"$1\"}" | python3 -c '
import json, sys
d = json.load(sys.stdin)["document"]
print("image=%s inserted=%s" % (json.dumps(d.get("Image")), json.dumps(d.get("Inserted"))))'
}

# vm_wait N: until the hook has ended N runs (at most 10 s).
vm_wait() {
  i=0
  while [ "$(cat "$VM_LOG" 2>/dev/null | wc -l)" -lt "$1" ] && [ $i -lt 200 ]; do
    sleep 0.05
    i=$((i + 1))
  done
}

# What the host shows: CD-ROM drives, block devices, medium content for the
# mount stand-in, mounted volumes (read-only or not) and their files.
vm_show() {
  echo "drives=$(sed -n 's/^drive name:[[:space:]]*//p' /proc/sys/dev/cdrom/info 2>/dev/null | tr -s '\t' ' ')"
  for d in /sys/block/*/device; do
    [ -e "$d/vendor" ] || continue
    echo "block $(basename "$(dirname "$d")")=$(cat "$d/vendor")/$(cat "$d/model")"
  done
  for m in "${KRT_DEVHOST_STATE:-/run/devhost}"/media/*; do
    [ -e "$m" ] && echo "media $(basename "$m")=$(ls "$m" | tr '\n' ' ')"
  done
  mount | awk '$3 ~ "^/vmfs/volumes/" { sub(/,.*/, "", $6); sub(/^\(/, "", $6); print "volume " $3 " " $6 }'
  for v in /vmfs/volumes/*; do
    [ -d "$v" ] && echo "in $(basename "$v")=$(ls "$v" | tr '\n' ' ')"
  done
  return 0
}
