#pragma once

#include "views/shell/page.h"

#include <QImage>
#include <QString>
#include <QWidget>

class QStackedLayout;

namespace corvane::ui {

class MainFrame;
class SetupWizard;

enum class ViewKind { Cases, Case, Measure, Schedule, Customers, Orders, Settings, Help };

struct ViewState {
    ViewKind kind = ViewKind::Cases;
    QString caseId; // for ViewKind::Case
    bool operator==(const ViewState &) const = default;
};

// The view the command line asks for: "measure", "customers", … ; "case" opens the first
// sample case; anything else the case list.
ViewState initialView(const QString &view);

struct ShellOptions {
    QString view;
    QString tab;
    QString dialog; // opened once over the first view: new-case, new-customer or customer
    QString caseId; // --case: the case opened first
};

// Decides what fills the window: the loading line, the first-run setup or the main frame.
class AppShell : public QWidget {
    Q_OBJECT
public:
    AppShell(const PageContext &context, const ShellOptions &options, QWidget *parent = nullptr);

    enum class Screen { Loading, Setup, Main };
    Screen screen() const { return m_screen; }
    const ViewState &view() const { return m_view; }
    void setView(const ViewState &view);
    const PageContext &context() const { return m_context; }
    const ShellOptions &options() const { return m_options; }
    MainFrame *mainFrame() const { return m_main; }

signals:
    void screenChanged(Screen screen);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void update();

    PageContext m_context;
    ShellOptions m_options;
    QStackedLayout *m_stack;
    QWidget *m_loading;
    SetupWizard *m_setup = nullptr;
    MainFrame *m_main = nullptr;
    Screen m_screen = Screen::Loading;
    QImage m_background;
    ViewState m_view;
};

} // namespace corvane::ui
