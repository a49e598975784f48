#pragma once

#include "model/finder_index.h"
#include "views/kit/elements.h"
#include "views/kit/modal_dialog.h"
#include "views/kit/page.h"

#include <QPointer>

#include <functional>

class QListView;
class QStackedWidget;

namespace corvane {
class AppStore;
}

namespace corvane::ui {

class FinderModel;

// Where a find leads: a screen, its case, and what the screen opens there.
struct FinderTarget {
    enum class Screen { Case, Customers, Library };
    Screen screen = Screen::Case;
    QString caseId;
    PageStart start; // the case's tab, or the customer or item to open ("customer:ID")
};
FinderTarget targetOf(const Found &found);

// The box itself: a search field over the results, grouped by kind under a heading with
// the count. Up and Down move through the results, Enter or a click opens one, Esc
// closes.
class FinderDialog : public ModalDialog {
    Q_OBJECT
public:
    static constexpr size_t kShownPerGroup = 5;
    FinderDialog(QWidget *opener, const FinderIndex *index, bool withLibrary);

    TextInput *searchField() const { return m_search; }
    QListView *results() const { return m_list; }
    // Shows the results again, for the index brought up to date.
    void refilter();

signals:
    void chosen(const FinderTarget &target);

protected:
    QWidget *initialFocus() const override { return m_search; }
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void move(int step);
    void choose(int row);
    void fitResults();

    const FinderIndex *m_index;
    bool m_withLibrary;
    TextInput *m_search;
    QLabel *m_summary;
    QStackedWidget *m_results;
    EmptyState *m_empty;
    QListView *m_list;
    FinderModel *m_model;
};

// The navigation's entry that opens the box (Ctrl+K as well). It keeps the index from one
// opening to the next and brings it up to date after the store's changes: at the next
// opening, or at once while the box is open.
class FinderButton : public Button {
    Q_OBJECT
public:
    FinderButton(AppStore *store, QWidget *parent = nullptr);
    // A framed button beside the company's name, or an entry of the compact row.
    void setCompact(bool compact);
    // Whether the order library's items are found (its screen is in the navigation).
    void setLibraryShown(std::function<bool()> shown) { m_libraryShown = std::move(shown); }
    // Opens the box, or puts the cursor back into the one open; nothing while another
    // dialog is open. `typed` fills its search.
    FinderDialog *openBox(const QString &typed = {});
    FinderDialog *box() const { return m_box; }
    const FinderIndex &index() const { return m_index; }

signals:
    void chosen(const FinderTarget &target);

private:
    void bringUpToDate();

    AppStore *m_store;
    FinderIndex m_index;
    bool m_stale = true;
    std::function<bool()> m_libraryShown;
    QPointer<FinderDialog> m_box;
};

} // namespace corvane::ui
