#!/usr/bin/env python3
"""Checks the libraries each product target links against its layers.

The build writes its product targets, one a line, as "target|folder|links"
(tests/unit/layers/CMakeLists.txt); a target may link the product targets of
its own folder and of the folders its layer reaches in the table of
layers.py. Names that are no product target (Qt, system libraries) are not
layers and pass. A folder of product targets that LAYERS does not name fails.

Usage: check_links.py LINKS_FILE
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from layers import LAYERS, reach  # noqa: E402

# A link is a name or a generator expression around one
# ("$<LINK_LIBRARY:WHOLE_ARCHIVE,krt_intent_archive>").
NAME = re.compile(r"[A-Za-z0-9_.+-]+")


def read_graph(text):
    """{target: (folder, [linked names])} of the build's product targets."""
    graph = {}
    for line in text.splitlines():
        if not line.strip():
            continue
        target, folder, links = line.split("|", 2)
        # A public link is both the target's own and its interface's: one name.
        graph[target] = (folder, list(dict.fromkeys(NAME.findall(links))))
    return graph


def check(graph, layers=LAYERS):
    reached, problems = reach(layers)
    for target, (folder, links) in sorted(graph.items()):
        if folder not in reached:
            problems.append("%s: its folder %s is in no layer; add it to LAYERS in layers.py" % (target, folder))
            continue
        for name in links:
            if name not in graph:
                continue
            below = graph[name][0]
            if below not in reached[folder]:
                problems.append("%s (%s) links %s (%s), which %s does not stand on"
                                % (target, folder, name, below, folder))
    return problems


def main(argv):
    if len(argv) != 2:
        print("usage: check_links.py LINKS_FILE")
        return 1
    with open(argv[1], encoding="utf-8") as text:
        graph = read_graph(text.read())
    problems = check(graph)
    for problem in problems:
        print(problem)
    if problems:
        print("%d link problems" % len(problems))
        return 1
    if not graph:
        print("no product targets in %s" % argv[1])
        return 1
    print("%d targets follow the layers" % len(graph))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
