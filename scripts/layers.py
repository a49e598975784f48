#!/usr/bin/env python3
"""The layers of src/ and the includes between them.

    scripts/layers.py                 the layer-to-layer include counts, upward ones marked
    scripts/layers.py --check [ROOT]  exit 1 and name every include a layer may not make

Layers, top to bottom: app, the screen folders of views (frame above the editors above
the domain screens above the shared elements in views/kit), store, storage, platform;
model and catalog serve every layer. A file may include its own layer and those below it
that it is allowed to use; the core below the views uses no Qt Gui or Widgets (in either
form, <QImage> or <QtGui/QImage>); no include climbs out of its folder with "../".
The signing service (service/src beside src/) may use the model and nothing else of the
program, and no Qt Gui or Widgets either.
"""

import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)

# views sub-folders by level: a folder may include folders of a lower level only
# (and its own).
VIEW_LEVELS = [
    ["frame"],
    ["case", "measure"],
    ["attachments", "items", "progress", "quotes", "library", "cases", "customers", "settings", "setup", "help",
     "folder", "finder"],
    ["schedule", "catalog", "orders"],
    ["kit"],
]
VIEW_LEVEL = {folder: level for level, folders in enumerate(VIEW_LEVELS) for folder in folders}

# What each layer may include of the project (besides model, catalog and identity.h).
ALLOWED = {
    "app": {"app", "views", "store", "storage", "platform"},
    "views": {"views", "store"},
    "store": {"store"},  # storage only from its .cpp files, see below
    "storage": {"storage", "platform"},
    "platform": {"platform"},
    "catalog": {"catalog"},
    "model": {"model"},
    "service": {"service"},
}
SHARED = {"model", "catalog"}
QT_ALLOWED = {
    "app": None,  # anything
    "views": {"QtCore", "QtGui", "QtWidgets", "QtPrintSupport", "QtConcurrent"},
    "store": {"QtCore", "QtConcurrent"},
    "storage": {"QtCore"},
    "platform": {"QtCore", "QtNetwork"},
    "catalog": {"QtCore"},
    "model": {"QtCore"},
    "service": {"QtCore", "QtNetwork", "QtHttpServer", "QtSql"},
}


def qt_root():
    for root in ("/usr/include/x86_64-linux-gnu/qt6", "/usr/include/aarch64-linux-gnu/qt6", "/usr/include/qt6"):
        if os.path.isdir(root):
            return root
    return None


class QtModules:
    """Which Qt module a bare <QFoo> include belongs to, from the installed headers."""

    def __init__(self):
        self.root = qt_root()
        self.cache = {}

    def module(self, header):
        if "/" in header:
            first = header.split("/")[0]
            return first if first.startswith("Qt") else None
        if not header.startswith("Q"):
            return None
        if header not in self.cache:
            found = None
            if self.root:
                for module in sorted(os.listdir(self.root)):
                    if os.path.isfile(os.path.join(self.root, module, header)):
                        found = module
                        break
            self.cache[header] = found
        return self.cache[header]


def layer_of(relative):
    """('views', 'kit') for src/views/kit/x.cpp; ('model', None) for src/model/x.h."""
    parts = relative.split("/")
    if parts[0] == "views" and len(parts) > 2:
        return "views", parts[1]
    return parts[0], None


def target_of(included):
    parts = included.split("/")
    if len(parts) < 2:
        return None, None
    if parts[0] == "views" and len(parts) > 2:
        return "views", parts[1]
    return parts[0], None


def scan(src):
    for folder, _, files in os.walk(src):
        for name in sorted(files):
            if name.endswith((".h", ".cpp")):
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
                yield os.path.relpath(path, src).replace(os.sep, "/"), INCLUDE.findall(text)


def problems_of(relative, includes, qt):
    layer, sub = layer_of(relative)
    found = []
    for kind, included in includes:
        if included.startswith("../") or included.startswith("./") or "/../" in included:
            found.append("relative include")
            continue
        if kind == "<":
            module = qt.module(included)
            allowed = QT_ALLOWED.get(layer)
            if module and allowed is not None and module not in allowed:
                found.append("{} uses {}".format(layer, module))
            continue
        target, target_sub = target_of(included)
        if layer == "service" and target == "catalog":
            found.append("service includes catalog")
            continue
        if target is None or target == "identity.h" or target in SHARED:
            continue
        if target not in ALLOWED:
            continue
        allowed = set(ALLOWED.get(layer, set()))
        if layer == "store" and relative.endswith(".cpp"):
            allowed.add("storage")
        if target not in allowed:
            found.append("{} includes {}".format(layer, target))
            continue
        if layer == "views" and target == "views" and sub != target_sub:
            mine, theirs = VIEW_LEVEL.get(sub), VIEW_LEVEL.get(target_sub)
            if mine is None or theirs is None or theirs <= mine:
                found.append("views/{} includes views/{}".format(sub, target_sub))
    return found


def counts(src):
    table = {}
    service = os.path.normpath(os.path.join(os.path.abspath(src), "..", "service", "src"))
    files = list(scan(src))
    if os.path.isdir(service):
        files += [("service/" + relative, includes) for relative, includes in scan(service)]
    for relative, includes in files:
        layer, sub = layer_of(relative)
        source = "views/" + sub if sub else layer
        for kind, included in includes:
            if kind != '"':
                continue
            target, target_sub = target_of(included)
            if target is None or target not in ALLOWED and target not in SHARED:
                continue
            dest = "views/" + target_sub if target_sub else target
            if dest != source:
                table[(source, dest)] = table.get((source, dest), 0) + 1
    return table


def rank(name):
    order = ["app", "service"] + ["views/" + f for level in VIEW_LEVELS for f in level] + [
        "store", "storage", "platform", "catalog", "model"]
    return order.index(name) if name in order else len(order)


def main():
    args = sys.argv[1:]
    check = "--check" in args
    args = [a for a in args if a != "--check"]
    src = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")
    qt = QtModules()
    if check:
        bad = []
        for relative, includes in scan(src):
            for problem in problems_of(relative, includes, qt):
                bad.append("src/{}: {}".format(relative, problem))
        service = os.path.normpath(os.path.join(os.path.abspath(src), "..", "service", "src"))
        if os.path.isdir(service):
            for relative, includes in scan(service):
                for problem in problems_of("service/" + relative, includes, qt):
                    bad.append("service/src/{}: {}".format(relative, problem))
        for line in bad:
            print(line)
        if bad:
            print("{} include(s) cross the layers".format(len(bad)))
            return 1
        return 0
    table = counts(src)
    upward = 0
    for (source, dest), n in sorted(table.items(), key=lambda item: (rank(item[0][0]), rank(item[0][1]))):
        up = rank(dest) < rank(source) or (source.startswith("views/") and dest.startswith("views/")
                                           and VIEW_LEVEL.get(dest[6:], 99) <= VIEW_LEVEL.get(source[6:], -1)) \
            or (source == "service" and dest != "model")  # beside the program, on its model only
        upward += n if up else 0
        print("{:<20} -> {:<20} {:>4}{}".format(source, dest, n, "   UPWARD" if up else ""))
    print("includes running upward: {}".format(upward))
    return 1 if upward else 0


if __name__ == "__main__":
    sys.exit(main())
