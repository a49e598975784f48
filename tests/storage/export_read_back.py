"""The exports, read back by other programs: the workbook by openpyxl (types, formats,
frozen header, column widths, every row) and the CSV files by Python's csv module."""
import csv
import datetime
import io
import os
import subprocess
import sys
import tempfile
import pathlib

import openpyxl

sys.path.insert(0, str(pathlib.Path(__file__).parent))
from export_expected import MONEY, Money, csv_field, csv_text, display_columns, expected  # noqa: E402

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def read_cell(cell, money_column):
    value = cell.value
    if value is None:
        return None
    if money_column:
        check("NT$" in cell.number_format, f"{cell.coordinate}: money shown as {cell.number_format!r}")
        check(isinstance(value, (int, float)), f"{cell.coordinate}: money stored as {type(value).__name__}")
        return Money(value)
    if isinstance(value, datetime.datetime):
        check("yy" in cell.number_format, f"{cell.coordinate}: a date without a date format ({cell.number_format!r})")
        if value.time() == datetime.time(0) and "h" not in cell.number_format:
            return value.date()
        return value
    if isinstance(value, str):
        check(cell.data_type == "s", f"{cell.coordinate}: text {value!r} stored as {cell.data_type}")
    return value


def sort_key(row):
    return [repr(c) for c in row]


def main():
    probe = sys.argv[1]
    with tempfile.TemporaryDirectory() as scratch:
        folder = pathlib.Path(scratch) / "folder"
        out = pathlib.Path(scratch) / "out"
        # A cross-built probe runs under the emulator CTest names (wine), its parts joined by "|".
        runner = [p for p in os.environ.get("CORVANE_RUNNER", "").split("|") if p]
        # A Windows program takes the folders by wine's drive for / (Z:).
        where = (lambda p: "Z:" + str(p).replace("/", "\\")) if runner else str
        run = subprocess.run(runner + [probe, where(folder), where(out)], capture_output=True, text=True, timeout=120)
        if run.returncode != 0 or run.stdout.strip() != "ok":
            print("probe failed:", run.stdout, run.stderr)
            return 1
        sheets = expected(folder)
        book = openpyxl.load_workbook(out / "cases.xlsx")
        check(book.sheetnames == [name for name, _, _ in sheets], f"sheets {book.sheetnames}")
        for name, header, rows in sheets:
            if name not in book.sheetnames:
                continue
            ws = book[name]
            check(ws.freeze_panes == "A2", f"{name}: frozen at {ws.freeze_panes}")
            check([c.value for c in ws[1]] == header, f"{name}: header {[c.value for c in ws[1]]}")
            check(ws.max_row == len(rows) + 1, f"{name}: {ws.max_row - 1} rows, {len(rows)} expected")
            money = {i for i, title in enumerate(header) if title in MONEY.get(name, set())}
            got = []
            for r in ws.iter_rows(min_row=2, max_col=len(header)):
                got.append([read_cell(c, i in money) for i, c in enumerate(r)])
            want = sorted(rows, key=sort_key)
            got = sorted(got, key=sort_key)
            for w, g in zip(want, got):
                check(w == g, f"{name}: row\n  {g}\nexpected\n  {w}")
                for i, (a, b) in enumerate(zip(w, g)):
                    check(type(a) is type(b) or (isinstance(a, (int, float)) and isinstance(b, (int, float))),
                          f"{name} {header[i]}: {type(b).__name__} for {type(a).__name__}")
            # Wide characters count twice: the widest cell of a column fits.
            for i, title in enumerate(header):
                letter = openpyxl.utils.get_column_letter(i + 1)
                widest = max([display_columns(title)] + [display_columns(csv_text(row[i])) for row in rows])
                width = ws.column_dimensions[letter].width
                check(width >= min(widest, 58), f"{name} {title}: width {width} for text {widest} wide")
        for name in ("案件", "客戶"):
            raw = (out / f"{name}.csv").read_bytes()
            check(raw.startswith(b"\xef\xbb\xbf"), f"{name}.csv: no byte-order mark")
            check(raw.endswith(b"\r\n"), f"{name}.csv: last line not ended by CRLF")
            # Outside quoted fields every line break is CRLF.
            quoted = False
            for i, byte in enumerate(raw):
                if byte == ord('"'):
                    quoted = not quoted
                elif byte == ord("\n") and not quoted:
                    check(raw[i - 1] == ord("\r"), f"{name}.csv: a bare LF at byte {i}")
            records = list(csv.reader(io.StringIO(raw.decode("utf-8-sig"), newline="")))
            header, rows = next((h, r) for n, h, r in sheets if n == name)
            check(records[0] == header, f"{name}.csv header {records[0]}")
            want = sorted([[csv_field(c) for c in row] for row in rows])
            check(sorted(records[1:]) == want, f"{name}.csv rows\n  {sorted(records[1:])}\nexpected\n  {want}")
    for failure in failures:
        print("FAIL:", failure)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
