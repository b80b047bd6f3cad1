#!/usr/bin/python3
"""The bundle commands of the esxcli stand-in (devhost/bin/esxcli hands them on):

    software sources vib list -d ABS.zip
        exit 0, listing the bundle's VIBs, exactly when the zip holds the
        marker standin-bundle.json; else an error and exit 1
    software vib install [PARAMETER...] -d ABS.zip
        prints the installation's console output for the marker's outcome
        and records what it installed (hoststate.py)

The marker: {"vibs": [{"name": N, "version": V}, ...], "outcome": WORD,
             "header": TEXT (optional, the first line of a result)}
$STATE/esxcli/outcome, when present, overrides the marker's outcome. Outcomes:
    success     "Installation Result", finished, no reboot; installs
    reboot      the same with "Reboot Required: true"; installs pending a boot
    unchanged   "Host is not changed"; installs nothing
    untrusted   "[InstallationError]", no trusted signer
    acceptance  "[DependencyError]", the host acceptance level
    unknown     an error header nobody knows
    empty       prints nothing
"""
import json
import os
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hoststate  # noqa: E402

MARKER = "standin-bundle.json"
OUTCOMES = ("success", "reboot", "unchanged", "untrusted", "acceptance", "unknown", "empty")


def fail(text):
    sys.stderr.write(text + "\n")
    sys.exit(1)


def read_marker(path):
    """The bundle's marker, or None when PATH is no bundle."""
    try:
        with zipfile.ZipFile(path) as bundle:
            return json.loads(bundle.read(MARKER))
    except (OSError, KeyError, ValueError, zipfile.BadZipFile):
        return None


def depot(arguments):
    """The parameters and the bundle of "... -d ABS.zip"."""
    if "-d" not in arguments or arguments.index("-d") + 1 >= len(arguments):
        fail("Error: Missing required parameter -d|--depot")
    at = arguments.index("-d")
    path = arguments[at + 1]
    if not os.path.isabs(path):
        fail("[ValueError]\n The depot path %s is not absolute." % path)
    return arguments[:at] + arguments[at + 2:], path


def vib_id(vib):
    return "ZK:%s:%s" % (vib["name"], vib["version"])


def outcome_of(marker):
    override = os.path.join(hoststate.state_dir(), "esxcli", "outcome")
    if os.path.exists(override):
        with open(override) as f:
            return f.read().strip()
    return marker.get("outcome", "success")


def result(header, message, reboot, installed, skipped):
    print(header)
    print("   Message: " + message)
    print("   Reboot Required: " + ("true" if reboot else "false"))
    print("   VIBs Installed: " + ", ".join(installed))
    print("   VIBs Removed: ")
    print("   VIBs Skipped: " + ", ".join(skipped))


def install(arguments):
    _, path = depot(arguments)
    marker = read_marker(path)
    if marker is None:
        fail("[MetadataDownloadError]\n Could not download from depot at %s: not a bundle." % path)
    vibs = marker.get("vibs", [])
    ids = [vib_id(v) for v in vibs]
    header = marker.get("header", "Installation Result")
    outcome = outcome_of(marker)
    if outcome in ("success", "reboot"):
        reboot = outcome == "reboot"
        for vib in vibs:
            hoststate.install(vib["name"], vib["version"], reboot)
        message = ("The update completed successfully, but the system needs to be rebooted "
                   "for the changes to be effective." if reboot else "Operation finished successfully.")
        result(header, message, reboot, ids, [])
    elif outcome == "unchanged":
        result(header, "Host is not changed.", False, [], ids)
    elif outcome == "untrusted":
        fail("[InstallationError]\n Could not find a trusted signer: certificate of %s has no "
             "trusted chain.\n Please refer to the log file for more details." % ", ".join(ids))
    elif outcome == "acceptance":
        fail("[DependencyError]\n VIB %s's acceptance level is community, which is not compliant "
             "with the host acceptance level partner.\n To change the host acceptance level, use "
             "the 'esxcli software acceptance set' command." % ", ".join(ids))
    elif outcome == "unknown":
        fail("[StandInUnheardOfError]\n Something happened that nobody has a name for.")
    elif outcome == "empty":
        sys.exit(1)
    else:
        fail("esxcli stand-in: unknown outcome %r (one of %s)" % (outcome, ", ".join(OUTCOMES)))


def list_vibs(arguments):
    _, path = depot(arguments)
    marker = read_marker(path)
    if marker is None:
        fail("[MetadataDownloadError]\n Could not download from depot at %s: not a bundle." % path)
    print("Name  Version  Vendor  Acceptance Level")
    print("----  -------  ------  ----------------")
    for vib in marker.get("vibs", []):
        print("%s  %s  ZK  PartnerSupported" % (vib["name"], vib["version"]))


def main(argv):
    if argv[:3] == ["software", "vib", "install"]:
        install(argv[3:])
    elif argv[:4] == ["software", "sources", "vib", "list"]:
        list_vibs(argv[4:])
    else:
        fail("Error: Unknown command or namespace: " + " ".join(argv))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
