#!/usr/bin/env python3
"""The quote PDF's text reads back as the text drawn, also on a computer whose only
Chinese font is Noto Sans CJK (which writes 一 as the radical ⼀ and ／ as ∕).

    quote_pdf_text_test.py --program build/corvane-case-manager
"""

import argparse
import os
import subprocess
import sys
import tempfile

EXPECTED = ["青禾設計", "報價單", "CVC-20260910-0001-Q1", "王小明", "一般窗", "落地窗／布＋紗雙層／420×265cm",
            "客戶", "小計", "施工地址", "日期", "NT$ 52,800", "總計", "0912-345-678"]
RADICALS = [chr(c) for c in range(0x2E80, 0x2FE0)] + ["\u2215"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    args = parser.parse_args()
    noto = next((d for d in ("/usr/share/fonts/opentype/noto", "/usr/share/fonts/truetype/noto") if os.path.isdir(d)
                 and any(n.startswith("NotoSansCJK") for n in os.listdir(d))), None)
    if noto is None:
        print("Noto Sans CJK is not installed")
        return 1
    with tempfile.TemporaryDirectory() as work:
        conf = os.path.join(work, "fonts.conf")
        with open(conf, "w") as f:
            f.write('<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n<fontconfig>\n'
                    '  <dir>{}</dir>\n  <cachedir>{}</cachedir>\n</fontconfig>\n'.format(noto, os.path.join(work, "cache")))
        env = dict(os.environ, FONTCONFIG_FILE=conf, QT_QPA_PLATFORM="offscreen", XDG_CONFIG_HOME=work)
        pdf = os.path.join(work, "quote.pdf")
        # A cross-built program runs under its emulator (tests/CMakeLists.txt).
        runner = [p for p in os.environ.get("CORVANE_RUNNER", "").split("|") if p]
        done = subprocess.run([*runner, args.program, "--demo", "--quote-pdf=CVC-20260910-0001:CVC-20260910-0001-Q1:" + pdf],
                              env=env, capture_output=True, text=True, timeout=120)
        if done.returncode != 0:
            print("the program failed:", done.stderr)
            return 1
        text = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, text=True, check=True).stdout
        missing = [e for e in EXPECTED if e not in text]
        wrong = sorted({c for c in text if c in RADICALS})
        if missing or wrong:
            print("missing:", missing)
            print("radicals or look-alikes in the text:", wrong)
            print(text)
            return 1
        print("every name reads back; no radical in {} characters".format(len(text)))
        return 0


if __name__ == "__main__":
    sys.exit(main())
