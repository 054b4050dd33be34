"""The architecture as the build declares it: each source folder is a target, and dependencies run
one way. Reads the target graph CMake writes (target_graph.tsv: each target, its folder, its
sources and what it links), the page's target from web/CMakeLists.txt, and the R and Python glue,
and fails on

- a target linking a project target its layer may not use (an arrow running back up);
- a file including a project header of a folder whose target it does not reach through its links;
- a Qt header in a file of a target that does not link Qt, so that the Qt-free rule falls out of
  the graph;
- glue of R, Python or the page including any project header but the C interface and the
  libraries its target links.

Usage: layers_test.py TARGET_GRAPH SOURCE_DIR
"""
import os
import re
import sys

# What each layer may link, besides outside libraries: the README's architecture picture.
ALLOWED = {
    "quillon_scoring": set(),
    "quillon_sheet": {"quillon_scoring"},
    "quillon_study": {"quillon_scoring", "quillon_sheet"},
    "quillon_io": {"quillon_study"},
    "quillon_compute": {"quillon_scoring", "quillon_sheet", "quillon_io"},
    "quillon-batch": {"quillon_io"},
    "quillon_gui": {"quillon_compute", "quillon_io"},
    "quillon": {"quillon_gui"},
    "quillon_web": {"quillon_io", "quillon_compute"},
}
# The folders whose headers a project include may name, in the order the compiler searches them,
# and the target that owns each.
OWNERS = [("src/core", "quillon_scoring"), ("src/sheet", "quillon_sheet"), ("src/study", "quillon_study"), ("src/io", "quillon_io"),
          ("src/compute", "quillon_compute"), ("src/cli", "quillon-batch"), ("src/gui", "quillon_gui"),
          ("web", "quillon_web")]
ROOTS = ["src/core", "src", "src/compute", "src/gui"]
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
QT_INCLUDE = re.compile(r"^\s*#\s*include\s*<(Q[A-Za-z]*|qt[^>]*)(/[^>]*)?>", re.M)


def read_graph(path, source):
    targets = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            name, folder, links, sources = line.rstrip("\n").split("\t")
            targets[name] = {
                "folder": os.path.relpath(folder, source),
                "links": [l for l in links.split(";") if l],
                "sources": [s if os.path.isabs(s) else os.path.join(folder, s) for s in sources.split(";") if s],
            }
    # The page is built by emscripten alone: its links as its CMakeLists declares them.
    web = open(os.path.join(source, "web", "CMakeLists.txt"), encoding="utf-8").read()
    links = re.search(r"target_link_libraries\(quillon_web\s+PRIVATE\s+([^)]*)\)", web).group(1).split()
    targets["quillon_web"] = {"folder": "web", "links": links,
                              "sources": [os.path.join(source, "web", "quillon_web.cpp")]}
    return targets


def closure(targets, name):
    seen, todo = set(), [name]
    while todo:
        t = todo.pop()
        for link in targets.get(t, {}).get("links", []):
            if link in targets and link not in seen:
                seen.add(link)
                todo.append(link)
    return seen


def links_qt(targets, name):
    return any(l.startswith("Qt6::") for t in {name} | closure(targets, name) for l in targets[t]["links"])


def owner_of(path, source):
    rel = os.path.relpath(path, source)
    for folder, owner in OWNERS:
        if rel.startswith(folder + os.sep):
            return owner
    return None


def resolve(include, source):
    for root in ROOTS:
        candidate = os.path.join(source, root, include)
        if os.path.isfile(candidate):
            return candidate
    return None


def check_files(files, reaches, qt_allowed, source, what, problems, only=None):
    """Every project include of `files` must be owned by a target in `reaches`; `only`, where
    given, is the one set of headers the files may include."""
    for path in files:
        if not path.endswith((".h", ".cpp")) or not os.path.isfile(path):
            continue
        text = open(path, encoding="utf-8", errors="replace").read()
        rel = os.path.relpath(path, source)
        if not qt_allowed and QT_INCLUDE.search(text):
            problems.append(f"{rel} ({what}) includes a Qt header, but {what} does not link Qt")
        for include in INCLUDE.findall(text):
            found = resolve(include, source)
            if found is None:
                continue  # the file's own folder, a test's helper, or a generated header
            owner = owner_of(found, source)
            if only is not None and include not in only:
                problems.append(f"{rel} ({what}) includes {include}; it may use the C interface alone")
            elif owner is not None and owner not in reaches:
                problems.append(f"{rel} ({what}) includes {include} of {owner}, which {what} does not link")


def main():
    graph, source = sys.argv[1], sys.argv[2]
    targets = read_graph(graph, source)
    problems = []
    for name, allowed in ALLOWED.items():
        if name not in targets:
            continue
        for link in targets[name]["links"]:
            if link in ALLOWED and link not in allowed:
                problems.append(f"{name} links {link}: an arrow running back up the layers")
    # Every file of a layer's folder, headers too, against what its target reaches.
    for folder, owner in OWNERS:
        if owner not in targets:
            continue
        files = [os.path.join(d, f) for d, _, fs in os.walk(os.path.join(source, folder)) for f in fs]
        if owner == "quillon_gui":  # the folder holds the program too
            reaches = {owner, "quillon"} | closure(targets, owner)
        else:
            reaches = {owner} | closure(targets, owner)
        check_files(files, reaches, links_qt(targets, owner), source, owner, problems)
    # Tests and benchmarks: their own sources against what they link.
    for name, t in targets.items():
        if name in ALLOWED:
            continue
        reaches = closure(targets, name)
        check_files(t["sources"], reaches, links_qt(targets, name), source, name, problems)
    # R and Python convert types and call the C interface; nothing else of the project.
    for glue in ("r/src/quillon_r.cpp", "python/quillon/_core.cpp"):
        check_files([os.path.join(source, glue)], {"quillon_study"}, False, source, glue, problems,
                    only={"study/quillon_study.h"})
    # A folder of src/ that is no target's has no place among the layers.
    for entry in sorted(os.listdir(os.path.join(source, "src"))):
        if os.path.isdir(os.path.join(source, "src", entry)) and f"src/{entry}" not in dict(OWNERS):
            problems.append(f"src/{entry} is no target's folder")
    for p in problems:
        print("layers:", p, file=sys.stderr)
    print(f"layers: {len(targets)} targets, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
