#pragma once

#include "model/clock.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <exception>
#include <set>
#include <vector>

namespace corvane {

class DataFolderRepository;
class StorageError;

struct Notice {
    int id = 0;
    QString kind; // "info" or "error"
    QString text;
    qint64 expiresAtMs = 0;
};

// The notices shown above the screens, each for its time on the store's clock (errors
// longer), and the once-per-folder warning that a folder cannot lock.
class Notices : public QObject {
    Q_OBJECT
public:
    explicit Notices(const Clock &clock, QObject *parent = nullptr);

    const std::vector<Notice> &shown() const { return m_toasts; }
    int notify(const QString &text, const QString &kind = QStringLiteral("info"));
    // Removes the notices whose time is up; the own timer calls it.
    void prune();
    // Once per folder: `root` refused operating-system locks.
    void warnIfLockFilesOnly(const QString &root, DataFolderRepository &repo);

signals:
    void changed();

private:
    void scheduleTimer();

    const Clock &m_clock;
    std::vector<Notice> m_toasts;
    int m_lastId = 0;
    QTimer m_timer;
    std::set<QString> m_lockWarned; // folders told that they cannot lock
};

// The failure's own message when it has one, else `fallback`.
QString messageOr(const std::exception &e, const QString &fallback);
// A save refused because another computer saved first.
QString refusedNotice(const StorageError &e);

} // namespace corvane
