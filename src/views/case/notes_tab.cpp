/*
 * Edits a case's internal note and offers to delete the whole case. Typing goes straight into the
 * shared draft, and load() brings the draft's text back into the box; both compare first, so an
 * edit does not echo. Deletion runs from confirmDelete() through the dialog to the store, and the
 * tab passes the dialog's deleted signal on to its owner.
 */
#include "views/case/notes_tab.h"

#include "model/utf8.h"
#include "store/app_store.h"
#include "store/case_draft.h"
#include "views/kit/elements.h"
#include "views/kit/theme.h"

#include <QVBoxLayout>

namespace corvane::ui {

DeleteCaseDialog::DeleteCaseDialog(AppStore *store, const QString &caseId, const QString &folder, QWidget *opener)
    : ModalDialog(opener, QStringLiteral("刪除案件"))
{
    setObjectName(QStringLiteral("deleteCaseDialog"));
    auto *text = makeLabel(QString(), nullptr, this);
    text->setObjectName(QStringLiteral("deleteText"));
    text->setWordWrap(true);
    text->setTextFormat(Qt::RichText);
    // The folder's name can be selected and copied before it is gone.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The label reads rich text, so a "<" in the folder's name is escaped to keep it from starting
    // a tag. arg() with three values fills them in one pass, so a "%1" within the name stays as it
    // is.
    text->setText(QStringLiteral("會刪除整個案件資料夾 <span style=\"font-family: %1; background: %2;\">%3</span>"
                                 "，包含照片與附件。此動作無法復原。")
                      .arg(monoFamilies().join(u','), cssColor(Color::Hover), folder.toHtmlEscaped()));
    text->setAccessibleName(QStringLiteral("會刪除整個案件資料夾 %1，包含照片與附件。此動作無法復原。").arg(folder));
    body()->addWidget(text);
    addCancelButton();
    Button *confirm = addFooterButton(QStringLiteral("確定刪除"), ButtonVariant::Danger, "confirmDelete");
    // The id is captured by value, because the constructor's reference parameter is gone by the
    // time the button is clicked.
    connect(confirm, &QPushButton::clicked, this, [this, store, caseId, confirm] {
        // A failed delete keeps the dialog and the case; the store has said why.
        const auto update = [this, confirm] { confirm->setEnabled(!m_busy); };
        if (runWhileBusy(this, m_busy, update, [&] { store->deleteCase(u8s(caseId)); })) {
            // The dialog is dismissed before deleted() is sent, since that signal makes the page
            // go back.
            dismiss();
            emit deleted();
        }
    });
}

NotesTab::NotesTab(const TabContext &context, QWidget *parent) : CaseTab(context, parent)
{
    setObjectName(QStringLiteral("notesTab"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(layout, 1.25);
    m_note = new TextArea(this, 12);
    m_note->setObjectName(QStringLiteral("internalNote"));
    connect(m_note, &QPlainTextEdit::textChanged, this, [this] {
        const std::string text = u8s(m_note->toPlainText());
        // Unchanged text makes no patch, and a case that no longer exists is left alone.
        if (draft()->exists() && working().internalNote != text)
            patch([&](CaseRecord &r) { r.internalNote = text; });
    });
    layout->addWidget(new LabeledField(QStringLiteral("內部備註（客戶看不到）"), m_note));

    auto *danger = new QFrame(this);
    danger->setObjectName(QStringLiteral("dangerZone"));
    danger->setProperty("role", "danger");
    auto *dangerLayout = new QVBoxLayout(danger);
    setEmMargins(dangerLayout, 1);
    setEmSpacing(dangerLayout, 0.5);
    dangerLayout->addWidget(makeLabel(QStringLiteral("刪除這個案件"), "dangerHeading", danger));
    auto *warning = makeLabel(QStringLiteral("會連同案件資料夾、照片與附件一起刪除，無法復原。"), "small", danger);
    warning->setWordWrap(true);
    dangerLayout->addWidget(warning);
    auto *remove = new Button(QStringLiteral("刪除案件…"), ButtonVariant::Danger, danger);
    remove->setObjectName(QStringLiteral("deleteCase"));
    connect(remove, &QPushButton::clicked, this, &NotesTab::confirmDelete);
    dangerLayout->addWidget(remove, 0, Qt::AlignLeft);
    layout->addWidget(danger);
    layout->addStretch(1);
    // Stays last, because load() writes to m_note.
    loadAndFollow();
}

void NotesTab::confirmDelete()
{
    // The dialog has to name the folder, which comes from the entry, so without an entry none is
    // opened.
    const CaseEntry *entry = draft()->entry();
    if (!entry)
        return;
    openOnce(m_confirm, [&] {
        auto *dialog = new DeleteCaseDialog(store(), draft()->caseId(), entry->folder, tab().opener);
        connect(dialog, &DeleteCaseDialog::deleted, this, &NotesTab::deleted);
        return dialog;
    });
}

void NotesTab::load()
{
    const QString note = qs(working().internalNote);
    // setPlainText() resets the cursor and the undo history, so text that already matches, as
    // after the user's own typing, is not set again.
    if (m_note->toPlainText() != note) {
        const QSignalBlocker block(m_note);
        m_note->setPlainText(note);
    }
}

} // namespace corvane::ui
