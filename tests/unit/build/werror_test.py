#!/usr/bin/env python3
"""-Werror follows the CI environment of each configure of a build folder,
unless KRT_WERROR says ON or OFF. Usage: werror_test.py CMAKE MODULE"""
import os
import subprocess
import sys
import tempfile

CMAKE, MODULE = sys.argv[1], sys.argv[2]
PROJECT = """cmake_minimum_required(VERSION 3.24)
project(scratch NONE)
include("{module}")
get_directory_property(options COMPILE_OPTIONS)
message(STATUS "options: ${{options}}")
"""

# Each case: configures of one build folder, (CI value or None, extra
# arguments), and whether each gives -Werror.
CASES = [
    ("a folder first configured outside CI",
     [(None, []), ("true", []), (None, []), ("false", [])], [False, True, False, False]),
    ("a folder left by the switch that kept its first value",
     [(None, ["-DKRT_WERROR:BOOL=OFF"]), ("true", [])], [False, True]),
    ("OFF as the fuzz build gives it, also in such a folder",
     [(None, ["-DKRT_WERROR:BOOL=OFF"]), ("true", ["-DKRT_WERROR:STRING=OFF"]), ("true", [])],
     [False, False, False]),
    ("ON outside CI", [(None, ["-DKRT_WERROR=ON"]), (None, [])], [True, True]),
]


def configure(source, build, ci, arguments):
    env = dict(os.environ)
    env.pop("CI", None)
    if ci is not None:
        env["CI"] = ci
    done = subprocess.run([CMAKE, "-S", source, "-B", build] + arguments, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if done.returncode != 0:
        raise SystemExit("configure failed:\n" + done.stdout)
    line = next(l for l in done.stdout.splitlines() if "options: " in l)
    return "-Werror" in line.split("options: ", 1)[1].split(";")


def main():
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        source = os.path.join(scratch, "source")
        os.mkdir(source)
        with open(os.path.join(source, "CMakeLists.txt"), "w") as f:
            f.write(PROJECT.format(module=MODULE))
        for number, (what, runs, expected) in enumerate(CASES):
            build = os.path.join(scratch, "build%d" % number)
            got = [configure(source, build, ci, arguments) for ci, arguments in runs]
            if got != expected:
                failures.append("%s: -Werror %s, expected %s" % (what, got, expected))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
