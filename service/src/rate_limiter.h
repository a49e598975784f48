#pragma once

#include <QByteArray>
#include <QHash>

namespace corvane::service {

// At most `limit` requests per subject (a key's hash, a client address) in each window
// (a minute unless given). Counts are per instance: behind a load balancer each instance
// allows its own share.
class RateLimiter {
public:
    explicit RateLimiter(int limit, qint64 windowMs = 60000) : m_limit(limit), m_windowMs(windowMs) {}
    // Counts one request; false when the subject has used up this window.
    bool allow(const QByteArray &subject, qint64 nowMs);
    // Seconds until the subject's window starts again.
    int retryAfter(const QByteArray &subject, qint64 nowMs) const;

private:
    struct Window {
        qint64 start = 0;
        int count = 0;
    };
    int m_limit;
    qint64 m_windowMs;
    QHash<QByteArray, Window> m_windows;
    qint64 m_lastSweep = 0;
};

} // namespace corvane::service
