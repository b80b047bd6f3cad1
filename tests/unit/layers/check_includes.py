#!/usr/bin/env python3
"""Checks every #include "..." line of the product code against its layers.

A file may include headers of its own folder and of the folders its layer
stands on, and a *.internal.h only from its own folder. Tests may include any
product header, but reach shared test helpers by linking them, never through
"../". A folder of product code that LAYERS does not name fails the check:
a new layer is one more line in the table.

Usage: check_includes.py [CHECKOUT]   (default: the checkout holding this file)
"""
import os
import re
import sys

BELOW = "every folder listed above"

# Folders of product code, lowest first, and the folders each may include
# besides itself. A new layer goes in as one line below the layers it stands
# on; src itself (the program and whatever is left in it) stays last.
LAYERS = [
    ("mgmtlib", []),
    ("common/src/db", []),
    ("common/src/intent", ["common/src/db"]),
    ("common/src", ["mgmtlib", "common/src/db", "common/src/intent"]),
    # Side by side above common/src: neither includes the other.
    ("common/src/migration", ["common/src", "common/src/db", "common/src/intent"]),
    ("common/src/security", ["common/src", "common/src/db", "common/src/intent", "mgmtlib"]),
    # Subsystems 5 to 10, each on the layers below it.
    ("src/command", ["common/src", "common/src/db", "common/src/intent", "mgmtlib"]),
    ("src/rest/records", ["src/command", "common/src", "common/src/db", "common/src/intent", "mgmtlib"]),
    ("src/rest", ["src/rest/records", "src/command", "common/src/security", "common/src",
                  "common/src/db", "common/src/intent", "mgmtlib"]),
    ("src/exec", ["src/rest", "src/rest/records", "src/command", "common/src/security", "common/src",
                  "common/src/db", "common/src/intent", "mgmtlib"]),
    ("src/queued", ["src/exec", "src/rest", "src/rest/records", "src/command", "common/src/security",
                    "common/src", "common/src/db", "common/src/intent", "mgmtlib"]),
    ("src/servicemanager", ["src/exec", "src/rest", "src/rest/records", "src/command", "common/src/security", "common/src", "common/src/db", "common/src/intent", "mgmtlib"]),
    ("src/vmedia", ["src/rest", "src/rest/records", "src/command", "common/src/security", "common/src",
                    "common/src/db", "common/src/intent", "mgmtlib"]),
    ("src/bxm", ["src/rest", "src/rest/records", "src/command", "common/src/security", "common/src",
                 "common/src/db", "common/src/intent", "mgmtlib"]),
    ("src/report", ["src/exec", "src/rest", "src/rest/records", "src/command", "common/src/security",
                    "common/src", "common/src/db", "common/src/intent", "mgmtlib"]),
    ("src/baseline", ["src/exec", "src/vmedia", "src/bxm", "src/report", "src/rest", "src/rest/records", "src/command", "common/src/security", "common/src",
                      "common/src/db", "common/src/intent", "mgmtlib"]),
    ("src/settings", ["src/report", "src/vmedia", "src/exec", "src/rest", "src/rest/records", "src/command",
                      "common/src/security", "common/src", "common/src/db", "common/src/intent", "mgmtlib"]),
    ("src/app", BELOW),
    ("src", BELOW),
]

PRODUCT_ROOTS = ("mgmtlib", "common", "src")
TEST_ROOT = "tests"
SOURCES = (".h", ".hpp", ".c", ".cc", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def allowed_folders(layers):
    """Each layer's folder with the folders it may include, itself among them."""
    allowed = {}
    problems = []
    for index, (folder, below) in enumerate(layers):
        if folder in allowed:
            problems.append("LAYERS names %s twice" % folder)
        earlier = [name for name, _ in layers[:index]]
        names = earlier if below == BELOW else list(below)
        for name in names:
            if name not in earlier:
                problems.append("LAYERS: %s may include %s, which is not listed above it" % (folder, name))
        allowed[folder] = set(names) | {folder}
    return allowed, problems


def source_files(root, top):
    for folder, dirs, files in os.walk(os.path.join(root, top)):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCES):
                yield os.path.relpath(os.path.join(folder, name), root)


def includes_of(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as text:
        for number, line in enumerate(text, 1):
            match = INCLUDE.match(line)
            if match:
                yield number, match.group(1)


def resolve(root, path, name, folders):
    """The product file an include names: beside the including file first, then
    on the include path, which holds every layer's folder."""
    beside = os.path.normpath(os.path.join(os.path.dirname(path), name))
    if os.path.isfile(os.path.join(root, beside)):
        return [beside]
    return [os.path.normpath(os.path.join(folder, name)) for folder in folders
            if os.path.isfile(os.path.join(root, folder, name))]


def check_product_file(root, path, allowed, problems):
    folder = os.path.dirname(path)
    if folder not in allowed:
        problems.append("%s: its folder %s is in no layer; add it to LAYERS in %s"
                        % (path, folder, os.path.relpath(__file__, root)))
        return
    for number, name in includes_of(root, path):
        where = "%s:%d: #include \"%s\"" % (path, number, name)
        found = resolve(root, path, name, allowed)
        if not found:
            problems.append("%s names no file of the product code" % where)
            continue
        if len(found) > 1:
            problems.append("%s is ambiguous: %s" % (where, ", ".join(found)))
            continue
        target = os.path.dirname(found[0])
        if target not in allowed:
            problems.append("%s reaches %s, which is in no layer" % (where, target))
        elif target not in allowed[folder]:
            problems.append("%s reaches %s, which %s may not include" % (where, target, folder))
        elif name.endswith(".internal.h") and target != folder:
            problems.append("%s: an internal header of %s, used outside its folder" % (where, target))


def check_test_file(root, path, problems):
    for number, name in includes_of(root, path):
        if name.startswith("../") or "/../" in name:
            problems.append("%s:%d: #include \"%s\": tests reach shared helpers by linking them "
                            "(tests/support, tests/sim/support, tests/e2e/support), never by ../"
                            % (path, number, name))


def check(root, layers=LAYERS):
    """The problems found, and how many files were read."""
    allowed, problems = allowed_folders(layers)
    count = 0
    for top in PRODUCT_ROOTS:
        for path in source_files(root, top):
            check_product_file(root, path, allowed, problems)
            count += 1
    for path in source_files(root, TEST_ROOT):
        check_test_file(root, path, problems)
        count += 1
    return problems, count


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")
    problems, count = check(os.path.abspath(root))
    for problem in problems:
        print(problem)
    if problems:
        print("%d include problems" % len(problems))
        return 1
    if count == 0:
        print("no source files under %s" % root)
        return 1
    print("%d files follow the layers" % count)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
