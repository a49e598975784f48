#include "views/kit/main_window.h"

#include "views/kit/elements.h"
#include "views/kit/theme.h"

#include <QCloseEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QStackedLayout>
#include <QTimer>

namespace corvane {

MainWindow::MainWindow(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("案務簿"));
    resize(1280, 820);
    setMinimumSize(960, 640);
    setAttribute(Qt::WA_DeleteOnClose, false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ui::color(ui::Color::Page));
    setPalette(palette);
    setAutoFillBackground(true);
    // On a screen with no room for the minimum, the content scrolls rather than being cut.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new ui::ScrollRegion(this);
    m_scroll->setObjectName(QStringLiteral("windowScroll"));
    auto *holder = new QWidget(m_scroll);
    m_stack = new QStackedLayout(holder);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_scroll->setWidget(holder);
    holder->installEventFilter(this);
    outer->addWidget(m_scroll);
}

void MainWindow::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    setIconOnce();
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The scrolling content covers the window: its first frame is the window's.
    if (event->type() == QEvent::Paint && watched == m_scroll->widget())
        setIconOnce();
    return QWidget::eventFilter(watched, event);
}

void MainWindow::setIconOnce()
{
    if (m_iconSet)
        return;
    m_iconSet = true;
    // The icon follows the first frame: the first picture Qt reads makes it look through
    // its image plugins. Read as PNG outright, since guessing the format would load every
    // plugin and its libraries.
    QTimer::singleShot(0, this, [this] {
        QIcon icon;
        for (int size : {32, 128, 256}) {
            QImageReader reader(QStringLiteral(":/icons/app-%1.png").arg(size), "png");
            reader.setAutoDetectImageFormat(false);
            icon.addPixmap(QPixmap::fromImage(reader.read()));
        }
        setWindowIcon(icon);
    });
}

void MainWindow::setContent(QWidget *content)
{
    if (m_content == content)
        return;
    QWidget *old = m_content;
    m_content = content;
    m_stack->addWidget(content);
    m_stack->setCurrentWidget(content);
    if (old) {
        m_stack->removeWidget(old);
        old->deleteLater();
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    if (m_mayClose && !m_mayClose()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

QWidget *makeLoadingLine(QWidget *parent)
{
    auto *page = new QWidget(parent);
    page->setObjectName(QStringLiteral("loading"));
    auto *layout = new QHBoxLayout(page);
    // Small and grey in the chosen text size: the sheet's "loading" role.
    QLabel *label = ui::makeLabel(QStringLiteral("載入中…"), "loading", page);
    label->setObjectName(QStringLiteral("loadingLine"));
    layout->addWidget(label, 0, Qt::AlignCenter);
    return page;
}

} // namespace corvane
