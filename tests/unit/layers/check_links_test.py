#!/usr/bin/env python3
"""The link check against small graphs in the build's format, one fault each:
it must name the fault, and pass the graph without it."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_links  # noqa: E402

# A graph that follows the layers; each case adds lines to it.
GOOD = """\
krt_mgmt|mgmtlib|krt_mbedtls Threads::Threads
krt_db|common/db|Qt5::Core
krt_intent_archive|common/intent|krt_db
krt_intent|common/intent|$<LINK_LIBRARY:WHOLE_ARCHIVE,krt_intent_archive>
krt_common|common/src|krt_mgmt krt_intent
krt_migration|common/migration|krt_common
krt_security|common/security|krt_common dl
krt_exec|src/exec|krt_security
krt_queued|src/queued|krt_exec krt_mgmt
krt_settings|src/settings|krt_exec
krt_app|src/app|krt_queued krt_settings krt_migration
"""

CASES = [
    ("an upward link", "krt_mgmt2|mgmtlib|krt_common\n",
     "krt_mgmt2 (mgmtlib) links krt_common (common/src), which mgmtlib does not stand on"),
    ("a sideways link", "krt_migration2|common/migration|krt_security\n",
     "links krt_security (common/security), which common/migration does not stand on"),
    ("an executor on another", "krt_settings2|src/settings|krt_queued\n",
     "links krt_queued (src/queued), which src/settings does not stand on"),
    ("an upward link inside a generator expression", "krt_db2|common/db|$<LINK_ONLY:krt_intent>\n",
     "links krt_intent (common/intent), which common/db does not stand on"),
    ("a folder in no layer", "krt_new|src/nolayer|krt_exec\n",
     "krt_new: its folder src/nolayer is in no layer"),
]


def main():
    failures = []
    found = check_links.check(check_links.read_graph(GOOD))
    if found:
        failures.append("the good graph fails: %s" % found)
    for what, added, expected in CASES:
        found = check_links.check(check_links.read_graph(GOOD + added))
        if not any(expected in problem for problem in found):
            failures.append("%s: expected a problem with %r, got %s" % (what, expected, found))
    for failure in failures:
        print(failure)
    if not failures:
        print("every fault was found, and the good graph passes")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
