#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QString>

#include <optional>

#include <gtest/gtest.h>

#include "support/host_tool.h"

namespace corvane::test {

// What a real iCalendar parser (python3-icalendar, tests/model/check_ics.py) reads from
// a calendar file: {"events": [...], "zones": [...]}. Fails the test when it cannot.
inline QJsonObject readCalendarFile(const QString &path)
{
    const ToolRun python = runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral(CORVANE_TEST_SOURCE "/model/check_ics.py"), path});
    if (!python.finished) {
        ADD_FAILURE() << "the calendar parser did not finish: " << python.err.toStdString();
        return {};
    }
    const QByteArray err = python.err;
    if (python.exitCode != 0) {
        ADD_FAILURE() << "the calendar parser refused " << path.toStdString() << ": " << err.toStdString();
        return {};
    }
    return QJsonDocument::fromJson(python.out).object();
}

// The same read by ical.js (tests/model/check_ics.js), which scripts/test.sh installs into
// the build folder: {"events": [...]}. None when it is not installed there, which fails
// the test where the script requires it.
inline std::optional<QJsonObject> readCalendarFileWithIcalJs(const QString &path)
{
    const QString tools = QStringLiteral(CORVANE_CALENDAR_TOOLS);
    if (!QFile::exists(tools + QStringLiteral("/node_modules/ical.js/package.json"))) {
        if (qEnvironmentVariableIsSet("CORVANE_REQUIRE_CALENDAR_TOOLS"))
            ADD_FAILURE() << "ical.js is not installed in " << tools.toStdString();
        return std::nullopt;
    }
    const ToolRun node = runTool(QStringLiteral("node"), {QStringLiteral(CORVANE_TEST_SOURCE "/model/check_ics.js"), tools, path});
    if (!node.finished || node.exitCode != 0) {
        ADD_FAILURE() << "ical.js refused " << path.toStdString() << ": " << node.err.toStdString();
        return QJsonObject();
    }
    return QJsonDocument::fromJson(node.out).object();
}

} // namespace corvane::test
