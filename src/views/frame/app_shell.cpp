#include "views/frame/app_shell.h"

#include "store/app_store.h"
#include "views/setup/setup_wizard.h"
#include "views/frame/main_frame.h"
#include "views/kit/main_window.h"
#include "views/kit/theme.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace corvane::ui {

namespace {

// "--case" opens that case, or with "--view=measure" chooses it for measuring.
ViewState firstView(const ShellOptions &options)
{
    ViewState view = initialView(options.view);
    if (!options.caseId.isEmpty())
        view = {view.kind == ViewKind::Measure ? ViewKind::Measure : ViewKind::Case, options.caseId};
    return view;
}

// A light page with two faint blue glows at the top corners, dithered: an 8-bit gradient
// this faint shows bands otherwise. Gives up (a null image) once `stop` is set.
QImage drawBackground(QSize size, QColor page, QColor accent, const std::atomic_bool &stop)
{
    QImage image(size, QImage::Format_RGB32);
    const float radius = std::max(size.width(), size.height()) * 0.55f;
    static const float bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    const float base[3] = {float(page.red()), float(page.green()), float(page.blue())};
    const float step[3] = {float(accent.red() - page.red()) * 0.12f, float(accent.green() - page.green()) * 0.12f,
                           float(accent.blue() - page.blue()) * 0.12f};
    // Outside both glows a pixel is the page itself (the dither never reaches a whole
    // step there): only the parts within a glow's reach are computed.
    image.fill(page);
    const int width = size.width();
    const float radius2 = radius * radius;
    for (int y = 0; y < image.height() && y < radius; ++y) {
        if (stop)
            return {};
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        const float y2 = float(y) * y;
        const int reach = static_cast<int>(std::ceil(std::sqrt(std::max(0.0f, radius2 - y2))));
        const auto draw = [&](int x) {
            const float left = std::sqrt(float(x) * x + y2) / radius;
            const float right = std::sqrt(float(width - x) * (width - x) + y2) / radius;
            const float glow = std::max(0.0f, 1 - left) + std::max(0.0f, 1 - right);
            const float noise = (bayer[y & 3][x & 3] + 0.5f) / 16.0f;
            int rgb[3];
            for (int c = 0; c < 3; ++c)
                rgb[c] = std::clamp(static_cast<int>(base[c] + step[c] * glow + noise), 0, 255);
            line[x] = qRgb(rgb[0], rgb[1], rgb[2]);
        };
        const int leftEnd = std::min(width, reach + 1);
        const int rightStart = std::max(leftEnd, width - reach - 1);
        for (int x = 0; x < leftEnd; ++x)
            draw(x);
        for (int x = rightStart; x < width; ++x)
            draw(x);
    }
    return image;
}

} // namespace

AppShell::AppShell(const PageContext &context, const ShellOptions &options, QWidget *parent)
    : QWidget(parent), m_context(context), m_options(options), m_navigation(new Navigation(firstView(options), this))
{
    setObjectName(QStringLiteral("appShell"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_loading = makeLoadingLine(this);
    m_loading->setAttribute(Qt::WA_TranslucentBackground);
    m_stack->addWidget(m_loading);
    connect(context.store, &AppStore::changed, this, &AppShell::update);
    m_backgroundTimer.setSingleShot(true);
    m_backgroundTimer.setInterval(150);
    connect(&m_backgroundTimer, &QTimer::timeout, this, &AppShell::drawBackgroundBeside);
    connect(&m_backgroundDrawing, &QFutureWatcher<QImage>::finished, this, [this] {
        QImage drawn = m_backgroundDrawing.result();
        if (!drawn.isNull())
            m_background = std::move(drawn);
        if (m_background.size() != size())
            drawBackgroundBeside(); // resized meanwhile
        QWidget::update();
    });
    update();
}

AppShell::~AppShell()
{
    *m_stopDrawing = true;
    m_backgroundDrawing.waitForFinished();
}

void AppShell::drawBackgroundBeside()
{
    if (m_backgroundDrawing.isRunning() || size().isEmpty())
        return; // its end looks at the size again; an empty shell has nothing to draw
    m_backgroundDrawing.setFuture(QtConcurrent::run(
        [size = size(), page = color(Color::Page), accent = color(Color::Blue), stop = m_stopDrawing] {
            return drawBackground(size, page, accent, *stop);
        }));
}

const ViewState &AppShell::view() const
{
    return m_navigation->view();
}

void AppShell::setView(const ViewState &view)
{
    m_navigation->go(view);
}

bool AppShell::mayLeave()
{
    return !m_main || m_main->mayLeave();
}

void AppShell::update()
{
    Screen wanted = Screen::Loading;
    const AppStore *store = m_context.store;
    if (store->ready())
        wanted = (!store->root() || !store->initialized()) ? Screen::Setup : Screen::Main;

    if (wanted == Screen::Setup && !m_setup) {
        m_setup = new SetupWizard(m_context, m_options.view == u"setup" ? m_options.tab.toInt() : 0, this);
        m_stack->addWidget(m_setup);
    }
    if (wanted == Screen::Main && !m_main) {
        m_main = new MainFrame(m_context, m_options, m_navigation, this);
        m_stack->addWidget(m_main);
    }
    QWidget *shown = wanted == Screen::Loading ? m_loading
                     : wanted == Screen::Setup ? static_cast<QWidget *>(m_setup)
                                               : static_cast<QWidget *>(m_main);
    m_stack->setCurrentWidget(shown);

    // Leaving a screen ends it: a new visit starts afresh (the view choice is the shell's).
    if (wanted != Screen::Setup && m_setup) {
        m_stack->removeWidget(m_setup);
        m_setup->deleteLater();
        m_setup = nullptr;
    }
    if (wanted != Screen::Main && m_main) {
        m_stack->removeWidget(m_main);
        m_main->deleteLater();
        m_main = nullptr;
    }
    if (wanted != m_screen) {
        m_screen = wanted;
        emit screenChanged(wanted);
    }
}

void AppShell::paintEvent(QPaintEvent *event)
{
    // Drawn once per size, beside the window; meanwhile the first frame has the plain page
    // and a resize stretches the last one until the size has held still for a moment.
    QPainter painter(this);
    if (m_background.isNull()) {
        painter.fillRect(event->rect(), color(Color::Page));
        drawBackgroundBeside();
        return;
    }
    if (m_background.size() != size())
        m_backgroundTimer.start();
    painter.drawImage(rect(), m_background);
}

} // namespace corvane::ui
