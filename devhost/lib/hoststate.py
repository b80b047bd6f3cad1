#!/usr/bin/python3
"""hoststate: the stand-in host's installed components.

$STATE/components.json (STATE is $KRT_DEVHOST_STATE, default /run/devhost)
maps each component name to
    {"installed": VERSION, "active": VERSION or null, "pendingReboot": BOOL}
where "installed" is what the last installation put on the host and "active"
what runs now: an installation that needs a reboot leaves "active" alone until
the next boot. Installed components are also lines of $STATE/vibs, which
"esxcli software vib get -n" reads. Every stand-in that changes either file
goes through this module, under one lock.

As a program:
    hoststate.py show                          prints components.json
    hoststate.py install NAME VERSION [--reboot]
    hoststate.py boot                          pending components become active
"""
import contextlib
import fcntl
import json
import os
import sys

COMPONENTS = "components.json"
VIBS = "vibs"
LOCK = "components.lock"


def state_dir():
    return os.environ.get("KRT_DEVHOST_STATE", "/run/devhost")


@contextlib.contextmanager
def _locked(state):
    with open(os.path.join(state, LOCK), "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        yield


def _read(state):
    try:
        with open(os.path.join(state, COMPONENTS)) as f:
            return json.load(f)
    except FileNotFoundError:
        return {}


def _write(state, components):
    path = os.path.join(state, COMPONENTS)
    with open(path + ".new", "w") as f:
        json.dump(components, f, indent=2, sort_keys=True)
        f.write("\n")
    os.replace(path + ".new", path)


def _add_vib(state, name):
    path = os.path.join(state, VIBS)
    try:
        with open(path) as f:
            if name in f.read().splitlines():
                return
    except FileNotFoundError:
        pass
    with open(path, "a") as f:
        f.write(name + "\n")


def load(state=None):
    """The components as the host knows them now."""
    state = state or state_dir()
    with _locked(state):
        return _read(state)


def install(name, version, reboot, state=None):
    """Records an installation; with reboot, it is active only after a boot."""
    state = state or state_dir()
    with _locked(state):
        components = _read(state)
        entry = components.get(name, {"active": None})
        entry["installed"] = version
        entry["pendingReboot"] = bool(reboot)
        if not reboot:
            entry["active"] = version
        components[name] = entry
        _write(state, components)
        _add_vib(state, name)


def boot(state=None):
    """A boot: every installed version becomes the active one."""
    state = state or state_dir()
    with _locked(state):
        components = _read(state)
        for entry in components.values():
            entry["active"] = entry["installed"]
            entry["pendingReboot"] = False
        _write(state, components)


def main(argv):
    if argv[:1] == ["show"] and len(argv) == 1:
        json.dump(load(), sys.stdout, indent=2, sort_keys=True)
        sys.stdout.write("\n")
        return 0
    if argv[:1] == ["install"] and len(argv) in (3, 4) and argv[3:] in ([], ["--reboot"]):
        install(argv[1], argv[2], len(argv) == 4)
        return 0
    if argv == ["boot"]:
        boot()
        return 0
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
