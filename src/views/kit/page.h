#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLineEdit;
class QSettings;

namespace corvane {
class AppStore;
}

namespace corvane::ui {

class Services;

// Before saving over `conflicts` fields another computer changed too: asks whether the
// user's values are to win. True when there are none.
bool confirmOverwrite(Services *services, QWidget *asking, size_t conflicts);

// What every screen is given: the store, the platform services and this computer's
// preferences (the text size).
struct PageContext {
    AppStore *store = nullptr;
    Services *services = nullptr;
    QSettings *preferences = nullptr;
};

// Options from the command line for the first screen shown.
struct PageStart {
    QString tab;    // --tab
    QString dialog; // --dialog
};

// One screen of the view area. The shell builds it from its table of screens, puts it
// into its scroll area unless the screen scrolls by itself, and forwards its requests.
class Page : public QWidget {
    Q_OBJECT
public:
    explicit Page(const PageContext &context, QWidget *parent = nullptr);

    // False for a screen with its own scrolling region under a fixed header.
    virtual bool wantsOuterScroll() const { return true; }
    // Called once, after the first screen of a run is shown, with the command line's
    // options (a tab to open, a dialog for a screenshot); also when the navigation's
    // search box leads to the screen (a tab, "customer:ID", "item:ID", "quote:ID").
    virtual void start(const PageStart &start) { Q_UNUSED(start); }
    // The field Ctrl+F puts the cursor in, if the screen has one.
    virtual QLineEdit *searchField() const { return nullptr; }
    // Where the keyboard starts when the screen is shown: its search field, if any.
    virtual QWidget *initialFocus() const;
    // Ctrl+N: true when the screen started something new.
    virtual bool startNew() { return false; }
    // False while the screen still fills in parts made off the window's thread (pictures);
    // a screenshot waits for it.
    virtual bool settled() const { return true; }
    // Edits that leaving the screen would drop.
    virtual bool hasUnsavedChanges() const { return false; }
    // Whether the screen may go now: without unsaved edits at once, else as the user
    // answers "有尚未儲存的變更，確定要離開？". Every way out asks it.
    bool confirmLeave();
    bool confirmOverwrite(size_t conflicts) { return ui::confirmOverwrite(services(), window(), conflicts); }

    const PageContext &context() const { return m_context; }
    AppStore *store() const { return m_context.store; }
    Services *services() const { return m_context.services; }

signals:
    void openCase(const QString &caseId);
    void back();

protected:
    // These layouts get the view area's margins: wider on wide windows.
    void usePageMargins(QLayout *layout, double top = 1.25, double bottom = 1.25);
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyPageMargins();

    PageContext m_context;
    struct Margins {
        QPointer<QLayout> layout;
        double top;
        double bottom;
    };
    QList<Margins> m_pageLayouts;
};

} // namespace corvane::ui
