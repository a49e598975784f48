#pragma once

#include <QDate>
#include <QDateTime>

#include <functional>
#include <string>

class QObject;

namespace corvane {

// The one source of time for the store, the screens and their delays. The composition
// root passes the system's clock to the store; tests pass one they set and advance.
class Clock {
public:
    virtual ~Clock() = default;

    // Now, in UTC.
    virtual QDateTime now() const = 0;
    // Calls `call` once, `ms` from now, on `context`'s thread; never once `context` has gone.
    virtual void callAfter(int ms, QObject *context, std::function<void()> call) const = 0;

    qint64 msecsSinceEpoch() const { return now().toMSecsSinceEpoch(); }
    // Now as the records stamp it ("2026-09-10T07:04:05.123Z").
    std::string timestamp() const;
    // Today on this computer's calendar.
    QDate today() const { return now().toLocalTime().date(); }
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
    void callAfter(int ms, QObject *context, std::function<void()> call) const override;
};

} // namespace corvane
