#pragma once

#include <QStringList>

namespace corvane::ui {

// The typefaces of the printed documents (quotes, order sheets), Latin first so that
// digits come from a Latin face; the Chinese from a face whose glyphs map back to one
// code point each, so that text copied out of the PDF is the text drawn. Registers the
// fonts the program carries the first time it is asked.
const QStringList &documentFamilies();

} // namespace corvane::ui
