#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace corvane::test {

// Types any text, Chinese included, as key presses carrying the characters (QTest's
// own helpers take only Latin-1 keys).
inline void typeText(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        const int key = c == u'\n' ? Qt::Key_Return : Qt::Key_unknown;
        const QString chars = c == u'\n' ? QStringLiteral("\r") : QString(c);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, chars);
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, chars);
        QApplication::sendEvent(widget, &release);
    }
}

} // namespace corvane::test
