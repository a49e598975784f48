/*
 * Turns the edits waiting in the store's recoveredEdits() into rows, each with a restore and a
 * discard button. rebuild() is the one place that makes rows: it runs at construction and again on
 * each change of the store or of the waiting edits, replaces the whole list and hides the banner
 * when nothing waits. The buttons leave the rows alone and act on the store, whose signals lead
 * back to rebuild(). Opening the editor is left to whoever listens to openCase and openSettings.
 */
#include "views/folder/recovery_banner.h"

#include "model/utf8.h"
#include "store/app_store.h"
#include "views/kit/elements.h"
#include "views/kit/services.h"
#include "views/kit/theme.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

// "案件 CVC-1（王小明｜全室窗簾）", or "設定".
QString recordName(const AppStore *store, const std::string &record)
{
    // A record without a case id is taken as the settings; the restore button picks its signal by
    // the same test.
    const std::optional<std::string> caseId = RecoveredEdits::caseOf(record);
    if (!caseId)
        return QStringLiteral("設定");
    // The id alone is the fallback: a case that is not in the store's list keeps this short name,
    // and so does one with neither a customer name nor a title. With just the title 全室窗簾 the
    // result is 案件 CVC-1（全室窗簾）, without a stray divider.
    QString name = QStringLiteral("案件 %1").arg(qs(*caseId));
    for (const CaseEntry &entry : store->cases())
        if (entry.record->id == *caseId) {
            const Customer *customer = store->findCustomer(entry.record->customerId);
            QStringList parts;
            if (customer && !customer->name.empty())
                parts << qs(customer->name);
            if (!entry.record->title.empty())
                parts << qs(entry.record->title);
            if (!parts.isEmpty())
                name += QStringLiteral("（%1）").arg(parts.join(QStringLiteral("｜")));
            break;
        }
    return name;
}

} // namespace

RecoveryBanner::RecoveryBanner(const PageContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("recoveryBanner"));
    auto *layout = new QVBoxLayout(this);
    setEmMargins(layout, 1, 0.75, 1, 0);
    m_scroll = new FittedScrollRegion(6, this);
    m_scroll->setObjectName(QStringLiteral("recoveredEdits"));
    layout->addWidget(m_scroll);
    // Case names follow the store; the rows follow the edits waiting.
    connect(context.store, &AppStore::changed, this, &RecoveryBanner::rebuild);
    connect(&context.store->recoveredEdits(), &RecoveredEdits::changed, this, &RecoveryBanner::rebuild);
    rebuild();
}

void RecoveryBanner::rebuild()
{
    // A button of a row that goes may hold the focus: it moves on by what was chosen.
    QWidget *focused = focusWidget();
    // Read before the old rows are hidden, because Qt moves the focus elsewhere when the widget
    // holding it is hidden.
    const bool hadFocus = focused && isAncestorOf(focused);
    if (QWidget *before = m_scroll->takeWidget()) {
        before->hide();
        before->deleteLater(); // a button of it may be running the click that led here
    }
    auto *rows = new QWidget;
    auto *rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(rowsLayout, 0.5);
    AppStore *store = m_context.store;
    Button *firstRestore = nullptr;
    for (const RecoveredEdits::Found &found : store->recoveredEdits().waiting()) {
        const QString what = recordName(store, found.record);
        auto *row = new QFrame(rows);
        row->setObjectName(QStringLiteral("recoveredEdit"));
        row->setProperty("role", "notice-amber");
        auto *rowLayout = new QHBoxLayout(row);
        setEmMargins(rowLayout, 0.75, 0.5, 0.5, 0.5);
        setEmSpacing(rowLayout, 0.5);
        const QString when = found.savedAt.toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm"));
        auto *text = makeLabel(QStringLiteral("上次未儲存的變更（%1）已找回：%2").arg(when, what), "small", row);
        text->setObjectName(QStringLiteral("recoveredText"));
        text->setWordWrap(true);
        rowLayout->addWidget(text, 1);
        auto *restore = new Button(QStringLiteral("還原"), ButtonVariant::Primary, row);
        restore->setObjectName(QStringLiteral("restoreFound"));
        restore->setAccessibleName(QStringLiteral("還原 %1 上次未儲存的變更").arg(what));
        // Copied for the two click handlers: they run later, when the list walked here may have
        // changed.
        const std::string record = found.record;
        // The request is filed before the signal and withdrawn after it, so the listener has to
        // open the editor within the emit. Over a queued connection the editor would come too late
        // and find the request gone.
        connect(restore, &QPushButton::clicked, this, [this, record] {
            m_context.store->recoveredEdits().askRestore(record);
            if (const std::optional<std::string> caseId = RecoveredEdits::caseOf(record))
                emit openCase(qs(*caseId));
            else
                emit openSettings();
            // Not opened (the screen shown kept its edits): nothing is restored later by surprise.
            m_context.store->recoveredEdits().takeRestoreRequest(record);
        });
        rowLayout->addWidget(restore, 0, Qt::AlignVCenter);
        auto *discardButton = new Button(QStringLiteral("捨棄"), ButtonVariant::Secondary, row);
        discardButton->setObjectName(QStringLiteral("discardFound"));
        discardButton->setAccessibleName(QStringLiteral("捨棄 %1 上次未儲存的變更").arg(what));
        connect(discardButton, &QPushButton::clicked, this, [this, record, what] { discard(record, what); });
        rowLayout->addWidget(discardButton, 0, Qt::AlignVCenter);
        rowsLayout->addWidget(row);
        if (!firstRestore)
            firstRestore = restore;
    }
    m_scroll->setContent(rows);
    rows->show(); // now, not when the region gets to it: the focus may move onto it at once
    setVisible(firstRestore != nullptr);
    // With rows left, the keyboard lands on the first one's restore button, whichever row went:
    // discarding the third of three leads to row one. With none left, the owner's callback
    // chooses; it is unset during the constructor's own call, hence the check.
    if (hadFocus) {
        if (firstRestore)
            firstRestore->setFocus(Qt::OtherFocusReason);
        else if (m_focusAfter)
            m_focusAfter();
    }
}

// A refusal leaves the edits waiting and the row in place. After a yes the row is not removed here
// either: it goes when RecoveredEdits::changed runs rebuild().
void RecoveryBanner::discard(const std::string &record, const QString &what)
{
    if (!m_context.services->askYesNo(
            window(), QStringLiteral("要捨棄%1上次未儲存的變更嗎？捨棄後無法再找回。").arg(what)))
        return;
    m_context.store->recoveredEdits().discard(record);
}

} // namespace corvane::ui
