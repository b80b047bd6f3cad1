#!/usr/bin/env python3
"""Checks the symbols each product archive leaves undefined against its layers.

A layer that re-declares another layer's class or function and calls it needs
no include and no link of that layer, and still builds, because the program
links every layer. Its archive names what it calls as undefined symbols: a
symbol that only archives of layers it does not stand on define is a call
upward or sideways. Symbols that no product archive defines (Qt, the C and C++
libraries, the packaged static libraries) belong to no layer and pass.

The build writes its product archives, one a line, as "target|folder|path"
(tests/unit/layers/CMakeLists.txt); a folder of archives that LAYERS does not
name fails.

Usage: check_symbols.py ARCHIVES_FILE [NM]   (NM: default nm from PATH)
"""
import os
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from layers import LAYERS, reach  # noqa: E402

# nm's POSIX format: the undefined ones, weak references among them, and the
# global definitions (lower case letters other than these are local).
UNDEFINED = {"U", "w", "v"}
DEFINED_LOCAL = {"u", "i"}


def read_archives(text):
    """[(target, folder, archive path)] of the build's product archives."""
    archives = []
    for line in text.splitlines():
        if line.strip():
            target, folder, path = line.split("|", 2)
            archives.append((target, folder, path))
    return archives


def parse_symbols(output):
    """(defined, undefined) symbol names of nm -P output over an archive."""
    defined, undefined = set(), set()
    for line in output.splitlines():
        parts = line.split()
        # A member's heading ("lib.a[x.o]:") carries no type letter.
        if len(parts) < 2 or len(parts[1]) != 1:
            continue
        name, kind = parts[0], parts[1]
        if kind in UNDEFINED:
            undefined.add(name)
        elif kind.isupper() or kind in DEFINED_LOCAL:
            defined.add(name)
    return defined, undefined - defined


def symbols_of(nm, path):
    listed = subprocess.run([nm, "-P", "--no-sort", path], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                            text=True, errors="replace")
    if listed.returncode != 0:
        raise OSError("%s %s: %s" % (nm, path, listed.stderr.strip() or "exit %d" % listed.returncode))
    return parse_symbols(listed.stdout)


def demangler(nm):
    """Names as the source spells them, by the c++filt beside nm (or on PATH)."""
    filt = os.path.join(os.path.dirname(nm), "c++filt") if os.path.dirname(nm) else ""
    filt = filt if os.access(filt, os.X_OK) else shutil.which("c++filt")

    def demangle(names):
        if not filt or not names:
            return {name: name for name in names}
        shown = subprocess.run([filt], input="\n".join(names) + "\n", stdout=subprocess.PIPE, text=True,
                               errors="replace").stdout.splitlines()
        return dict(zip(names, shown)) if len(shown) == len(names) else {name: name for name in names}

    return demangle


def check(tables, layers=LAYERS, demangle=lambda names: {name: name for name in names}):
    """tables: [(target, folder, defined, undefined)]; the problems found."""
    reached, problems = reach(layers)
    owners = {}
    for target, folder, defined, _ in tables:
        for name in defined:
            owners.setdefault(name, []).append((target, folder))
    found = []
    for target, folder, _, undefined in sorted(tables, key=lambda table: table[0]):
        if folder not in reached:
            problems.append("%s: its folder %s is in no layer; add it to LAYERS in layers.py" % (target, folder))
            continue
        for name in sorted(undefined):
            where = owners.get(name, [])
            if where and not any(owner in reached[folder] for _, owner in where):
                found.append((target, folder, name, where))
    shown = demangle(sorted({name for _, _, name, _ in found}))
    for target, folder, name, where in found:
        problems.append("%s (%s) uses %s, which only %s define%s, and %s does not stand on %s"
                        % (target, folder, shown[name], ", ".join("%s (%s)" % owner for owner in where),
                           "s" if len(where) == 1 else "", folder,
                           ", ".join(sorted({owner for _, owner in where}))))
    return problems


def main(argv):
    if len(argv) not in (2, 3):
        print("usage: check_symbols.py ARCHIVES_FILE [NM]")
        return 1
    nm = argv[2] if len(argv) == 3 else "nm"
    with open(argv[1], encoding="utf-8") as text:
        archives = read_archives(text.read())
    if not archives:
        print("no product archives in %s" % argv[1])
        return 1
    try:
        tables = [(target, folder) + symbols_of(nm, path) for target, folder, path in archives]
    except OSError as error:
        print("cannot read the archives' symbols (build them first): %s" % error)
        return 1
    problems = check(tables, demangle=demangler(nm))
    for problem in problems:
        print(problem)
    if problems:
        print("%d symbol problems" % len(problems))
        return 1
    print("%d archives follow the layers" % len(archives))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
