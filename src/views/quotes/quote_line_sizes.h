#pragma once

// What the quote editor's two files share of a line's layout: its column widths and the
// limits beyond which a line is said to be far from the usual. For those files only.

namespace corvane::ui::quote_lines {

// Widths of the fixed columns: 單位, 數量, 單價, 小計 and the delete button.
inline constexpr double kUnit = 4;
inline constexpr double kQuantity = 5;
inline constexpr double kPrice = 7;
inline constexpr double kTotal = 7;
inline constexpr double kCompactQuantity = 4.5;
inline constexpr double kCompactPrice = 6;
inline constexpr double kCompactTotal = 6;
inline constexpr double kDelete = 2.5;
// Beyond these a line is far from the usual: said beside it, blocking nothing.
inline constexpr double kUsualQuantityLimit = 1000;
inline constexpr double kUsualLineTotalLimit = 1000000;
inline constexpr double kPanelWidth = 60;
// Below this a line's two rows (the name over "選擇窗材") leave room for too few lines.
inline constexpr double kShortHeight = 36;
inline const char *const kDetailFields[] = {"lineSpec", "chooseMaterial", "sourceNoteToggle"};

} // namespace corvane::ui::quote_lines
