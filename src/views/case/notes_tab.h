#pragma once

#include "views/kit/case_tab.h"
#include "views/kit/modal_dialog.h"

#include <QPointer>

class QPlainTextEdit;

namespace corvane::ui {

// "刪除案件": the whole case folder goes, so its name is shown to be copied first.
class DeleteCaseDialog : public ModalDialog {
    Q_OBJECT
public:
    DeleteCaseDialog(AppStore *store, const QString &caseId, const QString &folder, QWidget *opener);

signals:
    void deleted();

private:
    bool m_busy = false;
};

// The internal note and the way to delete the case.
class NotesTab : public CaseTab {
    Q_OBJECT
public:
    explicit NotesTab(const TabContext &context, QWidget *parent = nullptr);
    // "刪除案件…": the confirmation.
    void confirmDelete();

signals:
    void deleted();

protected:
    void load() override;

private:
    QPlainTextEdit *m_note;
    QPointer<DeleteCaseDialog> m_confirm;
};

} // namespace corvane::ui
