#pragma once

#include "model/clock.h"

#include <QObject>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace corvane::test {

// A clock that stands still until the test moves it; delays run when their time comes.
class ManualClock final : public Clock {
public:
    explicit ManualClock(const QDateTime &start = QDateTime(QDate(2026, 9, 10), QTime(1, 0), Qt::UTC))
        : m_now(start)
    {
    }

    QDateTime now() const override { return m_now; }
    void callAfter(int ms, QObject *context, std::function<void()> call) const override
    {
        m_pending.push_back({m_now.addMSecs(ms), m_order++, QPointer<QObject>(context), std::move(call)});
    }

    void set(const QDateTime &time) { m_now = time.toUTC(); }
    // Moves the time on, running every delay that falls due on the way, in order.
    void advance(qint64 ms)
    {
        const QDateTime until = m_now.addMSecs(ms);
        for (;;) {
            auto next = std::min_element(m_pending.begin(), m_pending.end(), [](const Pending &a, const Pending &b) {
                return a.due != b.due ? a.due < b.due : a.order < b.order;
            });
            if (next == m_pending.end() || next->due > until)
                break;
            Pending due = std::move(*next);
            m_pending.erase(next);
            m_now = std::max(m_now, due.due);
            if (due.context)
                due.call();
        }
        m_now = until;
    }
    size_t pendingCount() const { return m_pending.size(); }

private:
    struct Pending {
        QDateTime due;
        long long order;
        QPointer<QObject> context;
        std::function<void()> call;
    };
    QDateTime m_now;
    mutable std::vector<Pending> m_pending;
    mutable long long m_order = 0;
};

} // namespace corvane::test
