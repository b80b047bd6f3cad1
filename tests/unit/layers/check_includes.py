#!/usr/bin/env python3
"""Checks every #include "..." line of the product code against its layers.

A file may include headers of its own folder and of the folders its layer
reaches in the table of layers.py, and a *.internal.h only from its own
folder or, in a library of several layers, from the library's folders. Tests may include any product header, but reach shared test helpers
by linking them, never through "../". A folder of product code that LAYERS does not name fails the check.

Usage: check_includes.py [CHECKOUT]   (default: the checkout holding this file)
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from layers import LAYERS, library_of, reach  # noqa: E402

PRODUCT_ROOTS = ("mgmtlib", "common", "src")
TEST_ROOT = "tests"
SOURCES = (".h", ".hpp", ".c", ".cc", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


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
        problems.append("%s: its folder %s is in no layer; add it to LAYERS in layers.py"
                        % (path, folder))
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
        elif name.endswith(".internal.h") and library_of(target) != library_of(folder):
            problems.append("%s: an internal header of %s, used outside its library" % (where, target))


def check_test_file(root, path, problems):
    for number, name in includes_of(root, path):
        if name.startswith("../") or "/../" in name:
            problems.append("%s:%d: #include \"%s\": tests reach shared helpers by linking them "
                            "(tests/support, tests/sim/support, tests/e2e/support), never by ../"
                            % (path, number, name))


def check(root, layers=LAYERS):
    """The problems found, and how many files were read."""
    allowed, problems = reach(layers)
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
