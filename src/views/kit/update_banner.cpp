#include "views/kit/update_banner.h"

#include "store/app_store.h"
#include "views/kit/elements.h"
#include "views/kit/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

namespace corvane::ui {

void checkForUpdate(const PageContext &context, std::function<void(UpdateCheckReply)> done)
{
    if (!context.store->desktop()) {
        QTimer::singleShot(0, context.store, [done] { done({}); });
        return;
    }
    context.services->checkForUpdate(std::move(done));
}

void installUpdate(const PageContext &context, const AvailableUpdate &update, std::function<void(int)> progress,
                   std::function<void(const QString &)> failed, RestartGuard guard)
{
    auto percents = std::make_shared<UpdateProgress>();
    Services *services = context.services;
    services->installUpdate(
        update,
        [percents, progress](const UpdateEvent &event) {
            if (const auto percent = percents->take(event); percent && progress)
                progress(*percent);
        },
        [services, store = context.store, failed, guard](const std::optional<QString> &failure) {
            if (failure) {
                failed(*failure);
            } else if (guard.mayRestart && !guard.mayRestart()) {
                // The user keeps the edits: the new version starts next time.
                store->notify(QStringLiteral("新版本已安裝，下次開啟程式時生效"));
                if (guard.kept)
                    guard.kept();
            } else if (!services->restartProgram()) {
                // Installed, but this run stays: say so even where failures are silent.
                const QString message = QStringLiteral("新版本已安裝，但無法自動重新啟動；請關閉程式後再開啟");
                store->notify(message, QStringLiteral("error"));
                failed(message);
            }
        });
}

UpdateBanner::UpdateBanner(const PageContext &context, QWidget *parent) : QFrame(parent), m_context(context)
{
    setObjectName(QStringLiteral("updateBanner"));
    setProperty("role", "updateStrip");
    auto *layout = new QHBoxLayout(this);
    setEmMargins(layout, 1, 0.5, 1, 0.5);
    setEmSpacing(layout, 0.75);
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("updateText"));
    m_text->setTextFormat(Qt::RichText);
    m_text->setWordWrap(true);
    layout->addWidget(m_text, 1);
    m_progress = new QLabel(this);
    m_progress->setObjectName(QStringLiteral("updateProgress"));
    layout->addWidget(m_progress);
    m_installButton = new Button(QStringLiteral("立即更新並重新啟動"), ButtonVariant::Primary, this);
    m_installButton->setObjectName(QStringLiteral("installUpdate"));
    connect(m_installButton, &QPushButton::clicked, this, &UpdateBanner::install);
    layout->addWidget(m_installButton);
    m_later = new Button(QStringLiteral("稍後"), ButtonVariant::Ghost, this);
    m_later->setObjectName(QStringLiteral("updateLater"));
    connect(m_later, &QPushButton::clicked, this, [this] { show(State::Hidden); });
    layout->addWidget(m_later);

    // Another folder opened counts as a new showing of the main frame.
    m_root = context.store->root();
    connect(context.store, &AppStore::changed, this, [this] {
        if (m_context.store->root() != m_root && m_context.store->root()) {
            m_root = m_context.store->root();
            if (m_state != State::Downloading)
                restart();
        }
    });
    restart();
}

void UpdateBanner::restart()
{
    const int round = ++m_round;
    m_update.reset();
    show(State::Waiting);
    // The program's clock counts the delay, so a test passes it by advancing that clock.
    m_context.store->clock().callAfter(kDelayMs, this, [this, round] {
        if (round == m_round)
            check();
    });
}

void UpdateBanner::check()
{
    // The main frame has given way (the folder closed) and is about to go.
    if (parentWidget() && parentWidget()->isHidden())
        return;
    // The banner goes with the main frame; so does a late answer.
    QPointer<UpdateBanner> self(this);
    const int round = m_round;
    checkForUpdate(m_context, [self, round](const UpdateCheckReply &reply) {
        if (!self || self->m_round != round || self->m_state != State::Waiting)
            return;
        self->m_update = reply.failed ? std::nullopt : reply.update;
        // A copy that cannot replace itself (a system package) is not offered here.
        const bool offer = self->m_update && self->m_update->notInstallable.isEmpty();
        self->show(offer ? State::Offering : State::Hidden);
    });
}

void UpdateBanner::show(State state)
{
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    m_state = state;
    if (m_update)
        m_text->setText(QStringLiteral("有新版本 <b>v%1</b> 可以更新。").arg(m_update->version.toHtmlEscaped()));
    const bool offering = state == State::Offering;
    const bool downloading = state == State::Downloading;
    if (downloading)
        m_progress->setText(QStringLiteral("下載中… %1%").arg(0));
    // The strip keeps its height while the buttons give way to the progress.
    m_progress->setMinimumHeight(m_installButton->sizeHint().height());
    // What appears comes first and takes the keyboard before what it replaces goes, so
    // the focus stays in the strip instead of falling to the navigation.
    m_progress->setFocusPolicy(downloading ? Qt::TabFocus : Qt::NoFocus);
    setVisible(offering || downloading);
    if (offering) {
        m_installButton->show();
        m_later->show();
        if (hadFocus)
            m_installButton->setFocus(Qt::OtherFocusReason);
        m_progress->hide();
    } else {
        m_progress->setVisible(downloading);
        if (hadFocus && downloading)
            m_progress->setFocus(Qt::OtherFocusReason);
        m_installButton->hide();
        m_later->hide();
    }
}

void UpdateBanner::install()
{
    if (!m_update || m_state != State::Offering)
        return;
    // The restart would drop unsaved edits: asked first.
    if (m_mayLeave && !m_mayLeave())
        return;
    show(State::Downloading);
    QPointer<UpdateBanner> self(this);
    installUpdate(
        m_context, *m_update,
        [self](int percent) {
            if (self && self->m_state == State::Downloading)
                self->m_progress->setText(QStringLiteral("下載中… %1%").arg(percent));
        },
        [self](const QString &) {
            // Silent: the buttons come back for another try.
            if (self && self->m_state == State::Downloading)
                self->show(State::Offering);
        },
        {[self] { return !self || !self->m_mayLeave || self->m_mayLeave(); },
         [self] {
             if (self)
                 self->show(State::Hidden);
         }});
}

} // namespace corvane::ui
