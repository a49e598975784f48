/*
 * Turns the command line's view name into a view, and holds the current view, announcing each
 * accepted move.
 */
#include "views/frame/navigation.h"

#include <utility>

namespace corvane::ui {

ViewState initialView(const QString &view)
{
    static const std::pair<const char *, ViewKind> named[] = {
        {"measure", ViewKind::Measure},   {"customers", ViewKind::Customers},
        {"orders", ViewKind::Orders},     {"settings", ViewKind::Settings},
        {"schedule", ViewKind::Schedule}, {"help", ViewKind::Help},
    };
    for (const auto &[name, kind] : named)
        if (view == QLatin1String(name))
            return {kind, {}};
    if (view == u"case")
        return {ViewKind::Case, QStringLiteral("CVC-20260910-0001")};
    return {};
}

Navigation::Navigation(const ViewState &initial, QObject *parent) : QObject(parent), m_view(initial) {}

bool Navigation::go(const ViewState &view)
{
    if (m_mayLeave && !m_mayLeave())
        return false;
    // Stored before the signal, because the main frame's slot reads view() again while it
    // refreshes the entries. A refused move has returned above with m_view untouched.
    m_view = view;
    emit viewChanged(view);
    return true;
}

} // namespace corvane::ui
