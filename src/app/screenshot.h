#pragma once

#include <QString>

class QWidget;

namespace corvane {

// Renders the window into a PNG. Returns an empty text on success, else why not.
QString saveScreenshot(QWidget *window, const QString &path);

} // namespace corvane
