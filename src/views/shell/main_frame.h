#pragma once

#include "views/shell/app_shell.h"

#include <QWidget>

#include <map>

class QBoxLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace corvane::ui {

class Button;

// Navigation column (a row on narrow windows) and the view area.
class MainFrame : public QWidget {
    Q_OBJECT
public:
    MainFrame(AppStore *store, AppShell *shell, QWidget *parent = nullptr);

    void showView(const ViewState &view);
    // The navigation entries as shown, top to bottom.
    QStringList navigationLabels() const;
    QWidget *currentView() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildNavigation();
    QWidget *viewFor(const ViewState &view);
    void setCompact(bool compact);

    AppStore *m_store;
    AppShell *m_shell;
    QBoxLayout *m_layout;
    QWidget *m_nav;
    QWidget *m_brand;
    QLabel *m_logo;
    QLabel *m_company;
    QLabel *m_version;
    QBoxLayout *m_entries;
    QScrollArea *m_navScroll;
    QScrollArea *m_viewScroll;
    QStackedWidget *m_views;
    std::map<ViewKind, Button *> m_buttons;
    QWidget *m_currentView = nullptr;
    QString m_pendingDialog;
    bool m_closedShownOnce = false;
    bool m_compact = false;
};

} // namespace corvane::ui
