"""The layers of the product code: the one table both the link check and the
include check read.

Each line is a folder of product code and the folders it stands on, lowest
first. A layer may link the targets and include the headers of every layer
it reaches through that list, and of nothing else: a link or include of a
layer it does not reach is one upward or sideways. A new layer is one more
line below the layers it stands on; src itself (the program and whatever is
left in it) stays last.
"""

BELOW = "every folder listed above"

# Folders whose sub-folders are the layers of one library: their internal
# headers are the library's, shared by its layers.
LIBRARIES = ["mgmtlib"]

LAYERS = [
    # The access library krt_mgmt, in its folders; mgmtlib itself is all of them.
    ("mgmtlib/base", []),
    ("mgmtlib/channel", ["mgmtlib/base"]),
    ("mgmtlib/channelsecurity", ["mgmtlib/channel"]),
    ("mgmtlib/commands", ["mgmtlib/channel"]),
    ("mgmtlib/healthlog", ["mgmtlib/channel"]),
    ("mgmtlib/redfish", ["mgmtlib/commands", "mgmtlib/channelsecurity"]),
    ("mgmtlib/smbios", ["mgmtlib/base"]),
    ("mgmtlib", BELOW),
    ("common/db", []),
    ("common/intent", ["common/db"]),
    ("common/src", ["mgmtlib", "common/intent"]),
    # Side by side above common/src: neither stands on the other.
    ("common/migration", ["common/src"]),
    ("common/security", ["common/src"]),
    ("src/command", ["common/src"]),
    ("src/rest/records", ["src/command"]),
    ("src/rest", ["src/rest/records", "src/command", "common/security"]),
    ("src/exec", ["src/rest", "src/command"]),
    ("src/vmedia", ["src/rest"]),
    ("src/bxm", ["src/rest"]),
    ("src/servicemanager", ["src/exec", "src/rest"]),
    ("src/report", ["src/exec", "src/rest"]),
    # The executors, side by side: none stands on another.
    ("src/queued", ["src/exec", "common/security"]),
    ("src/baseline", ["src/exec", "src/rest", "src/vmedia", "src/bxm", "src/report",
                      "common/security"]),
    ("src/settings", ["src/exec", "src/rest", "src/vmedia", "src/report", "common/security"]),
    ("src/app", BELOW),
    ("src", BELOW),
]


def reach(layers):
    """Each layer's folder with every folder it stands on, directly or through
    others, itself among them; and what is wrong with the table itself."""
    reached = {}
    problems = []
    for folder, below in layers:
        if folder in reached:
            problems.append("LAYERS names %s twice" % folder)
        earlier = list(reached)
        names = earlier if below == BELOW else list(below)
        folders = {folder}
        for name in names:
            if name in reached:
                folders |= reached[name]
            else:
                problems.append("LAYERS: %s stands on %s, which is not listed above it" % (folder, name))
        reached[folder] = folders
    return reached, problems


def library_of(folder):
    """The library a folder's internal headers belong to: its own folder, or
    the library of LIBRARIES it is a layer of."""
    for library in LIBRARIES:
        if folder.startswith(library + "/"):
            return library
    return folder
