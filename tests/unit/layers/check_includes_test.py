#!/usr/bin/env python3
"""The layer checks against small trees and link graphs, one fault each: a
check must name the fault, and pass the tree or graph without it."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_includes  # noqa: E402
import check_links  # noqa: E402

# A tree that follows the layers; each case adds files to it.
GOOD = {
    "mgmtlib/channel/dlexapi.h": "",
    "mgmtlib/channel/dlexapi.internal.h": "",
    "mgmtlib/channel/dlexapi.cpp": '#include "dlexapi.h"\n#include "dlexapi.internal.h"\n',
    "mgmtlib/channelsecurity/dlexsecurity.h": '#include "dlexapi.h"\n',
    "mgmtlib/commands/tulk.command.cpp": '#include "dlexapi.internal.h"\n',
    "common/db/cdb.h": "",
    "common/intent/chintent.h": '#include "cdb.h"\n',
    "common/src/global.h": '#include "chintent.h"\n#include "dlexapi.h"\n',
    "common/migration/cmigration.h": '#include "global.h"\n#include "cdb.h"\n',
    "common/security/csecurity.h": '#include "global.h"\n#include "dlexapi.h"\n',
    "src/main.cpp": '#include "csecurity.h"\n#include "cmigration.h"\n',
    "tests/unit/channel/channel_test.cpp": '#include "dlexapi.internal.h"\n#include "threadwait.h"\n',
}

CASES = [
    ("an upward include", {"mgmtlib/channel/zkci.cpp": '#include "global.h"\n'},
     'mgmtlib/channel/zkci.cpp:1: #include "global.h" reaches common/src, which mgmtlib/channel may not include'),
    ("a cycle inside a library", {"mgmtlib/channel/dlexapi.exchange.cpp": '#include "dlexsecurity.h"\n'},
     "reaches mgmtlib/channelsecurity, which mgmtlib/channel may not include"),
    ("a sideways include", {"common/migration/cm2.cpp": '#include "csecurity.h"\n'},
     "reaches common/security, which common/migration may not include"),
    ("the model below its store's user", {"common/db/cdb2.cpp": '#include "chintent.h"\n'},
     "reaches common/intent, which common/db may not include"),
    ("an internal header from a layer above", {"common/src/g.cpp": '#include "dlexapi.internal.h"\n'},
     "an internal header of mgmtlib/channel, used outside its library"),
    ("a folder in no layer", {"src/nolayer/cnew.cpp": ""},
     "src/nolayer/cnew.cpp: its folder src/nolayer is in no layer"),
    ("a relative include into another folder", {"mgmtlib/base/x.cpp": '#include "../../common/src/global.h"\n'},
     "reaches common/src, which mgmtlib/base may not include"),
    ("a header that is nowhere", {"src/other.cpp": '#include "missing.h"\n'},
     '#include "missing.h" names no file of the product code'),
    ("a name in two layers", {"common/db/global.h": "", "src/two.cpp": '#include "global.h"\n'},
     "is ambiguous"),
    ("a test reaching a helper by ../", {"tests/sim/healthlog/t.cpp": '#include "../devices/raw.h"\n'},
     "tests reach shared helpers by linking them"),
]


# A link graph in the build's format that follows the layers; each case adds
# lines to it.
GRAPH = """\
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

LINK_CASES = [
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


def write_tree(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w", encoding="utf-8") as out:
            out.write(text)


def problems_of(files, layers=check_includes.LAYERS):
    with tempfile.TemporaryDirectory() as root:
        write_tree(root, files)
        return check_includes.check(root, layers)[0]


def graph_problems(text):
    return check_links.check(check_links.read_graph(text))


def missed(kind, good, cases, problems, merge):
    """What a check failed to find, or found in the good input."""
    failures = []
    found = problems(good)
    if found:
        failures.append("the good %s fails: %s" % (kind, found))
    for what, added, expected in cases:
        found = problems(merge(good, added))
        if not any(expected in problem for problem in found):
            failures.append("%s: expected a problem with %r, got %s" % (what, expected, found))
    return failures


def main():
    failures = missed("tree", GOOD, CASES, problems_of, lambda good, added: dict(good, **added))
    failures += missed("graph", GRAPH, LINK_CASES, graph_problems, lambda good, added: good + added)
    # The table itself: a layer may only stand on layers listed above it.
    upside_down = [("common/src", ["mgmtlib"]), ("mgmtlib", [])]
    found = problems_of({"mgmtlib/a.h": ""}, upside_down)
    if not any("which is not listed above it" in problem for problem in found):
        failures.append("a table naming a later layer passes: %s" % found)
    for failure in failures:
        print(failure)
    if not failures:
        print("every fault was found, and the good tree and graph pass")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
