"""Parses an iCalendar file with the icalendar library and prints what it read as JSON.

Used by the calendar tests: a parser nobody here wrote must read our files the same way
we meant them.
"""
import json
import sys

from icalendar import Calendar

with open(sys.argv[1], "rb") as source:
    raw = source.read()
cal = Calendar.from_ical(raw)
events = []
for event in cal.walk("VEVENT"):
    start = event.decoded("DTSTART")
    end = event.decoded("DTEND")
    item = {
        "uid": str(event.get("UID")),
        "summary": str(event.get("SUMMARY")),
        "description": str(event.get("DESCRIPTION", "")),
        "location": str(event.get("LOCATION", "")),
        "start": start.isoformat(),
        "end": end.isoformat(),
        "alarm": [str(a.get("DESCRIPTION")) for a in event.walk("VALARM")],
    }
    tzinfo = getattr(start, "tzinfo", None)
    if tzinfo is not None:
        item["startTzid"] = event["DTSTART"].params.get("TZID", "")
        item["startUtc"] = start.astimezone(__import__("datetime").timezone.utc).isoformat()
    events.append(item)
zones = [str(z.get("TZID")) for z in cal.walk("VTIMEZONE")]
print(json.dumps({"events": events, "zones": zones}, ensure_ascii=False))
