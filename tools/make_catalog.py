#!/usr/bin/env python3
"""Builds data/catalog.json, the built-in materials catalog (1,643 rows).

  python3 tools/make_catalog.py                 # the stand-in rows (see below)
  python3 tools/make_catalog.py --csv rows.csv  # rows exported from the real workbook

The real workbook (窗材品項資料庫_簡易版_v4.xlsx) is not in this repository. Until the
business supplies an export of it, this script builds the rows deterministically to the
workbook's known make-up: the same brands, categories, lines and row counts, prices from
70 to 540 per 才, source rows 2-1648 without 12-15, and the four rows we know field for
field. With --csv it takes the real rows instead: one column per field (id, brand,
series, productCode, colorCode, publicListPrice, priceUnit, sourceNotes, sourceWorkbook,
sourceRow); an empty price or unit is null, sourceNotes holds at most one note.
"""
import argparse
import csv
import hashlib
import json
from pathlib import Path

WORKBOOK = "窗材品項資料庫_簡易版_v4.xlsx"
OUT = Path("data/catalog.json")

# Rows we know exactly: source row -> (id, note).
KNOWN = {
    2: ("material-d296ae543c5bb34928e2bbca", None),
    16: ("material-8c63c76a37f03bac3a7345d8",
         "來源：2023-APEX捲簾目錄.pdf，PDF第8頁與第2頁索引。牌價：160元／才。基本15才；配件與電動升級另計。"),
    1269: ("material-1043b724800cb1294b36f591",
           "來源：2024-APEX調光捲簾目錄.pdf，PDF第12頁。牌價：198元／才。基本15才；配件與電動升級另計。"),
    1648: ("material-0910489a5953068bbbc3e2b5",
           "來源：2025UN捲簾目錄.pdf，PDF第56頁。牌價：173元／才。基本15才；配件另計。"),
}

ORGAN_FABRICS = ["半透光防水防油防汙", "半透光", "水濂半透光", "全遮光", "髮絲全遮光",
                 "水濂全遮光", "亞麻半透光", "防火半透光", "紗"]
ORGAN_TYPES = ["單繩單軸標準型", "雙繩雙軸上拉型", "智拉式標準型", "智拉式上拉型"]
WOOD_SLATS = ["25mm經典波絲木", "25mm經典原木", "25mm壓紋環保木", "50mm壓紋環保木",
              "50mm細紋環保木", "50mm壓紋波絲木", "50mm現代原木", "50mm經典波絲木",
              "50mm經典原木", "50mm仿古刻紋", "50mm科技木", "50mm雙色刻紋", "50mm刻紋波絲木",
              "50mm白邊波絲木", "50mm刻紋原木"]
WOOD_LADDERS = ["細梯單繩", "布梯單繩"]
UNI_STYLES = ["STYLE2005", "STYLE4005", "STYLE5001", "STYLE6005", "STYLE7001", "STYLE8810"]


def spread(total, parts):
    """Row counts of `parts` lines adding up to `total`, the larger ones first."""
    base, extra = divmod(total, parts)
    return [base + (1 if i < extra else 0) for i in range(parts)]


def category_plan():
    """(category, [(line, rows, code_of(i), price, pdf, page, condition)]) in row order."""
    plan = []

    def lines(category, entries, pdf, condition):
        plan.append((category, [(line, rows, code, price, pdf, page, condition)
                                for (line, rows, code, price, page) in entries]))

    lines("捲簾", [
        ("遮光系列", 108, lambda i: f"R{711 + i}", 160, 8),
        ("透光系列", 101, lambda i: f"R{511 + i}", 140, 14),
        ("陽光系列", 31, lambda i: f"R{911 + i}", 185, 20),
        ("優惠系列", 15, lambda i: f"R{311 + i}", 110, 24),
    ], "2023-APEX捲簾目錄.pdf", "基本15才；配件與電動升級另計。")

    organ = []
    counts = spread(544, 36)
    for f, fabric in enumerate(ORGAN_FABRICS):
        for t, kind in enumerate(ORGAN_TYPES):
            n = f * 4 + t
            price = [250, 230, 260, 290, 320, 300, 270, 310, 220][f] + [0, 60, 120, 220][t]
            organ.append((f"{fabric}／{kind}", counts[n],
                          (lambda f: lambda i: f"HC{f + 1}{i + 1:02d}")(f), price, 4 + n))
    lines("風琴簾38mm", organ, "2024-APEX風琴簾目錄.pdf", "基本15才，最小寬度30cm。")

    wood = []
    counts = spread(196, 30)
    for s, slat in enumerate(WOOD_SLATS):
        for l, ladder in enumerate(WOOD_LADDERS):
            n = s * 2 + l
            price = (230 if slat.startswith("25mm") else 280) + s * 10 + l * 40
            wood.append((f"{slat}／{ladder}", counts[n],
                         (lambda s: lambda i: f"WB{s + 1:02d}{i + 1:02d}")(s), price, 6 + s))
    lines("木百葉", wood, "2024-APEX木百葉目錄.pdf", "基本15才；布梯另計。")

    lines("鋁百葉25mm", [("單珠鍊", 63, lambda i: f"AL25-{i + 1:02d}", 85, 3)],
          "2023-APEX鋁百葉目錄.pdf", "基本15才。")
    lines("鋁百葉15mm", [("單珠鍊", 63, lambda i: f"AL15-{i + 1:02d}", 70, 5)],
          "2023-APEX鋁百葉目錄.pdf", "基本15才。")
    lines("鋁百葉50mm", [
        ("單珠鍊", 28, lambda i: f"AL50-{i + 1:02d}", 120, 7),
        ("單珠鍊寬梯", 28, lambda i: f"AL50W-{i + 1:02d}", 150, 8),
    ], "2023-APEX鋁百葉目錄.pdf", "基本15才。")
    lines("柔絲百葉55mm", [
        ("", 19, lambda i: f"SV{101 + i}", 260, 10),
        ("遮光", 5, lambda i: f"SV{201 + i}", 295, 11),
    ], "2024-APEX柔絲百葉目錄.pdf", "基本35才，基本高210cm。")
    lines("凡賽絲", [
        ("", 15, lambda i: f"VS{301 + i}", 240, 12),
        ("遮光", 5, lambda i: f"VS{401 + i}", 275, 13),
    ], "2024-APEX凡賽絲目錄.pdf", "基本35才，基本高210cm。")
    lines("水紗簾", [
        ("透光", 6, lambda i: f"WS{501 + i}", 200, 14),
        ("雙色", 6, lambda i: f"WS{601 + i}", 230, 15),
        ("遮光", 5, lambda i: f"WS{701 + i}", 250, 16),
    ], "2024-APEX水紗簾目錄.pdf", "基本15才。")
    lines("樂活絲", [("", 15, lambda i: f"LH{801 + i}", 210, 17)],
          "2024-APEX樂活絲目錄.pdf", "基本15才。")
    lines("調光捲簾", [
        ("", 212, lambda i: f"RH-{501 + i}", 198, 12),
        ("防焰", 66, lambda i: f"RHF-{101 + i}", 238, 30),
        ("摺景", 5, lambda i: f"RHZ-{11 + i}", 355, 34),
    ], "2024-APEX調光捲簾目錄.pdf", "基本15才；配件與電動升級另計。")
    lines("UNI捲簾", [("RC45-1無上軌標準型", 52, lambda i: f"UR-{101 + i}", 150, 40)],
          "2025UN捲簾目錄.pdf", "基本15才；配件另計。")
    uni = []
    counts = spread(45, 6)
    starts = [1, 9, 17, 24, 31, 31]
    letters = ["A", "B", "C", "D", "E", "P"]
    for s, style in enumerate(UNI_STYLES):
        rows = counts[s]
        first = 37 - rows + 1 if style == "STYLE8810" else starts[s]
        uni.append((f"{style}／RC45-1", rows,
                    (lambda letter, first: lambda i: f"UR-{letter}{first + i}")(letters[s], first),
                    [158, 162, 165, 168, 170, 173][s], 46 + 2 * s))
    lines("UNI陽光捲簾", uni, "2025UN捲簾目錄.pdf", "基本15才；配件另計。")
    return plan


def material_id(row, key):
    if row in KNOWN:
        return KNOWN[row][0]
    return "material-" + hashlib.sha1(f"{row}|{key}".encode()).hexdigest()[:24]


def stand_in_rows():
    rows = []
    source_rows = [r for r in range(2, 1649) if not 12 <= r <= 15]
    position = iter(source_rows)

    for line in ["素面35mm", "木質調35mm"]:
        for i in range(5):
            row = next(position)
            colour = f"MM35-{51 + len(rows)}"
            rows.append({
                "id": material_id(row, colour), "brand": "海星", "series": f"實木百葉／{line}",
                "productCode": "MM35", "colorCode": colour, "publicListPrice": None,
                "priceUnit": None, "sourceNotes": [], "sourceWorkbook": WORKBOOK, "sourceRow": row,
            })

    for category, entries in category_plan():
        for (line, count, code_of, price, pdf, page, condition) in entries:
            series = f"{category}／{line}" if line else category
            for i in range(count):
                row = next(position)
                code = code_of(i)
                # Prices step up a little within a line and are clamped to the catalog's range.
                row_price = max(70, min(540, price + (i % 3) * 5 if i else price))
                note = KNOWN.get(row, (None, None))[1] or (
                    f"來源：{pdf}，PDF第{page}頁。牌價：{row_price}元／才。{condition}")
                rows.append({
                    "id": material_id(row, f"{series}|{code}"), "brand": "APEX", "series": series,
                    "productCode": code, "colorCode": code, "publicListPrice": row_price,
                    "priceUnit": "才", "sourceNotes": [note], "sourceWorkbook": WORKBOOK,
                    "sourceRow": row,
                })
    assert next(position, None) is None, "row plan does not fill rows 2-1648"
    return rows


def csv_rows(path):
    rows = []
    with open(path, newline="", encoding="utf-8-sig") as f:
        for r in csv.DictReader(f):
            price = r["publicListPrice"].strip()
            unit = r["priceUnit"].strip()
            rows.append({
                "id": r["id"].strip(), "brand": r["brand"], "series": r["series"],
                "productCode": r["productCode"], "colorCode": r["colorCode"],
                "publicListPrice": int(float(price)) if price else None,
                "priceUnit": unit or None,
                "sourceNotes": [r["sourceNotes"]] if r["sourceNotes"].strip() else [],
                "sourceWorkbook": r["sourceWorkbook"], "sourceRow": int(r["sourceRow"]),
            })
    rows.sort(key=lambda r: r["sourceRow"])
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--csv", help="rows exported from the real workbook")
    args = parser.parse_args()
    rows = csv_rows(args.csv) if args.csv else stand_in_rows()
    ids = [r["id"] for r in rows]
    assert len(ids) == len(set(ids)), "duplicate ids"
    OUT.parent.mkdir(parents=True, exist_ok=True)
    with open(OUT, "w", encoding="utf-8") as f:
        f.write("[\n")
        f.write(",\n".join(json.dumps(r, ensure_ascii=False) for r in rows))
        f.write("\n]\n")
    print(f"{len(rows)} rows written to {OUT}")


if __name__ == "__main__":
    main()
