/*
 * Draws the widget and its children into a pixmap, saves that as PNG and returns a message if
 * either step fails.
 */
#include "app/screenshot.h"

#include <QFileInfo>
#include <QPixmap>
#include <QWidget>

namespace corvane {

QString saveScreenshot(QWidget *window, const QString &path)
{
    const QPixmap image = window->grab();
    if (image.isNull())
        return QStringLiteral("無法畫出視窗");
    if (!image.save(path, "PNG"))
        return QStringLiteral("無法寫入截圖檔：%1").arg(QFileInfo(path).absoluteFilePath());
    return {};
}

} // namespace corvane
