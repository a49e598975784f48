// Reads an iCalendar file with ical.js and prints what it read as JSON, as check_ics.py
// does with python3-icalendar: a second parser nobody here wrote.
//   node check_ics.js TOOLS_DIR FILE   (TOOLS_DIR holds node_modules/ical.js)
"use strict";
const fs = require("fs");
const path = require("path");

const loaded = require(path.resolve(process.argv[2], "node_modules", "ical.js"));
const ICAL = loaded.default || loaded;
const calendar = new ICAL.Component(ICAL.parse(fs.readFileSync(process.argv[3], "utf8")));
for (const zone of calendar.getAllSubcomponents("vtimezone"))
  ICAL.TimezoneService.register(zone);
const events = calendar.getAllSubcomponents("vevent").map((component) => {
  const event = new ICAL.Event(component);
  const item = {
    uid: event.uid,
    summary: event.summary,
    start: event.startDate.toString(),
    end: event.endDate.toString(),
    allDay: event.startDate.isDate,
  };
  if (!event.startDate.isDate) {
    item.startTzid = component.getFirstProperty("dtstart").getParameter("tzid") || "";
    item.startUtc = event.startDate.toJSDate().toISOString();
  }
  return item;
});
process.stdout.write(JSON.stringify({ events }));
