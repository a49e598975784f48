#pragma once

#include "views/kit/page.h"
#include "views/kit/services.h"

#include <QFrame>
#include <QPointer>

#include <functional>
#include <optional>

class QLabel;
class QTimer;

namespace corvane::ui {

class Button;

// Whether a newer version is published. Outside the desktop (a preview) nothing is
// asked and the answer is "nothing newer".
void checkForUpdate(const PageContext &context, std::function<void(UpdateCheckReply)> done);
// Downloads and installs `update`, reporting whole percents to `progress` when given,
// then restarts the program. `failed` hears a failure's message (possibly empty).
struct RestartGuard {
    // Asked once the new version is installed (unsaved edits made during the download).
    std::function<bool()> mayRestart;
    // The user kept the edits: the new version waits for the next start.
    std::function<void()> kept;
};
void installUpdate(const PageContext &context, const AvailableUpdate &update, std::function<void(int)> progress,
                   std::function<void(const QString &)> failed, RestartGuard guard = {});

// The strip across the top of the main frame that offers a newer version. It checks
// once, a few seconds after it is shown and again whenever another data folder opens;
// failures stay silent.
class UpdateBanner : public QFrame {
    Q_OBJECT
public:
    static constexpr int kDelayMs = 3000;

    explicit UpdateBanner(const PageContext &context, QWidget *parent = nullptr);

    enum class State { Waiting, Hidden, Offering, Downloading };
    State state() const { return m_state; }
    // Asked before the update starts and again before the restart: the screen shown may
    // go (asks about its unsaved edits).
    void setLeaveGuard(std::function<bool()> mayLeave) { m_mayLeave = std::move(mayLeave); }

private:
    void restart();
    void check();
    void show(State state);
    void install();

    PageContext m_context;
    State m_state = State::Waiting;
    QLabel *m_text;
    QLabel *m_progress;
    Button *m_installButton;
    Button *m_later;
    std::optional<AvailableUpdate> m_update;
    std::optional<QString> m_root;
    int m_round = 0; // answers of an earlier round are dropped
    std::function<bool()> m_mayLeave;
};

} // namespace corvane::ui
