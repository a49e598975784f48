#include "app/application.h"

#include "app/demo_photos.h"
#include "views/frame/app_shell.h"
#include "views/shell/notice_list.h"
#include "views/shell/services.h"
#include "views/shell/theme.h"

#include <QSettings>

namespace corvane {

Application::Application(const AppOptions &options, QSettings *preferences, ui::Services *services,
                         const Clock *clock)
    : m_options(options), m_store(!options.preview, preferences, clock ? *clock : m_systemClock)
{
    // The text size comes first, so the loading line already has it.
    if (options.fontScale.isEmpty())
        ui::applyFontScale(preferences, ui::loadFontScale(preferences));
    else
        ui::applyFontScale(nullptr, options.fontScale); // this run only

    m_store.setFolderChooser([this, services] { return services->chooseDataFolder(&m_window); });
    m_shell = new ui::AppShell({&m_store, services, preferences},
                               {options.view, options.tab, options.dialog, options.caseId});
    m_window.setContent(m_shell);
    m_window.setCloseGuard([this] { return m_shell->mayLeave(); });
    if (options.windowSize.isValid())
        m_window.resize(options.windowSize);
    new ui::NoticeList(&m_store, &m_window);
}

Application::~Application() = default;

void Application::start()
{
    StartOptions start{m_options.demo, m_options.industry, {}};
    if (m_options.demo) {
        start.demoPhotos = drawDemoPhotos();
        start.demoSignature = drawDemoSignature();
    }
    m_store.start(start);
    // "--preview --view=setup --tab=N" shows step N over an empty in-memory folder.
    if (m_options.preview && !m_options.demo && m_options.view == u"setup" && m_options.tab.toInt() >= 2)
        m_store.chooseRoot();
}

} // namespace corvane
