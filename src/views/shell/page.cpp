/*
 * Keeps the outer margins of a page in step with the font size and the window's width: the layout
 * is registered once, and every resize or font change then sets its margins again.
 */
#include "views/shell/page.h"

#include "views/shell/theme.h"

#include <QEvent>
#include <QLayout>

namespace corvane::ui {

Page::Page(const PageContext &context, QWidget *parent) : QWidget(parent), m_context(context)
{
}

void Page::usePageMargins(QLayout *layout)
{
    m_pageLayout = layout;
    applyPageMargins();
}

void Page::applyPageMargins()
{
    // Both events can arrive before usePageMargins has run.
    if (!m_pageLayout)
        return;
    const double side = window()->width() >= 1100 ? 1.5 : 1.0;
    m_pageLayout->setContentsMargins(em(side), em(1.25), em(side), em(1.25));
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
