#pragma once

#include "views/kit/page.h"

#include <QWidget>

#include <functional>

namespace corvane {
class CaseDraft;
struct CaseRecord;
struct IndustryTemplate;
} // namespace corvane

namespace corvane::ui {

class ThumbnailCache;

// What every tab of the case editor is given.
struct TabContext {
    PageContext page;
    CaseDraft *draft = nullptr;
    const IndustryTemplate *industry = nullptr;
    QWidget *opener = nullptr; // the screen dialogs of the tab belong to
    ThumbnailCache *thumbnails = nullptr; // pictures decoded while the case is open
};

// One tab of the case editor. It shows the working copy and changes the case only
// through it; when the working copy is replaced by the stored version (after a save, or
// another computer's version) it shows it anew.
class CaseTab : public QWidget {
    Q_OBJECT
public:
    CaseTab(const TabContext &context, QWidget *parent = nullptr);
    // As Page::settled.
    virtual bool settled() const { return true; }

protected:
    // Puts the working copy into the tab's fields; called once built and after a replace.
    virtual void load() = 0;
    const TabContext &tab() const { return m_context; }
    CaseDraft *draft() const { return m_context.draft; }
    const CaseRecord &working() const;
    const IndustryTemplate &industry() const { return *m_context.industry; }
    AppStore *store() const { return m_context.page.store; }
    void patch(const std::function<void(CaseRecord &)> &change);
    // Connects load() to replacements of the working copy; call at the end of building.
    void loadAndFollow();

private:
    TabContext m_context;
};

} // namespace corvane::ui
