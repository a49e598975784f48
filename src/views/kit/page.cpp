/*
 * Gives screens their shared behaviour: the question before unsaved edits are dropped, the
 * starting focus, and margins that follow the window's width and the font.
 */
#include "views/kit/page.h"

#include "views/kit/services.h"
#include "views/kit/theme.h"

#include <QEvent>
#include <QLayout>
#include <QLineEdit>

namespace corvane::ui {

Page::Page(const PageContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
}

bool Page::confirmLeave()
{
    // The question is asked only when there are unsaved changes.
    return !hasUnsavedChanges() || services()->askYesNo(window(), QStringLiteral("有尚未儲存的變更，確定要離開？"));
}

bool confirmOverwrite(Services *services, QWidget *asking, size_t conflicts)
{
    return conflicts == 0
           || services->askYesNo(asking, QStringLiteral("有 %1 個欄位另一台電腦也改了，儲存後會以你的值為準。確定要儲存？")
                                                 .arg(conflicts));
}

QWidget *Page::initialFocus() const
{
    return searchField();
}

void Page::usePageMargins(QLayout *layout, double top, double bottom)
{
    // Layouts deleted since the last call are dropped, so the list does not grow with dead
    // entries.
    m_pageLayouts.removeIf([](const Margins &m) { return !m.layout; });
    m_pageLayouts.append({layout, top, bottom});
    applyPageMargins();
}

void Page::applyPageMargins()
{
    // Measured on the window, not the page: at 1100 pixels the sides get em(1.5), at 1099 em(1).
    const double side = window()->width() >= 1100 ? 1.5 : 1.0;
    for (const Margins &m : std::as_const(m_pageLayouts))
        if (m.layout)
            m.layout->setContentsMargins(em(side), em(m.top), em(side), em(m.bottom));
}

void Page::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyPageMargins();
}

void Page::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        applyPageMargins();
}

} // namespace corvane::ui
