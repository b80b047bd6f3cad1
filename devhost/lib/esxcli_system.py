#!/usr/bin/python3
"""The host commands of the esxcli stand-in (devhost/bin/esxcli hands them on):

    system shutdown reboot -d DELAY -r MESSAGE
        a reboot request: appends one JSON line {"time", "delay", "message"}
        to $STATE/reboots (MESSAGE exactly as its one argument) and exits 0;
        with $STATE/esxcli/reboot-exit holding a code other than 0 it
        refuses instead, records nothing and exits with that code
    system maintenanceMode get
        prints "Enabled" or "Disabled", as $STATE/esxcli/maintenance says
        (default "Disabled")

The reboot itself is the harness's (devhost/lib/host-boot.sh, host_reboot).
"""
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import hoststate  # noqa: E402

REBOOTS = "reboots"
MODES = ("Enabled", "Disabled")


def fail(text, code=1):
    sys.stderr.write(text + "\n")
    sys.exit(code)


def knob(name, default):
    """The content of $STATE/esxcli/NAME without its line end, or DEFAULT."""
    try:
        with open(os.path.join(hoststate.state_dir(), "esxcli", name)) as f:
            return f.read().strip()
    except FileNotFoundError:
        return default


def reboot(arguments):
    if len(arguments) != 4 or arguments[0] != "-d" or arguments[2] != "-r":
        fail("Error: usage: esxcli system shutdown reboot -d DELAY -r REASON")
    delay, message = arguments[1], arguments[3]
    if not delay.isdigit():
        fail("Error: Invalid value for -d|--delay: %s" % delay)
    code = knob("reboot-exit", "0")
    if not code.isdigit():
        fail("esxcli stand-in: reboot-exit holds no exit code: %r" % code, 2)
    if int(code) != 0:
        fail("Unable to reboot the host: the request was refused (failing on demand)", int(code))
    request = {"time": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime()), "delay": int(delay),
               "message": message}
    # The message's bytes as they came, also where they are no UTF-8.
    with open(os.path.join(hoststate.state_dir(), REBOOTS), "a", encoding="utf-8",
              errors="surrogateescape") as f:
        f.write(json.dumps(request, ensure_ascii=False) + "\n")


def maintenance_mode():
    mode = knob("maintenance", "Disabled")
    if mode not in MODES:
        fail("esxcli stand-in: maintenance holds %r, not one of %s" % (mode, ", ".join(MODES)), 2)
    print(mode)


def main(argv):
    if argv[:3] == ["system", "shutdown", "reboot"]:
        reboot(argv[3:])
    elif argv == ["system", "maintenanceMode", "get"]:
        maintenance_mode()
    else:
        fail("Error: Unknown command or namespace: " + " ".join(argv))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
