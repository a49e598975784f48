"""The exported workbook opened by LibreOffice (headless, a profile of its own, bounded in
time) and every sheet converted to CSV as its cells show: the conversion must succeed
and each sheet's text must be what the data folder holds, formatted as the workbook says
(NT$ amounts, dates, times). The program's own CSV of a list must read the same."""
import csv
import io
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from export_expected import MONEY, expected, shown_text  # noqa: E402

# Separator, quote, UTF-8, from line 1, no column types, language, quoted text off,
# detect numbers, cells as shown, formulas off, no spaces removed, every sheet.
CSV_FILTER = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1"


def main():
    probe = sys.argv[1]
    office = shutil.which("libreoffice") or shutil.which("soffice")
    if not office:
        print("libreoffice is not installed (Debian: libreoffice-calc-nogui)")
        return 1
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        scratch = pathlib.Path(scratch)
        folder, out, converted = scratch / "folder", scratch / "out", scratch / "converted"
        # A cross-built probe runs under the emulator CTest names (wine), its parts joined by "|".
        runner = [p for p in os.environ.get("CORVANE_RUNNER", "").split("|") if p]
        # A Windows program takes the folders by wine's drive for / (Z:).
        where = (lambda p: "Z:" + str(p).replace("/", "\\")) if runner else str
        run = subprocess.run(runner + [probe, where(folder), where(out)], capture_output=True, text=True, timeout=120)
        if run.returncode != 0 or run.stdout.strip() != "ok":
            print("probe failed:", run.stdout, run.stderr)
            return 1
        home = scratch / "home"
        home.mkdir()
        env = dict(os.environ, HOME=str(home), LANG="C.UTF-8")
        env.pop("DISPLAY", None)
        try:
            conversion = subprocess.run(
                [office, f"-env:UserInstallation={(scratch / 'profile').as_uri()}", "--headless", "--norestore",
                 "--convert-to", CSV_FILTER, "--outdir", str(converted), str(out / "cases.xlsx")],
                capture_output=True, text=True, timeout=180, env=env, stdin=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            print("libreoffice did not finish within 180 s")
            return 1
        if conversion.returncode != 0:
            print("libreoffice failed:", conversion.returncode, conversion.stdout, conversion.stderr)
            return 1
        for name, header, rows in expected(folder):
            path = converted / f"cases-{name}.csv"
            if not path.exists():
                failures.append(f"no CSV of sheet {name}: {conversion.stdout} {conversion.stderr}")
                continue
            records = list(csv.reader(io.StringIO(path.read_text(encoding="utf-8"), newline="")))
            if records[0] != header:
                failures.append(f"{name}: header {records[0]}")
            want = sorted([[shown_text(c) for c in row] for row in rows])
            got = sorted(records[1:])
            if got != want:
                failures.append(f"{name}: rows\n  {got}\nexpected\n  {want}")
            own = out / f"{name}.csv"
            if own.exists():
                mine = list(csv.reader(io.StringIO(own.read_text(encoding="utf-8-sig"), newline="")))
                money = {i for i, t in enumerate(header) if t in MONEY.get(name, set())}

                def comparable(record):
                    # The CSV keeps text Excel would run as a call behind an apostrophe.
                    return [v[1:] if v.startswith("'") else v for i, v in enumerate(record) if i not in money]

                if sorted(map(comparable, mine)) != sorted(map(comparable, records)):
                    failures.append(f"{name}.csv differs from LibreOffice's text:\n  {mine}\n  {records}")
    for failure in failures:
        print("FAIL:", failure)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
