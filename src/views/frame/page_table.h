#pragma once

#include "views/frame/navigation.h"
#include "views/kit/page.h"

#include <vector>

namespace corvane::ui {

// One screen the view area can show; the navigation and the view area are built from
// the table of these. This table is the one place that knows every screen.
struct PageKind {
    ViewKind kind;
    const char *navLabel; // nullptr: reached only from other screens
    bool curtainOnly;
    Page *(*make)(const PageContext &context, const ViewState &view, const ShellOptions &options);
};
const std::vector<PageKind> &pageKinds();

} // namespace corvane::ui
