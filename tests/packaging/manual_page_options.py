#!/usr/bin/env python3
"""A manual page lists every option the program's --help names.

Usage: manual_page_options.py PAGE PROGRAM [ARGUMENT...]
Runs PROGRAM ARGUMENT... --help and fails naming each option missing from PAGE (roff).
"""
import re
import os
import subprocess
import sys


def options_in(text):
    return set(re.findall(r"(?<![\w-])--[a-z][a-z0-9-]*", text))


def main():
    page_path, program, *arguments = sys.argv[1:]
    with open(page_path, encoding="utf-8") as page_file:
        # roff writes a hyphen as "\-"
        page = page_file.read().replace("\\-", "-")
    # A cross-built program runs under its emulator (tests/CMakeLists.txt).
    runner = [p for p in os.environ.get("CORVANE_RUNNER", "").split("|") if p]
    shown = subprocess.run([*runner, program, *arguments, "--help"], capture_output=True, text=True, timeout=60,
                           check=True)
    wanted = options_in(shown.stdout)
    if not wanted:
        print(f"{program} --help named no options:\n{shown.stdout}{shown.stderr}")
        return 1
    missing = sorted(wanted - options_in(page))
    if missing:
        print(f"{page_path} lacks: {' '.join(missing)}")
        return 1
    print(f"{page_path}: all {len(wanted)} options of --help")
    return 0


if __name__ == "__main__":
    sys.exit(main())
