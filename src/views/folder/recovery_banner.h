#pragma once

#include "views/kit/page.h"

#include <QWidget>

#include <functional>

namespace corvane::ui {

class FittedScrollRegion;

// Unsaved edits of the last run, found when the folder was opened, above every screen
// until the user restores or discards each: 還原 opens its case (or the settings page)
// with the edits laid over it, 捨棄 asks and forgets them.
class RecoveryBanner : public QWidget {
    Q_OBJECT
public:
    explicit RecoveryBanner(const PageContext &context, QWidget *parent = nullptr);
    // Where the keyboard goes when the last row is gone (the screen shown).
    void setFocusAfter(std::function<void()> focus) { m_focusAfter = std::move(focus); }

signals:
    // The store has been asked to restore the edits in the editor opened next.
    void openCase(const QString &caseId);
    void openSettings();

private:
    void rebuild();
    void discard(const std::string &record, const QString &what);

    PageContext m_context;
    FittedScrollRegion *m_scroll; // a few rows high at most: the screen below stays usable
    std::function<void()> m_focusAfter;
};

} // namespace corvane::ui
