/*
 * Gives timestamps in the records' format and hands delayed calls to Qt's timer, tied to their
 * context.
 */
#include "model/clock.h"

#include "model/records.h"

#include <QTimer>

namespace corvane {

std::string Clock::timestamp() const
{
    return formatTimestamp(now());
}

void SystemClock::callAfter(int ms, QObject *context, std::function<void()> call) const
{
    QTimer::singleShot(ms, context, std::move(call));
}

} // namespace corvane
