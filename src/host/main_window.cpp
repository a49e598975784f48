/*
 * Top-level window that shows one content widget at a time, beginning with a loading line.
 * setContent() swaps in the next one and disposes of the previous one.
 */
#include "host/main_window.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QStackedLayout>

namespace corvane {

MainWindow::MainWindow(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("案務簿"));
    QIcon icon;
    for (int size : {32, 128, 256})
        icon.addFile(QStringLiteral(":/icons/app-%1.png").arg(size));
    setWindowIcon(icon);
    resize(1280, 820);
    setMinimumSize(960, 640);
    // main() keeps the window on the stack, so closing it must not delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    // Must follow the creation of m_stack, which setContent() adds to.
    setContent(makeLoadingLine());
}

void MainWindow::setContent(QWidget *content)
{
    if (m_content == content)
        return;
    QWidget *old = m_content;
    m_content = content;
    m_stack->addWidget(content);
    m_stack->setCurrentWidget(content);
    // The new page is already current, so no gap shows. deleteLater() waits for the event loop, in
    // case the old page's own code led to this call.
    if (old) {
        m_stack->removeWidget(old);
        old->deleteLater();
    }
}

QWidget *makeLoadingLine(QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("loading"));
    auto *layout = new QHBoxLayout(page);
    auto *label = new QLabel(QStringLiteral("載入中…"), page);
    label->setObjectName(QStringLiteral("loadingLine"));
    label->setStyleSheet(QStringLiteral("color: #64748b; font-size: 14px;"));
    layout->addWidget(label, 0, Qt::AlignCenter);
    page->setStyleSheet(QStringLiteral("background: #f8fafc;"));
    return page;
}

} // namespace corvane
