#pragma once

#include "views/kit/page.h"

#include <QStringList>

#include <memory>
#include <vector>

class QComboBox;
class QFrame;
class QLabel;
class QStackedWidget;

namespace corvane {
class CaseDraft;
}

namespace corvane::ui {

class Button;
class ElidedLabel;
class CaseTab;
class DraftNotices;
class EmptyState;
class ScrollRegion;
class ThumbnailCache;

// One case: a header (back, number, customer and title, status, save) above six tabs that
// all edit one working copy, which is stored only when the user saves.
class CaseDetailView : public Page {
    Q_OBJECT
public:
    CaseDetailView(const PageContext &context, const QString &caseId, QWidget *parent = nullptr);
    ~CaseDetailView() override;

    // The header and tabs have their own scrolling region under a fixed header.
    bool wantsOuterScroll() const override { return false; }
    // "--tab=NAME" opens that tab; an unknown name opens 基本資料.
    void start(const PageStart &start) override;
    bool settled() const override;
    bool hasUnsavedChanges() const override;

    // The six tab names, in their order.
    static const QStringList &tabNames();
    const QString &currentTab() const { return m_tab; }
    void showTab(const QString &name);
    CaseDraft *draft() const { return m_draft; }
    // Saves when there are changes (the save button, Ctrl+S); true when something was saved.
    bool save();
    // The back button: asks first when there are unsaved changes.
    void goBack();

private:
    void build();
    void refreshHeader();
    void rebuildTab();
    CaseTab *makeTab(const QString &name);
    QString customerName() const;

    CaseDraft *m_draft;
    QString m_tab;
    QStackedWidget *m_body;
    EmptyState *m_notFound = nullptr;
    QWidget *m_editor = nullptr;
    QLabel *m_number = nullptr;
    ElidedLabel *m_heading = nullptr;
    DraftNotices *m_notices = nullptr;
    QComboBox *m_status = nullptr;
    Button *m_save = nullptr;
    std::vector<Button *> m_tabButtons;
    ScrollRegion *m_content = nullptr;
    QWidget *m_tabWidget = nullptr;
    bool m_saving = false;
    std::unique_ptr<ThumbnailCache> m_thumbnails;
};

} // namespace corvane::ui
