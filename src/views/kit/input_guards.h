#pragma once

class QCompleter;
class QWidget;

namespace corvane::ui {

// Rules that keep what the user typed or chose from changing behind their back.

// A choice (or number, or date) field takes the mouse wheel only while it has the
// keyboard focus; otherwise the wheel passes on and scrolls the page under the pointer,
// and the wheel never gives the field the focus either.
void takeWheelOnlyWithFocus(QWidget *field);

// Enables or disables a control that started some work. Qt hands the focus of a control
// being disabled to the next one in the Tab order, which may be a 刪除 and would then
// delete at the next Space; instead the focus waits on the window and comes back to the
// control when it is enabled again (unless the user has put it elsewhere meanwhile).
void setEnabledKeepingFocus(QWidget *control, bool enabled);

// A click outside a suggestion list closes the list and still reaches what was clicked
// (a popup swallows it otherwise, and the next typing lands in the field before).
void passOnClicksThatCloseSuggestions(QCompleter *completer);

} // namespace corvane::ui
