#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>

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

} // namespace corvane::test
