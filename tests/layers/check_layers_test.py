#!/usr/bin/env python3
"""Every forbidden include fails the layer check, planted one at a time in a copy of the
source tree; the real tree passes. Run by CTest with the checker's path."""

import os
import shutil
import subprocess
import sys
import tempfile

CHECKER = sys.argv[1]
SOURCE = sys.argv[2]

LOWER = ["model", "catalog", "platform", "storage", "store"]
GUI_FORMS = ["<QtGui/QImage>", "<QImage>", "<QtWidgets/QWidget>", "<QWidget>", "<QtGui/qpainter.h>"]

# (where the planted file goes, what it includes, what the checker must say)
ROWS = []
for layer in LOWER:
    for form in GUI_FORMS:
        module = "QtGui" if "Gui" in form or form in ("<QImage>",) else "QtWidgets"
        ROWS.append(("{}/planted.cpp".format(layer), form, "{} uses {}".format(layer, module)))
ROWS += [
    ("model/planted.h", '"store/app_store.h"', "model includes store"),
    ("model/planted.cpp", '"storage/folder_storage.h"', "model includes storage"),
    ("catalog/planted.cpp", '"platform/updater.h"', "catalog includes platform"),
    ("platform/planted.cpp", '"storage/folder_storage.h"', "platform includes storage"),
    ("storage/planted.cpp", '"store/app_store.h"', "storage includes store"),
    ("store/planted.cpp", '"views/kit/page.h"', "store includes views"),
    ("store/planted.h", '"storage/folder_storage.h"', "store includes storage"),
    ("store/planted.cpp", '"platform/updater.h"', "store includes platform"),
    ("views/cases/planted.cpp", '"storage/data_folder_repository.h"', "views includes storage"),
    ("views/kit/planted.h", '"platform/signing_client.h"', "views includes platform"),
    ("views/quotes/planted.cpp", '"app/application.h"', "views includes app"),
    ("views/kit/planted.cpp", '"views/frame/main_frame.h"', "views/kit includes views/frame"),
    ("views/kit/planted.cpp", '"views/cases/case_table.h"', "views/kit includes views/cases"),
    ("views/items/planted.cpp", '"views/case/case_detail_view.h"', "views/items includes views/case"),
    ("views/cases/planted.cpp", '"views/customers/customer_list_view.h"', "views/cases includes views/customers"),
    ("views/cases/planted.cpp", '"../storage/folder_storage.h"', "relative include"),
    ("model/planted.cpp", '"./json.h"', "relative include"),
    ("platform/planted.cpp", '<QNetworkReply>', None),  # allowed: no finding
    ("views/cases/planted.cpp", '"views/kit/elements.h"', None),
    ("store/planted.cpp", '"storage/folder_storage.h"', None),
    # The signing service, beside src/: the model and nothing else of the program.
    ("../service/src/planted.cpp", '"store/app_store.h"', "service includes store"),
    ("../service/src/planted.cpp", '"storage/folder_storage.h"', "service includes storage"),
    ("../service/src/planted.cpp", '"platform/signing_client.h"', "service includes platform"),
    ("../service/src/planted.cpp", '"views/kit/page.h"', "service includes views"),
    ("../service/src/planted.cpp", '"catalog/catalog.h"', "service includes catalog"),
    ("../service/src/planted.cpp", '<QImage>', "service uses QtGui"),
    ("../service/src/planted.cpp", '"model/signing.h"', None),
    ("../service/src/planted.cpp", '<QHttpServerResponder>', None),
]


def run(src):
    done = subprocess.run([sys.executable, CHECKER, "--check", src], capture_output=True, text=True)
    return done.returncode, done.stdout


def main():
    code, out = run(SOURCE)
    if code != 0:
        print("the source tree itself crosses the layers:\n" + out)
        return 1
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        for place, include, expected in ROWS:
            tree = os.path.join(work, "src")
            shutil.rmtree(tree, ignore_errors=True)
            shutil.rmtree(os.path.join(work, "service"), ignore_errors=True)
            os.makedirs(os.path.normpath(os.path.join(tree, os.path.dirname(place))))
            with open(os.path.normpath(os.path.join(tree, place)), "w", encoding="utf-8") as f:
                f.write("// planted\n#include {}\n".format(include))
            code, out = run(tree)
            row = "{} <- {}".format(place, include)
            if expected is None:
                if code != 0:
                    failures += 1
                    print("FAIL {}: refused although allowed:\n{}".format(row, out))
            elif code == 0 or expected not in out or os.path.normpath("src/" + place) not in out:
                failures += 1
                print("FAIL {}: expected '{}', the check said:\n{}".format(row, expected, out))
            else:
                print("ok   {}: {}".format(row, out.splitlines()[0]))
    print("{} rows, {} failed".format(len(ROWS), failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
