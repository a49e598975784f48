#pragma once

#include "views/frame/navigation.h"
#include "views/kit/page.h"

#include <QWidget>

#include <map>

class QBoxLayout;
class QLabel;
class QScrollArea;
class QStackedWidget;

namespace corvane::ui {

class Button;
class FinderButton;
struct FinderTarget;
class ElidedLabel;
class Page;

// Navigation column (a row on narrow windows) and the view area.
class MainFrame : public QWidget {
    Q_OBJECT
public:
    // Shows what `navigation` holds, now and whenever it changes.
    MainFrame(const PageContext &context, const ShellOptions &options, Navigation *navigation,
              QWidget *parent = nullptr);

    // The navigation entries as shown, top to bottom.
    QStringList navigationLabels() const;
    // The screen shown may go (asks about its unsaved edits).
    bool mayLeave();
    ~MainFrame() override;
    Page *currentPage() const { return m_currentPage; }
    QWidget *currentView() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void showView(const ViewState &view);
    void rebuildNavigation();
    void setCompact(bool compact);
    void focusSearch();
    void startNew();
    void openFound(const FinderTarget &target);

    PageContext m_context;
    ShellOptions m_options;
    Navigation *m_navigation;
    QBoxLayout *m_layout;
    QWidget *m_nav;
    QWidget *m_brand;
    QLabel *m_logo;
    ElidedLabel *m_company;
    QLabel *m_version;
    QBoxLayout *m_entries;
    QBoxLayout *m_brandLayout;
    QScrollArea *m_navScroll;
    QStackedWidget *m_views;
    std::map<ViewKind, Button *> m_buttons;
    FinderButton *m_finder;
    Page *m_currentPage = nullptr;
    QWidget *m_currentHolder = nullptr;
    bool m_started = false;
    bool m_compact = false;
};

} // namespace corvane::ui
