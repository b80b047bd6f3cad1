#!/usr/bin/env python3
"""The layer checks against small trees, link graphs and archives, one fault
each: a check must name the fault, and pass the tree, graph or archives
without it.

Usage: check_includes_test.py [CXX AR NM]   (default: c++, ar and nm from PATH)
"""
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_includes  # noqa: E402
import check_links  # noqa: E402
import check_symbols  # noqa: E402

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

# Two archives of layers, the lower one re-declaring a class of the upper one
# and calling it: no include and no link of the upper layer. The upper one
# calls the lower one's function, as it may.
LOWER_CALLING_UP = """\
class CHIntent { public: static int save(int n); };
int cdbStore(int n) { return CHIntent::save(n) + 1; }
"""
UPPER = """\
int cdbStore(int n);
class CHIntent { public: static int save(int n); };
int CHIntent::save(int n) { return n > 0 ? cdbStore(n - 1) : 0; }
"""
LOWER = "int cdbStore(int n) { return n; }\n"
SYMBOL_PROBLEM = ("krt_db (common/db) uses CHIntent::save(int), which only krt_intent (common/intent) defines, "
                  "and common/db does not stand on common/intent")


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


def archive(folder, name, source, tools):
    """A static library of one source file, built with the build's tools."""
    cxx, ar, _ = tools
    path = os.path.join(folder, name)
    with open(path + ".cpp", "w", encoding="utf-8") as out:
        out.write(source)
    subprocess.run([cxx, "-c", "-o", path + ".o", path + ".cpp"], check=True)
    subprocess.run([ar, "rcs", path + ".a", path + ".o"], check=True)
    return path + ".a"


def archive_problems(lower, tools):
    nm = tools[2]
    with tempfile.TemporaryDirectory() as folder:
        archives = [("krt_db", "common/db", archive(folder, "lower", lower, tools)),
                    ("krt_intent", "common/intent", archive(folder, "upper", UPPER, tools))]
        tables = [(target, layer) + check_symbols.symbols_of(nm, path) for target, layer, path in archives]
        return check_symbols.check(tables, demangle=check_symbols.demangler(nm))


def symbol_failures(tools):
    failures = []
    found = archive_problems(LOWER, tools)
    if found:
        failures.append("the good archives fail: %s" % found)
    found = archive_problems(LOWER_CALLING_UP, tools)
    if found != [SYMBOL_PROBLEM]:
        failures.append("a call of a re-declared class upward: expected [%r], got %s" % (SYMBOL_PROBLEM, found))
    return failures


def main(argv):
    tools = argv[1:4] if len(argv) == 4 else ["c++", "ar", "nm"]
    failures = missed("tree", GOOD, CASES, problems_of, lambda good, added: dict(good, **added))
    failures += missed("graph", GRAPH, LINK_CASES, graph_problems, lambda good, added: good + added)
    # A link named twice (as a target's own link and its interface's) is one problem.
    twice = graph_problems(GRAPH + "krt_mgmt2|mgmtlib|krt_common krt_common\n")
    if len(twice) != 1:
        failures.append("a link named twice: expected one problem, got %s" % twice)
    failures += symbol_failures(tools)
    # The table itself: a layer may only stand on layers listed above it.
    upside_down = [("common/src", ["mgmtlib"]), ("mgmtlib", [])]
    found = problems_of({"mgmtlib/a.h": ""}, upside_down)
    if not any("which is not listed above it" in problem for problem in found):
        failures.append("a table naming a later layer passes: %s" % found)
    for failure in failures:
        print(failure)
    if not failures:
        print("every fault was found, and the good tree, graph and archives pass")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
