/*
 * Carries out the changes to a folder's settings, customers and order library, imports old records
 * and makes calendar files. The short changes run as steps through StoreChanges, which reloads
 * afterwards and passes failures on, so a success notice placed after a run is reached only when
 * both step and reload succeeded. The import instead runs as a Job on its own hold of the
 * repository and refreshes through FolderWatch when it ends.
 */
#include "store/record_operations.h"

#include "identity.h"
#include "model/signing.h"
#include "model/utf8.h"
#include "storage/calendar_export.h"
#include "storage/data_folder_repository.h"
#include "storage/legacy_import.h"
#include "store/folder_watch.h"
#include "store/job.h"
#include "store/notices.h"
#include "store/store_change.h"

namespace corvane {

void RecordOperations::initialize(const InitializeRequest &request)
{
    const Clock &clock = m_state.clock();
    // Creating the folder's settings and filling them in are one step, so a single reload follows
    // and the half-filled settings between the two writes are not loaded by it.
    m_changes.run([&](DataFolderRepository &repo) {
        Settings settings = repo.initialize(request.companyName, clock.timestamp());
        // An empty string counts as not given and falls back to the same default the request
        // struct starts with.
        settings.industry = request.industry.empty() ? "curtain" : request.industry;
        settings.caseNumberPrefix = request.caseNumberPrefix.empty() ? "CVC" : request.caseNumberPrefix;
        settings.statusLabels = request.statusLabels;
        settings.hiddenStatuses = request.hiddenStatuses;
        settings.assignees = request.assignees;
        settings.factories = request.factories;
        if (request.logo)
            repo.saveSettingsWithLogo(settings, request.logo, clock.timestamp());
        else
            repo.saveSettings(settings, clock.timestamp());
    });
    m_notices.notify(QStringLiteral("資料夾已初始化"));
}

void RecordOperations::setLogo(const std::optional<QByteArray> &png)
{
    m_changes.run([&](DataFolderRepository &repo) {
        // The settings are read from the repository here, not taken from the loaded state, so
        // writing the logo does not put back an older copy held in memory. Without settings
        // nothing is written, though the reload still runs.
        const std::optional<Settings> settings = repo.loadSettings();
        if (!settings)
            return;
        repo.saveSettingsWithLogo(*settings, png, m_state.clock().timestamp());
    });
}

void RecordOperations::saveSettings(const Settings &settings)
{
    m_changes.run([&](DataFolderRepository &repo) { repo.saveSettings(settings, m_state.clock().timestamp()); });
    m_notices.notify(QStringLiteral("設定已儲存"));
}

void RecordOperations::enableSigning()
{
    if (!m_state.settings())
        return;
    // The edit is made on a copy, since the state hands out a const reference and its contents are
    // replaced by the reload that the save triggers.
    Settings s = *m_state.settings();
    // Each call takes a new key, also when signing is already on; the present signing value goes
    // along as the second argument.
    s.signing = signingJson({identity::signingServiceUrl, newSigningKey()}, s.signing);
    saveSettings(s);
}

void RecordOperations::disableSigning()
{
    if (!m_state.settings())
        return;
    Settings s = *m_state.settings();
    s.signing.reset();
    saveSettings(s);
}

Customer RecordOperations::upsertCustomer(const Customer &customer, const std::optional<std::string> &startedFrom)
{
    // The stored record is kept by run() until the reload is over and then returned. A conflict
    // still reaches the caller as an exception, after the notice and the reload, so there is no
    // result to use in that case.
    return m_changes.run([&](DataFolderRepository &repo) {
        return repo.upsertCustomer(customer, m_state.clock().timestamp(), startedFrom);
    });
}

OrderLibraryItem RecordOperations::upsertOrderLibraryItem(const OrderLibraryItem &item,
                                                          const std::optional<std::string> &startedFrom)
{
    return m_changes.run([&](DataFolderRepository &repo) {
        return repo.upsertOrderLibraryItem(item, m_state.clock().timestamp(), startedFrom);
    });
}

void RecordOperations::deleteOrderLibraryItem(const std::string &id)
{
    m_changes.run([&](DataFolderRepository &repo) { repo.deleteOrderLibraryItem(id, m_state.clock().timestamp()); });
    m_notices.notify(QStringLiteral("下單品項已刪除"));
}

Job *RecordOperations::importLegacy(QObject *owner, const QByteArray &text, std::function<void(int, int)> progress,
                                    std::function<void(std::optional<LegacyImportSummary>)> done)
{
    // This shared pointer is captured by the job, so the repository outlives the import even if
    // another folder is opened meanwhile.
    const std::shared_ptr<DataFolderRepository> repo = m_state.repo();
    if (!repo) {
        m_notices.notify(QStringLiteral("匯入失敗"), QStringLiteral("error"));
        // Here `done` is called before the function returns, so a caller must be ready for its
        // answer before it has the null job pointer.
        done(std::nullopt);
        return nullptr;
    }
    // The timestamp is taken once, while the job is being set up, so everything the import writes
    // gets the same `now`.
    Job *job = Job::start<LegacyImportSummary>(
        owner,
        [repo, text, now = m_state.clock().timestamp()](JobControl &control) {
            const LegacyImportResult result =
                importLegacyRecords(*repo, std::string_view(text.constData(), static_cast<size_t>(text.size())),
                                    [&control](int n, int total) {
                                        control.progress(n, total);
                                        // The return value tells the importer whether to go on; it
                                        // turns false once the job is cancelled.
                                        return !control.cancelled();
                                    },
                                    now);
            LegacyImportSummary summary{result.customersCreated, result.casesCreated, {}};
            for (const LegacySkip &skip : result.casesSkipped)
                summary.skipped.emplace_back(qs(skip.id), qs(skip.reason));
            return summary;
        },
        [this, repo, done](LegacyImportSummary summary) {
            // If another folder was opened during the import, the list on screen is not the one
            // that changed, and no refresh is asked for.
            if (repo == m_state.repo())
                m_watch.refresh();
            m_notices.notify(QStringLiteral("匯入完成：新增客戶 %1、新增案件 %2、略過 %3")
                                 .arg(summary.customersCreated)
                                 .arg(summary.casesCreated)
                                 .arg(summary.skipped.size()));
            done(std::move(summary));
        },
        [this, done](std::exception_ptr failure) {
            // The general text stays unless the rethrown exception is an AppError with a message
            // of its own.
            QString message = QStringLiteral("匯入失敗");
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception &e) {
                message = messageOr(e, message);
            }
            m_notices.notify(message, QStringLiteral("error"));
            done(std::nullopt);
        });
    // An empty std::function throws when called, so the signal is connected only when a callback
    // was given. With `owner` as context, the connection ends when the owner is destroyed.
    if (progress)
        QObject::connect(job, &Job::progressed, owner, [progress](int value, int maximum) { progress(value, maximum); });
    return job;
}

CalendarFile RecordOperations::makeCalendarFile(const std::vector<CalendarEvent> &events, const QString &fileName,
                                                const std::optional<QString> &caseFolder)
{
    // The two callbacks fill this local by reference, one with the path of a stored file, the
    // other with bytes to offer. A null repository is passed when this is not the desktop.
    CalendarFile file;
    file.fileName = fileName;
    // Only the desktop stores the file; a preview offers it.
    exportCalendarEvents(m_state.desktop() ? m_state.repo().get() : nullptr, m_state.root(), caseFolder, events,
                         fileName,
                         {[&](const QString &path) { file.storedPath = path; },
                          [&](const QByteArray &bytes, const QString &, const QString &) { file.bytes = bytes; }},
                         m_state.clock().now());
    return file;
}

} // namespace corvane
