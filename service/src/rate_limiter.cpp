#include "rate_limiter.h"

namespace corvane::service {

bool RateLimiter::allow(const QByteArray &subject, qint64 nowMs)
{
    // Forget finished windows now and then, so that many addresses cannot grow the table.
    if (nowMs - m_lastSweep >= m_windowMs) {
        m_windows.removeIf([&](const auto &entry) { return nowMs - entry.value().start >= m_windowMs; });
        m_lastSweep = nowMs;
    }
    Window &w = m_windows[subject];
    if (nowMs - w.start >= m_windowMs || nowMs < w.start)
        w = {nowMs, 0};
    if (w.count >= m_limit)
        return false;
    ++w.count;
    return true;
}

int RateLimiter::retryAfter(const QByteArray &subject, qint64 nowMs) const
{
    const auto it = m_windows.constFind(subject);
    if (it == m_windows.constEnd())
        return 1;
    return static_cast<int>(std::max<qint64>(1, (it->start + m_windowMs - nowMs + 999) / 1000));
}

} // namespace corvane::service
