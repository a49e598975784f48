#pragma once

#include <QByteArray>
#include <QHash>

namespace corvane::service {

// At most `limit` requests per subject (a key's hash, a client address) in each minute.
// Counts are per instance: behind a load balancer each instance allows its own share.
class RateLimiter {
public:
    explicit RateLimiter(int limit) : m_limit(limit) {}
    // Counts one request; false when the subject has used up this minute.
    bool allow(const QByteArray &subject, qint64 nowMs);
    // Seconds until the subject's minute starts again.
    int retryAfter(const QByteArray &subject, qint64 nowMs) const;

private:
    struct Window {
        qint64 start = 0;
        int count = 0;
    };
    static constexpr qint64 kWindowMs = 60000;
    int m_limit;
    QHash<QByteArray, Window> m_windows;
    qint64 m_lastSweep = 0;
};

} // namespace corvane::service
