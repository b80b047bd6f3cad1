# Helpers of the activate tests inside devhost/enter (sourced, POSIX sh):
# the tool's two pages read, patched, replaced, or with a member dropped,
# through vsksim's control socket, and the host's boot time as Krt records it.
S=/run/devhost
ST=/tmp/krt/stagingdirectory
ROOT=/redfish/v1/systems/1/zkkrt/
SETTINGS=${ROOT}settings/

# doc PATH: the document, one JSON line.
doc() {
  vsksimctl "{\"cmd\":\"resource\",\"path\":\"$1\"}" |
    python3 -c 'import json, sys; print(json.dumps(json.load(sys.stdin)["document"]))'
}
patch() {
  vsksimctl --quiet "{\"cmd\":\"resource\",\"path\":\"$1\",\"patch\":$2}"
}
setdoc() {
  vsksimctl --quiet "{\"cmd\":\"resource\",\"path\":\"$1\",\"set\":$2}"
}
# drop PATH MEMBER
drop() {
  setdoc "$1" "$(doc "$1" | python3 -c 'import json, sys; d = json.load(sys.stdin); d.pop(sys.argv[1]); print(json.dumps(d))' "$2")"
}
# bootstamp [SECONDS]: the host's boot time plus SECONDS as "yyyyMMddhhmmss"
# (TZ is UTC inside).
bootstamp() {
  date -d "@$(($(cat $S/boottime) / 1000000 + ${1:-0}))" +%Y%m%d%H%M%S
}
# requests: how many reboot requests esxcli recorded.
requests() {
  if [ -f $S/reboots ]; then wc -l <$S/reboots | tr -d ' '; else echo 0; fi
}
mkdir -p $ST $S/esxcli
