#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QProcess>
#include <QString>

#include <optional>

#include <gtest/gtest.h>

namespace corvane::test {

// What a real iCalendar parser (python3-icalendar, tests/model/check_ics.py) reads from
// a calendar file: {"events": [...], "zones": [...]}. Fails the test when it cannot.
inline QJsonObject readCalendarFile(const QString &path)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(CORVANE_TEST_SOURCE "/model/check_ics.py"), path});
    if (!python.waitForFinished(60000)) {
        ADD_FAILURE() << "the calendar parser did not finish";
        return {};
    }
    const QByteArray err = python.readAllStandardError();
    if (python.exitCode() != 0) {
        ADD_FAILURE() << "the calendar parser refused " << path.toStdString() << ": " << err.toStdString();
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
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
    QProcess node;
    node.start(QStringLiteral("node"), {QStringLiteral(CORVANE_TEST_SOURCE "/model/check_ics.js"), tools, path});
    if (!node.waitForFinished(60000) || node.exitCode() != 0) {
        ADD_FAILURE() << "ical.js refused " << path.toStdString() << ": " << node.readAllStandardError().toStdString();
        return QJsonObject();
    }
    return QJsonDocument::fromJson(node.readAllStandardOutput()).object();
}

} // namespace corvane::test
