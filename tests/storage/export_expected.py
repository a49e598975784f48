"""What the exported sheets must hold, worked out from a data folder's JSON files alone.

Each sheet is (name, header, rows); a cell is None, a str, a number, Money(value), a
datetime.date or a datetime.datetime (wall time in Taipei, to the second).
"""
import datetime
import json
import pathlib
import unicodedata

TAIPEI = datetime.timezone(datetime.timedelta(hours=8))

STATUS = {"new": "新案件", "measured": "已完成丈量", "closed": "已結案"}
MEASURE = {"pending": "尚未安排", "scheduled": "已安排丈量", "completed": "已完成丈量"}
FACTORY = {"not-ordered": "尚未下單", "ordered": "已送出下單", "confirmed": "工廠已確認"}
INSTALL = {"pending": "尚未安排", "scheduled": "已安排安裝", "completed": "已完成安裝"}
QUOTE = {"draft": "草稿", "sent": "已送出", "accepted": "已簽認", "void": "作廢"}
ORDER_TYPE = {"track": "軌道", "fabric": "布料", "sewing": "車縫", "system": "系統簾", "motor": "馬達"}

SHEETS = ["客戶", "案件", "報價", "報價明細", "下單"]
HEADERS = {
    "客戶": ["姓名", "電話", "LINE", "Email", "地址", "來源", "備註", "案件數", "建立日期"],
    "案件": ["案號", "客戶", "案名", "地址", "階段", "丈量", "丈量日期", "工廠下單", "工廠", "下單日期", "安裝",
             "安裝日期", "安裝時間", "預算", "報價金額", "負責人", "下一步", "建立日期", "更新時間"],
    "報價": ["報價單號", "案號", "客戶", "標題", "狀態", "小計", "折扣", "稅額", "總計", "有效期限", "簽署人",
             "簽署時間", "建立日期"],
    "報價明細": ["報價單號", "案號", "項次", "品名", "規格", "數量", "單位", "單價", "小計"],
    "下單": ["案號", "客戶", "工廠", "品項", "品名", "型號", "色號", "數量", "單位", "訂單號碼", "已下單",
             "下單時間", "已到貨", "到貨時間"],
}
# Money columns, by sheet, as header names.
MONEY = {"案件": {"預算", "報價金額"}, "報價": {"小計", "折扣", "稅額", "總計"}, "報價明細": {"單價", "小計"}}


class Money(float):
    pass


def stamp(text):
    if not text:
        return None
    moment = datetime.datetime.strptime(text, "%Y-%m-%dT%H:%M:%S.%fZ").replace(tzinfo=datetime.timezone.utc)
    return moment.astimezone(TAIPEI).replace(tzinfo=None, microsecond=0)


def day(text):
    if not text:
        return None
    if len(text) > 10:
        return stamp(text).date()
    return datetime.date.fromisoformat(text)


def text(value):
    return value if value else None


def money(value):
    return None if value is None else Money(value)


def expected(folder):
    folder = pathlib.Path(folder)
    customers = json.loads((folder / "customers.json").read_text(encoding="utf-8"))["customers"]
    cases = [json.loads(p.read_text(encoding="utf-8")) for p in sorted((folder / "cases").glob("*/case.json"))]
    names = {c["id"]: c["name"] for c in customers}
    counts = {}
    for c in cases:
        counts[c["customerId"]] = counts.get(c["customerId"], 0) + 1
    rows = {name: [] for name in SHEETS}
    for c in customers:
        rows["客戶"].append([text(c["name"]), text(c["phone"]), text(c["lineName"]), text(c["email"]),
                            text(c["address"]), text(c["source"]), text(c["note"]), counts.get(c["id"], 0),
                            day(c["createdAt"])])
    for c in cases:
        who = names.get(c["customerId"], "（未知客戶）")
        rows["案件"].append([c["id"], who, text(c["title"]), text(c["address"]), STATUS[c["status"]],
                            MEASURE[c["measurementStatus"]], day(c["measurementDate"]),
                            FACTORY[c["factoryOrderStatus"]], text(c["factoryName"]), day(c["factoryOrderDate"]),
                            INSTALL[c["installationStatus"]], day(c["installationDate"]),
                            text(c["installationTime"]), money(c["budget"]), money(c["quotedAmount"]),
                            text(c["assignedTo"]), text(c["nextAction"]), day(c["createdAt"]),
                            stamp(c["updatedAt"])])
        for q in c.get("quotes") or []:
            signature = q.get("signature") or {}
            rows["報價"].append([q["number"], c["id"], who, text(q["title"]), QUOTE[q["status"]],
                                Money(q["subtotal"]), Money(q["discount"]), Money(q["taxAmount"]),
                                Money(q["total"]), day(q.get("validUntil")), text(signature.get("signerName")),
                                stamp(signature.get("signedAt")), day(q["createdAt"])])
            for n, line in enumerate(q["items"], 1):
                rows["報價明細"].append([q["number"], c["id"], n, text(line["name"]), text(line["spec"]),
                                        line["quantity"], text(line["unit"]), Money(line["unitPrice"]),
                                        Money(line["lineTotal"])])
        for item in c["windowOrderItems"]:
            kind = item["label"] or ORDER_TYPE.get(item["type"], item["type"])
            rows["下單"].append([c["id"], who, text(item["supplierName"]), kind, text(item.get("productName")),
                                text(item.get("productCode")), text(item.get("colorCode")), item.get("quantity"),
                                text(item.get("unit")), text(item["orderNumber"]),
                                "是" if item["ordered"] else "否", stamp(item.get("orderedAt")),
                                "是" if item["received"] else "否", stamp(item.get("receivedAt"))])
    return [(name, HEADERS[name], rows[name]) for name in SHEETS]


def number_text(value):
    if float(value).is_integer():
        return str(int(value))
    return repr(float(value))


def csv_text(cell):
    """The cell as the program's CSV writes it."""
    if cell is None:
        return ""
    if isinstance(cell, datetime.datetime):
        return cell.strftime("%Y-%m-%d %H:%M")
    if isinstance(cell, datetime.date):
        return cell.isoformat()
    if isinstance(cell, (int, float)):
        return number_text(cell)
    return cell


def csv_field(cell):
    """The cell's field in the program's CSV: text Excel would run as a call keeps a leading
    apostrophe (formula-looking text without letters stays as it is)."""
    text = csv_text(cell)
    if isinstance(cell, str):
        start = text.lstrip("\t\r ")
        if start[:1] in ("=", "+", "-", "@") and any(c.isascii() and c.isalpha() or c in "|!" for c in start):
            return "'" + text
    return text


def shown_text(cell):
    """The cell as a spreadsheet shows it with the workbook's formats."""
    if isinstance(cell, Money):
        rounded = int(abs(cell) + 0.5)
        return ("-" if cell < 0 and rounded else "") + "NT${:,}".format(rounded)
    return csv_text(cell)


def display_columns(value):
    widest = 0
    for line in value.split("\n"):
        widest = max(widest, sum(2 if unicodedata.east_asian_width(ch) in "WF" else 1 for ch in line))
    return widest
