#!/bin/bash
# make_actuator_fixtures.sh OUT
#
# Builds the configure command's test material in OUT, with gpg on a key
# ring of its own (its agent is ended before the script ends):
#   actuator/biosActuatorZIP, localStorageActuatorZIP  the same actuator ZIP;
#       its __main__.py appends its argv and cwd to /tmp/actuator.record and
#       exits with the number in /tmp/actuator.exit (0 without), or hangs
#       while /tmp/actuator.hang exists
#   chunks/biosActuatorZIP1..12, chunks/localStorageActuatorZIP1..12  the ZIP cut in 12
#   known/      both .sig files by known-1 (compiled in) and foreign.pub
#   foreign/    both .sig files by foreign (the attacker) and foreign.pub
#   listed/     both .sig files by a key made here, its listed.pub and foreign.pub
#   listed.fpr  that key's fingerprint
#   revoked/    both .sig files by another key made here, signed before it
#               was revoked, its revoked.pub carrying the revocation
#   revoked.fpr that key's fingerprint
#   storage-only/  localStorageActuatorZIP.sig by known-1 alone
#   nofiles/    a folder with an unrelated file
set -euo pipefail
OUT=$1
HERE=$(cd "$(dirname "$0")" && pwd)
KEYS=$HERE/../../fixtures/components/keys
mkdir -p "$OUT"
# gpg's agent listens on sockets inside the ring, and a socket's path holds
# at most 107 bytes: a ring below a deep OUT (a sanitizer build, a long
# checkout path) left gpg without its agent. TMPDIR when it is short enough.
ring_parent=${TMPDIR:-/tmp}
[ ${#ring_parent} -le 60 ] || ring_parent=/tmp
RING=$(mktemp -d "$ring_parent/krt-ring.XXXXXX")
trap 'gpgconf --homedir "$RING" --kill all >/dev/null 2>&1 || true; rm -rf "$RING"' EXIT
G() { gpg --batch --quiet --no-tty --homedir "$RING" "$@"; }

mkdir -p "$OUT/actuator" "$OUT/chunks" "$OUT/known" "$OUT/foreign" "$OUT/listed" "$OUT/revoked" "$OUT/storage-only" \
  "$OUT/nofiles"
python3 - "$OUT" <<'PY'
import os, sys, zipfile
out = sys.argv[1]
main = '''import os, sys, time
with open("/tmp/actuator.record", "a") as f:
    f.write("argv=%s cwd=%s\\n" % (" ".join(sys.argv), os.getcwd()))
while os.path.exists("/tmp/actuator.hang"):
    time.sleep(1)
code = 0
if os.path.exists("/tmp/actuator.exit"):
    code = int(open("/tmp/actuator.exit").read().strip() or "0")
sys.exit(code)
'''
path = os.path.join(out, "actuator", "biosActuatorZIP")
with zipfile.ZipFile(path, "w") as z:
    info = zipfile.ZipInfo("__main__.py", date_time=(2024, 1, 1, 0, 0, 0))
    z.writestr(info, main)
data = open(path, "rb").read()
open(os.path.join(out, "actuator", "localStorageActuatorZIP"), "wb").write(data)
size = -(-len(data) // 12)
for name in ("biosActuatorZIP", "localStorageActuatorZIP"):
    for n in range(12):
        with open(os.path.join(out, "chunks", "%s%d" % (name, n + 1)), "wb") as f:
            f.write(data[n * size:(n + 1) * size])
PY

G --import "$KEYS/known-1.sec.asc" "$KEYS/foreign.sec.asc"
G --passphrase '' --quick-generate-key "Krt test listed key <listed@krt.test>" ed25519 sign never
G --with-colons --list-keys listed@krt.test | awk -F: '$1 == "fpr" { print $10; exit }' >"$OUT/listed.fpr"
G --armor --export listed@krt.test >"$OUT/listed/listed.pub"

sign() { # KEY FOLDER
  for name in biosActuatorZIP localStorageActuatorZIP; do
    G --yes --local-user "$1" --output "$OUT/$2/$name.sig" --detach-sign "$OUT/actuator/$name"
  done
}
sign known-1@krt.test known
sign foreign@krt.test foreign
sign listed@krt.test listed

# Signed while good, then revoked with the certificate gpg made beside the key
# (its armour line is guarded by a leading ":").
G --passphrase '' --quick-generate-key "Krt test revoked key <revoked@krt.test>" ed25519 sign never
REVOKED=$(G --with-colons --list-keys revoked@krt.test | awk -F: '$1 == "fpr" { print $10; exit }')
echo "$REVOKED" >"$OUT/revoked.fpr"
sign revoked@krt.test revoked
sed 's/^:-----BEGIN/-----BEGIN/' "$RING/openpgp-revocs.d/$REVOKED.rev" >"$RING/revoke.asc"
G --import "$RING/revoke.asc"
G --armor --export revoked@krt.test >"$OUT/revoked/revoked.pub"
for folder in known foreign listed; do cp "$KEYS/foreign.pub" "$OUT/$folder/"; done
cp "$OUT/known/localStorageActuatorZIP.sig" "$OUT/storage-only/"
echo "not a signature" >"$OUT/nofiles/readme.txt"
