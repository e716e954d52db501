#!/usr/bin/env python3
"""Holds the layer picture of the tree.

  CheckLayers.py includes <source folder>
      Every #include "..." of a production source (one in no tests/ folder, at any depth: the
      tests of an area such as dsa/session/tests/ are test code) must name a file of its own
      layer or of a layer below it in LAYERS. A failure names the file, the line and both layers.
  CheckLayers.py links <link graph file>
      The libraries of the project must not link each other in a cycle. The file is written at
      configure time by halq_write_link_graph (cmake/HalqTargets.cmake).
"""

import os
import re
import sys

# One row per layer: its name, its folders and the layers right below it; a layer may include its
# own files and those of every layer below it, directly or further down. A file belongs to the
# layer of the longest folder that holds it (transport/dds is a layer over transport).
LAYERS = (
    ("platform", ("host/platform",), ()),
    ("transport", ("host/driver/lib/transport",), ("platform",)),
    ("transport/dds", ("host/driver/lib/transport/dds",), ("transport",)),
    ("packets", ("host/driver/lib/libvrt",), ("transport",)),
    ("HDF writer", ("host/driver/lib/libHDFStreaming",), ("packets",)),
    ("pipeline", ("host/driver/lib/common",), ("HDF writer", "transport/dds")),
    ("model", ("host/driver/lib/dsa", "host/driver/lib/streaming"), ("pipeline",)),
    ("COM", ("host/driver/COM",), ("model",)),
    ("IVI-C", ("host/driver/ivic",), ("COM",)),
    ("vrtgen", ("host/vrtgen",), ()),
    ("simulator", ("host/sim",), ("transport/dds", "vrtgen")),
)

# Test code, which reaches every layer.
NOT_LAYERS = ("host/testsupport",)

# Where a quoted include is looked up after the including file's own folder: the include folders
# the CMake files give the layers.
INCLUDE_ROOTS = ("host", "host/driver/lib", "host/driver", "host/driver/ivic/include", "host/platform/ivi")

SOURCE_SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp", ".inc", ".ipp")
INCLUDE = re.compile(r'\s*#\s*include\s*"([^"]+)"')


def below(name, seen=None):
    """Every layer under `name`, however far down."""
    seen = set() if seen is None else seen
    for lower in dict((row[0], row[2]) for row in LAYERS)[name]:
        if lower not in seen:
            seen.add(lower)
            below(lower, seen)
    return seen


def layer_of(path):
    best = None
    for name, folders, _ in LAYERS:
        for folder in folders:
            if (path + "/").startswith(folder + "/") and (best is None or len(folder) > len(best[1])):
                best = (name, folder)
    return best[0] if best else None


def resolve(root, including, text):
    """The tree path the compiler would take for `#include "text"`, or None outside the tree."""
    for folder in (os.path.dirname(including),) + INCLUDE_ROOTS:
        candidate = os.path.normpath(os.path.join(folder, text))
        if not candidate.startswith("..") and os.path.isfile(os.path.join(root, candidate)):
            return candidate.replace(os.sep, "/")
    return None


def check_includes(root):
    names = [row[0] for row in LAYERS]
    problems = []
    for name, folders, lowers in LAYERS:
        problems += [f"{name}: below it is {lower}, which is no layer of the table" for lower in lowers
                     if lower not in names]
        problems += [f"{name}: {folder} is no folder of the tree" for folder in folders
                     if not os.path.isdir(os.path.join(root, folder))]
    if problems:
        return problems
    allowed = {name: below(name) | {name} for name in names}
    for name in names:
        if name in below(name):
            problems.append(f"{name}: the table puts it below itself")

    checked = 0
    for folder, subfolders, files in os.walk(os.path.join(root, "host")):
        subfolders[:] = sorted(s for s in subfolders if s != "tests")
        for file in sorted(files):
            if not file.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.relpath(os.path.join(folder, file), root).replace(os.sep, "/")
            if any((path + "/").startswith(f + "/") for f in NOT_LAYERS):
                continue
            layer = layer_of(path)
            if layer is None:
                problems.append(f"{path}: in no layer of the table")
                continue
            checked += 1
            with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
                for number, line in enumerate(source, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    # Generated and system headers are outside the tree and outside the picture.
                    target = resolve(root, path, match.group(1))
                    if target is None:
                        continue
                    other = layer_of(target)
                    if "/tests/" in "/" + target or any((target + "/").startswith(f + "/") for f in NOT_LAYERS):
                        problems.append(f"{path}:{number}: {layer} includes test code ({match.group(1)})")
                    elif other is not None and other not in allowed[layer]:
                        problems.append(f"{path}:{number}: {layer} includes {other}, which is not below it "
                                        f"({match.group(1)})")
    if checked == 0:
        problems.append(f"no production sources found under {root}/host")
    elif not problems:
        print(f"{checked} production sources: every include points down")
    return problems


def check_links(graph):
    libraries, links = set(), {}
    with open(graph, encoding="utf-8") as lines:
        for line in lines:
            kind, _, rest = line.rstrip("\n").partition(" ")
            if kind == "library":
                libraries.add(rest)
            elif kind == "link":
                target, _, item = rest.partition(" ")
                # An item may be a generator expression around a target's name.
                links.setdefault(target, set()).update(re.findall(r"[A-Za-z0-9_.+-]+", item))
    if not any(name.startswith("halq_") for name in libraries):
        return [f"{graph}: no halq_* library"]
    edges = {name: sorted(links.get(name, set()) & libraries) for name in sorted(libraries)}

    # A depth-first walk: an edge back to a library still on the path closes a cycle.
    problems, state, path = [], {}, []

    def walk(name):
        state[name] = "open"
        path.append(name)
        for linked in edges[name]:
            if state.get(linked) == "open":
                cycle = path[path.index(linked):] + [linked]
                problems.append("link cycle: " + " -> ".join(cycle))
            elif linked not in state:
                walk(linked)
        path.pop()
        state[name] = "done"

    for name in edges:
        if name not in state:
            walk(name)
    if not problems:
        print(f"{len(libraries)} libraries: no link cycle")
    return problems


def main(argv):
    if len(argv) != 3 or argv[1] not in ("includes", "links"):
        print(__doc__, file=sys.stderr)
        return 2
    problems = check_includes(argv[2]) if argv[1] == "includes" else check_links(argv[2])
    for problem in problems:
        print(problem, file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
