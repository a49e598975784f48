#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace corvane::ui {

enum class ViewKind { Cases, Case, Measure, Schedule, Customers, Orders, Settings, Help };

struct ViewState {
    ViewKind kind = ViewKind::Cases;
    QString caseId; // for ViewKind::Case, and the case chosen on ViewKind::Measure
    bool operator==(const ViewState &) const = default;
};

// The view the command line asks for: "measure", "customers", … ; "case" opens the first
// sample case; anything else the case list.
ViewState initialView(const QString &view);

// What the command line asks of the first screens of a run.
struct ShellOptions {
    QString view;
    QString tab;
    QString dialog; // opened once over the first view: new-case, new-customer or customer
    QString caseId; // --case: the case opened first
};

// Which screen the main frame shows, and which case: the one place that holds it. The
// navigation entries, a page that opens a case or goes back, and the tests all ask
// go(); the main frame follows viewChanged. It outlives a main frame that the first-run
// setup replaces for a while.
class Navigation : public QObject {
    Q_OBJECT
public:
    explicit Navigation(const ViewState &initial, QObject *parent = nullptr);

    const ViewState &view() const { return m_view; }
    // Every visit starts afresh, also a second one of the same screen. False when the
    // screen shown may not be left (the user kept its unsaved edits).
    bool go(const ViewState &view);
    // Asked before the screen shown is left; the main frame sets it while it lives.
    void setLeaveGuard(std::function<bool()> mayLeave) { m_mayLeave = std::move(mayLeave); }

signals:
    void viewChanged(const ViewState &view);

private:
    ViewState m_view;
    std::function<bool()> m_mayLeave;
};

} // namespace corvane::ui
