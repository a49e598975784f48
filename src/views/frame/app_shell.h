#pragma once

#include "views/frame/navigation.h"
#include "views/shell/page.h"

#include <QImage>
#include <QString>
#include <QTimer>
#include <QWidget>

class QStackedLayout;

namespace corvane::ui {

class MainFrame;
class Navigation;

// Decides what fills the window: the loading line, the first-run setup or the main frame.
class AppShell : public QWidget {
    Q_OBJECT
public:
    AppShell(const PageContext &context, const ShellOptions &options, QWidget *parent = nullptr);

    enum class Screen { Loading, Setup, Main };
    Screen screen() const { return m_screen; }
    const ViewState &view() const;
    void setView(const ViewState &view);
    Navigation *navigation() const { return m_navigation; }
    const PageContext &context() const { return m_context; }
    const ShellOptions &options() const { return m_options; }
    MainFrame *mainFrame() const { return m_main; }
    // The screen shown may go: the window may close, the program restart.
    bool mayLeave();

signals:
    void screenChanged(Screen screen);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void update();
    QImage drawBackground(QSize size) const;

    PageContext m_context;
    ShellOptions m_options;
    Navigation *m_navigation;
    QStackedLayout *m_stack;
    QWidget *m_loading;
    Page *m_setup = nullptr;
    MainFrame *m_main = nullptr;
    Screen m_screen = Screen::Loading;
    QImage m_background;
    QTimer m_backgroundTimer;
};

} // namespace corvane::ui
