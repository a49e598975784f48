#pragma once

#include "app/application.h"
#include "storage/data_folder_repository.h"
#include "storage/host_folder_storage.h"
#include "storage/memory_folder_storage.h"
#include "support/failing_storage.h"
#include "support/prepared_services.h"
#include "support/temp_folder.h"
#include "views/case/case_detail_view.h"
#include "views/frame/app_shell.h"
#include "views/frame/main_frame.h"
#include "views/kit/page.h"

#include <QElapsedTimer>
#include <QApplication>
#include <QSettings>

#include <memory>

namespace corvane::test {

// The program as main() builds it, through the composition root, over a temporary
// data folder, its own preferences and prepared platform services. The open folder's
// storage can be told to fail (`storage`), and `repo` arranges files directly.
struct AppFixture {
    TempFolder data;
    TempFolder prefsDir;
    QSettings prefs{prefsDir.file(QStringLiteral("prefs.ini")), QSettings::IniFormat};
    PreparedServices services;
    std::shared_ptr<FailingStorage> storage;
    DataFolderRepository repo{std::make_shared<HostFolderStorage>(data.path())};
    std::unique_ptr<Application> app;

    // With a clock, the program runs on it (tests that move the time); else on the system's.
    explicit AppFixture(AppOptions options = {}, const Clock *clock = nullptr)
    {
        app = std::make_unique<Application>(options, &prefs, &services, clock);
        const bool preview = options.preview;
        app->store().setStorageFactory([this, preview](const QString &path) -> std::shared_ptr<FolderStorage> {
            std::shared_ptr<FolderStorage> inner;
            if (preview)
                inner = std::make_shared<MemoryFolderStorage>();
            else
                inner = std::make_shared<HostFolderStorage>(path);
            storage = std::make_shared<FailingStorage>(inner);
            return storage;
        });
        // Screens are tested over a folder read at once; the reading beside the window has
        // tests of its own (waitForOpening serves those that turn it back on).
        app->store().setOpensInBackground(false);
        app->window().show();
        // Focus and window-wide keys need the active window.
        app->window().activateWindow();
        QApplication::setActiveWindow(&app->window());
    }
    ~AppFixture() { app.reset(); } // the program goes before the services it uses

    // A folder initialised with these settings, not yet opened.
    Settings initialize(const std::string &industry = "curtain", std::vector<std::string> assignees = {},
                        std::vector<std::string> hidden = {})
    {
        Settings s = repo.initialize("青禾");
        s.industry = industry;
        s.assignees = std::move(assignees);
        s.hiddenStatuses = std::move(hidden);
        return repo.saveSettings(s);
    }
    Customer addCustomer(const char *name, const char *phone = "", const char *line = "")
    {
        Customer c = makeCustomer(name, "2026-09-01T00:00:00.000Z");
        c.phone = phone;
        c.lineName = line;
        return repo.upsertCustomer(c);
    }
    void addCase(const char *id, const std::string &customerId, const char *title, const char *status = "new",
                 const char *address = "", const char *stamp = "2026-09-10T00:00:00.000Z")
    {
        CaseRecord r = makeCaseRecord({.id = id, .customerId = customerId, .title = title, .address = address},
                                      "2026-09-01T00:00:00.000Z");
        r = changeStatus(r, status, "2026-09-01T00:00:00.000Z");
        repo.saveCase(r, "", std::nullopt, stamp);
    }
    // The program reads a folder off the window's thread: this waits until it is shown.
    void open()
    {
        store().openRoot(data.path());
        waitForOpening();
    }
    void start()
    {
        app->start();
        waitForOpening();
    }
    void waitForOpening()
    {
        QElapsedTimer waited;
        waited.start();
        bool waitedAtAll = false;
        while (store().opening() && waited.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            waitedAtAll = true;
        }
        if (waitedAtAll) {
            // Events handled meanwhile may have moved the activation: focus needs it back.
            app->window().activateWindow();
            QApplication::setActiveWindow(&app->window());
        }
    }
    // Opens the folder and the case on `tab` (its label), as the user gets there.
    ui::CaseDetailView *openCase(const char *id = "CVC-1", const QString &tab = {})
    {
        open();
        app->shell()->setView({ui::ViewKind::Case, QString::fromUtf8(id)});
        auto *view = qobject_cast<ui::CaseDetailView *>(app->shell()->mainFrame()->currentPage());
        if (view && !tab.isEmpty())
            view->showTab(tab);
        return view;
    }

    AppStore &store() { return app->store(); }
    MainWindow &window() { return app->window(); }
    ui::PageContext context() { return {&app->store(), &services, &prefs}; }

    template <typename T = QWidget> T *find(const char *name)
    {
        return app->window().findChild<T *>(QString::fromLatin1(name));
    }
};

} // namespace corvane::test
