#!/usr/bin/env python3
"""The closing report of the suite under wine, from CTest's JUnit file.

windows_results.py JUNIT [KNOWN-FAULT-TEST ...]

Prints the skipped tests with their reasons, the failures, the known Windows faults
among them, and one closing line. Exits 0 only when every failure is a known fault; a listed fault that passes is
named, to be taken off the list.
"""
import re
import sys
import xml.etree.ElementTree as ET


def skip_reason(output: str) -> str:
    # GoogleTest: "file:line: Skipped\n<reason>\n[  SKIPPED ] ..."
    m = re.search(r"Skipped\r?\n(.*?)\r?\n\[  SKIPPED \]", output, re.S)
    if m and m.group(1).strip():
        return " ".join(m.group(1).split())
    m = re.search(r"(?i)skipp?(?:ed|ing)?:?\s+([^\n]+)", output)
    return m.group(1).strip() if m else "(no reason printed)"


def failure_line(output: str) -> str:
    for pattern in (r"[^\n]*(?:Failure|error:)[^\n]*\n[^\n]*", r"[^\n]*[Ff]ail[^\n]*"):
        m = re.search(pattern, output)
        if m:
            return " ".join(m.group(0).split())[:300]
    return (" ".join(output.split())[-300:]) or "(no output)"


def main() -> int:
    junit, known = sys.argv[1], set(sys.argv[2:])
    root = ET.parse(junit).getroot()
    passed, failed, skipped = [], [], []
    for case in root.iter("testcase"):
        name = case.get("name", "")
        out = case.findtext("system-out") or ""
        if case.find("failure") is not None or case.get("status") == "fail":
            failed.append((name, failure_line(out)))
        elif case.find("skipped") is not None or case.get("status") in ("notrun", "disabled"):
            skipped.append((name, skip_reason(out)))
        else:
            passed.append(name)

    print("\nSkipped on Windows:")
    for name, reason in skipped or [("(none)", "")]:
        print(f"  {name}: {reason}")
    knownFailed = [(n, w) for n, w in failed if n in known]
    unexpected = [(n, w) for n, w in failed if n not in known]
    print(f"\nKnown Windows faults of the program (KNOWN_WINDOWS_FAULTS, {len(known)} listed):")
    for name in sorted(known):
        line = next((w for n, w in knownFailed if n == name), None)
        print(f"  {name}: " + (f"fails: {line}" if line is not None else "PASSED now: take it off the list"))
    if unexpected:
        print("\nFailed:")
        for name, line in unexpected:
            print(f"  {name}: {line}")
    total = len(passed) + len(failed) + len(skipped)
    print(f"\nWindows suite under wine: {len(passed)} passed, {len(failed)} failed "
          f"({len(knownFailed)} of them known Windows faults), {len(skipped)} skipped, of {total}")
    return 0 if not unexpected else 1


if __name__ == "__main__":
    sys.exit(main())
