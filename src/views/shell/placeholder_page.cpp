/*
 * Stacks a title and an empty-state box that both carry the name handed in; the constructor builds
 * it all.
 */
#include "views/shell/placeholder_page.h"

#include "views/shell/elements.h"
#include "views/shell/theme.h"

#include <QVBoxLayout>

namespace corvane::ui {

PlaceholderPage::PlaceholderPage(const PageContext &context, const QString &name, QWidget *parent)
    : Page(context, parent)
{
    setObjectName(QStringLiteral("placeholderPage"));
    auto *layout = new QVBoxLayout(this);
    usePageMargins(layout);
    layout->addWidget(makeLabel(name, "title", this));
    auto *empty = new EmptyState(QStringLiteral("「%1」畫面尚在建置中。").arg(name), this);
    empty->setObjectName(QStringLiteral("placeholder"));
    layout->addWidget(empty);
    // The stretch takes the height left over, so both stay at the top.
    layout->addStretch(1);
}

} // namespace corvane::ui
