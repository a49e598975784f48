#pragma once

#include "views/shell/page.h"

namespace corvane::ui {

// A screen that is still to be built: its name and a line that says so.
class PlaceholderPage : public Page {
    Q_OBJECT
public:
    PlaceholderPage(const PageContext &context, const QString &name, QWidget *parent = nullptr);
};

} // namespace corvane::ui
