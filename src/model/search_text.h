#pragma once

#include <QString>

namespace corvane {

// The one rule of every search box: a query finds a text when, both folded the same way,
// the text contains the query. Folding takes full-width letters and digits to their plain
// forms (NFKC), ignores case, writes the variant characters common in Taiwanese names and
// addresses one way (臺 as 台, 峯 as 峰, 裏 as 裡, 衞 as 衛, 羣 as 群, 黄 as 黃, 温 as 溫,
// 鄕 as 鄉, 啓 as 啟, 舘 as 館), and drops the separators in runs of digits, so that
// "0912345678", "0912-345-678" and "0912 345 678" are the same phone.

// A text to be searched, folded once when the list is loaded (not on every keystroke).
// Texts joined by a line break never match across it.
QString searchText(const QString &text);

// What was typed into a search box, trimmed and folded; empty when it finds everything.
QString searchQuery(const QString &typed);

// Whether a text made by searchText is found by a query made by searchQuery.
inline bool searchFinds(const QString &text, const QString &query)
{
    return query.isEmpty() || text.contains(query);
}

} // namespace corvane
