# Helpers of the verify tests inside devhost/enter (sourced, POSIX sh, after
# tests/e2e/queued/activate.sh, whose doc, patch, setdoc and bootstamp they
# use). KRT_SOURCE is the checkout.
INV=${ROOT}systeminventory/
H="python3 $KRT_DEVHOST/lib/hoststate.py"
MB=$KRT_SOURCE/devhost/bxm/make-baseline
DRIVER='{"file":"zkc10002.zip","name":"Stand-in network driver","type":"Driver","version":"2.4.0","reboot":"Yes"}'
FIRMWARE='{"file":"zkc10003.zip","name":"Stand-in system firmware","type":"Firmware","version":"1.8.0"}'

# staged [OPTION...]: the staging folder anew, a baseline of the driver and
# the firmware (make-baseline's options, e.g. --edition zkbxm).
staged() {
  rm -rf $ST; $MB $ST --package "$DRIVER" --package "$FIRMWARE" "$@" >/dev/null
}
# both_active: the host runs both packages at the baseline's versions.
both_active() {
  $H install 'Stand-in network driver' 2.4.0 >/dev/null; $H install 'Stand-in system firmware' 1.8.0 >/dev/null
}
# inventory FILE...: the deploy's inventory, each file waiting for the reboot.
inventory() {
  entries=""
  for f in "$@"; do
    entries="$entries${entries:+,}{\"ComponentFileName\":\"$f\",\"ComponentName\":\"$f\",\"DeploymentResult\":\"SuccessRebootRequired\"}"
  done
  setdoc $INV "{\"NodeStatus\":\"SuccessRebootRequired\",\"HasFailedDependencies\":false,\"ComponentInventory\":[$entries]}"
}
# fresh: a deployment waiting for its verification, deployed 10 s before the
# host's boot: a reboot is there.
fresh() {
  patch $ROOT "{\"Mode\":\"OnDemand\",\"Verify\":\"autoVerify\",\"LastBootUptime\":\"$(bootstamp -10)\",\"KRTCompName\":\"krt-9.9.rpm\",\"SelfUpdateStatus\":\"None\"}"
  patch $SETTINGS '{"RequestStatus":"InstalledPendingReboot","MessageID":"Seeded","SaveLogs":false}'
  inventory zkc10002.zip zkc10003.zip
}
# verify NAME: krt -verify's console and exit code in section NAME, then the
# pages after it in NAME-settings, NAME-root and NAME-inventory.
verify() {
  echo "@@$1"; krt -verify 2>&1; echo "exit=$?"
  echo "@@$1-settings"; doc $SETTINGS; echo "@@$1-root"; doc $ROOT; echo "@@$1-inventory"; doc $INV
}
