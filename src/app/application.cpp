#include "app/application.h"

#include "app/demo_photos.h"
#include "views/frame/app_shell.h"
#include "views/kit/notice_list.h"
#include "views/kit/services.h"
#include "views/kit/theme.h"
#include "views/kit/window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>

namespace corvane {

Application::Application(const AppOptions &options, QSettings *preferences, ui::Services *services,
                         const Clock *clock)
    : m_options(options), m_store(!options.preview, preferences, clock ? *clock : m_systemClock),
      // What is stored needs no storing again: a start writes nothing to the preferences.
      m_fontScaleApplied((ui::applyFontScale(nullptr, options.fontScale.isEmpty() ? ui::loadFontScale(preferences)
                                                                                  : options.fontScale),
                          true)),
      m_preferences(preferences)
{
    m_store.setFolderChooser([this, services] { return services->chooseDataFolder(&m_window); });
    m_store.setOpensInBackground(true); // the window shows at once, the cases follow
    if (!options.preview) {
        const QString local = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        m_store.journal().setFolder(local + QStringLiteral("/unsaved-edits"));
        m_store.setKeptVersionsFolder(local + QStringLiteral("/kept-versions"));
    }
    m_shell = new ui::AppShell({&m_store, services, preferences},
                               {options.view, options.tab, options.dialog, options.caseId});
    m_window.setContent(m_shell);
    m_window.setCloseGuard([this] { return m_shell->mayLeave(); });
    if (options.windowSize.isValid()) {
        // A size below the minimum stands for a screen that has no room for it.
        m_window.setMinimumSize(m_window.minimumSize().boundedTo(options.windowSize));
        m_window.resize(options.windowSize);
    }
    new ui::NoticeList(&m_store, &m_window);
}

namespace {

const char kGeometryKey[] = "window/geometry";
const char kMaximizedKey[] = "window/maximized";

} // namespace

Application::~Application()
{
    if (!m_remembersPlace || !m_preferences)
        return;
    m_preferences->setValue(QLatin1String(kGeometryKey), m_window.normalGeometry());
    m_preferences->setValue(QLatin1String(kMaximizedKey), m_window.isMaximized());
}

void Application::showWindow()
{
    // A given size or a screenshot is this run's alone; a preview fits the screen but
    // neither uses nor keeps the remembered place.
    if (m_options.windowSize.isValid() || !m_options.screenshotPath.isEmpty()) {
        m_window.show();
        return;
    }
    m_remembersPlace = !m_options.preview;
    std::optional<QRect> remembered;
    if (m_preferences && m_remembersPlace) {
        const QRect stored = m_preferences->value(QLatin1String(kGeometryKey)).toRect();
        if (stored.isValid())
            remembered = stored;
    }
    QList<QRect> available;
    if (const QScreen *primary = QGuiApplication::primaryScreen())
        available.append(primary->availableGeometry());
    for (const QScreen *screen : QGuiApplication::screens()) {
        if (screen != QGuiApplication::primaryScreen())
            available.append(screen->availableGeometry());
    }
    // The frame is not known before the window is shown; a title bar and thin borders.
    const ui::WindowPlacement place =
        ui::placeWindow(remembered, available, m_window.size(), m_window.minimumSize(), QMargins(8, 32, 8, 8));
    m_window.setMinimumSize(place.minimum);
    m_window.setGeometry(place.geometry);
    if (m_preferences && m_remembersPlace && m_preferences->value(QLatin1String(kMaximizedKey)).toBool())
        m_window.showMaximized();
    else
        m_window.show();
}

void Application::start()
{
    StartOptions start{m_options.demo, m_options.industry, {}};
    if (m_options.demo)
        start.drawDemoPictures = [](std::vector<DemoPhoto> &photos, QByteArray &signature) {
            photos = drawDemoPhotos();
            signature = drawDemoSignature();
        };
    m_store.start(start);
    // "--preview --view=setup --tab=N" shows step N over an empty in-memory folder.
    if (m_options.preview && !m_options.demo && m_options.view == u"setup" && m_options.tab.toInt() >= 2)
        m_store.chooseRoot();
}

} // namespace corvane
