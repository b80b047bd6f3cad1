# Helpers of the deploy-finish tests inside devhost/enter (sourced, POSIX sh,
# after tests/e2e/queued/activate.sh and tests/e2e/baseline/verify.sh, whose
# doc, patch, setdoc, $MB and $FIRMWARE they use). KRT_SOURCE is the
# checkout, DEPLOY_PROBE the deploy probe's path.
R=/usr/local/krt
OLD=/opt/zk/zkkrt/stagingdirectory
KRTPKG=krt-2.4.0.rpm
P="$DEPLOY_PROBE --install $KRT_SOURCE/bin --user krtadmin --password Krt-Sim-Pass1"
OWN='{"ComponentFileName":"krt-2.4.0.rpm","ComponentName":"Krt","InstalledVersion":"2.3.6","VersionInBaseline":"2.4.0","DeploymentResult":"Success"}'
OTHER='{"ComponentFileName":"zkc10003.zip","ComponentName":"fw","InstalledVersion":"1.7.0","VersionInBaseline":"1.8.0","DeploymentResult":"Success"}'

# logged TEXT: "logged" when a record of the program's logs holds TEXT, else
# "not logged".
logged() {
  if cat /var/tmp/krt/*.log 2>/dev/null | grep -qF -- "$1"; then echo "logged"; else echo "not logged"; fi
}
# pages NAME: the three pages in NAME-settings, NAME-root, NAME-inventory.
pages() {
  echo "@@$1-settings"; doc $SETTINGS; echo "@@$1-root"; doc $ROOT; echo "@@$1-inventory"; doc $INV
}
# selfupdated: the installer's backup pair as a self-update leaves it: the
# administrator's settings and a user export in krt_cfg.dat, then the staged
# self-update's export (internal entries, the inventory beside the staged
# package) in krt_cfg_bkp.dat; the pages then hold other values.
selfupdated() {
  mkdir -p $ST; : > $ST/$KRTPKG
  patch $ROOT "{\"StagingDirectory\":\"$ST\",\"Mode\":\"OnDemand\"}"
  krt -set pollingintervalinminutes=45 stageretrycount=4 >/dev/null
  setdoc $INV "{\"NodeStatus\":\"Success\",\"HasFailedDependencies\":false,\"ComponentInventory\":[$OWN,$OTHER]}"
  krt -exportconfig $R/krt_cfg.dat >/dev/null
  patch $SETTINGS '{"RequestStatus":"Staged"}'
  patch $ROOT "{\"IsSelfUpdate\":true,\"SelfUpdateStatus\":\"InProgress\",\"KRTCompName\":\"$KRTPKG\"}"
  krt -exportconfig $R/krt_cfg_bkp.dat >/dev/null
  patch $SETTINGS '{"RequestStatus":"Idle","StageRetryCount":1}'
  patch $ROOT '{"PollingIntervalInMinutes":30,"IsSelfUpdate":false,"SelfUpdateStatus":"None","KRTCompName":""}'
  setdoc $INV '{"NodeStatus":"","HasFailedDependencies":false,"ComponentInventory":[]}'
  touch $R/krt_recovery.dat
}
# deployed: a firmware baseline staged and deployed by the tool (its
# install-details report written, the firmware active on the host).
deployed() {
  rm -rf $ST; $MB $ST --package "$FIRMWARE" >/dev/null
  patch $ROOT "{\"StagingDirectory\":\"$ST\",\"Mode\":\"OnDemand\"}"
  $P seed $ST >/dev/null; $P deploy >/dev/null
}
# files: what is left of the recovery file and the backups.
files() {
  for f in krt_recovery.dat krt_cfg_bkp.dat krt_cfg.dat; do [ -e $R/$f ] && echo "$f"; done; true
}
# init NAME BKP CFG RECOVERY: the backups (good: the user export in
# /tmp/good.dat, bad: a file no import reads, none) and the recovery file (yes
# or no), then krt -deployfinish's console and exit code in NAME and what is
# left in NAME-files.
init() {
  rm -f $R/krt_recovery.dat $R/krt_cfg_bkp.dat $R/krt_cfg.dat
  backup $2 krt_cfg_bkp.dat; backup $3 krt_cfg.dat
  [ "$4" = yes ] && touch $R/krt_recovery.dat
  echo "@@$1"; krt -deployfinish 2>&1; echo "exit=$?"
  echo "@@$1-files"; files
}
backup() {
  case $1 in
    good) cp /tmp/good.dat $R/$2 ;;
    bad) unreadable $R/$2 ;;
  esac
}
# unreadable FILE: a settings file that no import reads at all (larger than
# the imports' bound), where a refused line would only be skipped.
unreadable() {
  head -c 1100000 /dev/zero | tr '\0' '#' > "$1"
}
# backedup: the pages as they stand exported into krt_cfg_bkp.dat (with
# IsSelfUpdate true, so that its internal entries are in it), and the
# recovery file: the initialisation's provider registration writes the pages
# afresh, and the restore brings them back.
backedup() {
  krt -exportconfig $R/krt_cfg_bkp.dat >/dev/null; touch $R/krt_recovery.dat
}
# gone NAME: a self-update's installation whose tool ended before the
# finish looks: krt -deployfinish's console in NAME, the Deploy log archives
# in NAME-logs.
gone() {
  true & wait $!
  patch $SETTINGS '{"RequestStatus":"Installing","SaveLogs":true}'
  patch $ROOT "{\"ZKBXMPID\":$!,\"IsSelfUpdate\":true,\"Verify\":\"autoVerify\"}"
  backedup; rm -rf /var/tmp/krt/logs
  echo "@@$1"; krt -deployfinish 2>&1; echo "exit=$?"
  echo "@@$1-logs"; ls /var/tmp/krt/logs 2>/dev/null | grep -c '^Deploy_'
}
