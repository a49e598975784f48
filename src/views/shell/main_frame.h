#pragma once

#include "views/shell/app_shell.h"

#include <QWidget>

#include <map>

class QBoxLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;

namespace corvane::ui {

class Button;
class ElidedLabel;
class Page;

// One screen the view area can show; the navigation and the view area are built from
// the table of these.
struct PageKind {
    ViewKind kind;
    const char *navLabel; // nullptr: reached only from other screens
    bool curtainOnly;
    Page *(*make)(const PageContext &context, const ViewState &view, const ShellOptions &options);
};
const std::vector<PageKind> &pageKinds();

// Navigation column (a row on narrow windows) and the view area.
class MainFrame : public QWidget {
    Q_OBJECT
public:
    MainFrame(AppShell *shell, QWidget *parent = nullptr);

    void showView(const ViewState &view);
    // The navigation entries as shown, top to bottom.
    QStringList navigationLabels() const;
    Page *currentPage() const { return m_currentPage; }
    QWidget *currentView() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuildNavigation();
    void setCompact(bool compact);
    void focusSearch();
    void startNew();

    AppShell *m_shell;
    QBoxLayout *m_layout;
    QWidget *m_nav;
    QWidget *m_brand;
    QLabel *m_logo;
    ElidedLabel *m_company;
    QLabel *m_version;
    QBoxLayout *m_entries;
    QScrollArea *m_navScroll;
    QStackedWidget *m_views;
    std::map<ViewKind, Button *> m_buttons;
    Page *m_currentPage = nullptr;
    QWidget *m_currentHolder = nullptr;
    bool m_started = false;
    bool m_compact = false;
};

} // namespace corvane::ui
