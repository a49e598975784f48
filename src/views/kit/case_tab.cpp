/*
 * Gives a case tab its access to the shared draft and reloads the tab whenever that draft is
 * replaced.
 */
#include "views/kit/case_tab.h"

#include "store/case_draft.h"

namespace corvane::ui {

CaseTab::CaseTab(const TabContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
}

const CaseRecord &CaseTab::working() const
{
    return m_context.draft->working();
}

void CaseTab::patch(const std::function<void(CaseRecord &)> &change)
{
    m_context.draft->patch(change);
}

void CaseTab::loadAndFollow()
{
    // The virtual load() needs the subclass's fields, hence no call from this constructor.
    load();
    connect(m_context.draft, &CaseDraft::replaced, this, [this] {
        if (m_context.draft->exists())
            load();
    });
}

} // namespace corvane::ui
