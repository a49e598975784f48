// Backups of the open folder: made, checked and restored off the window's thread.
#include "store/backup_jobs.h"

#include "store/folder_opening.h"
#include "store/notices.h"

#include "store/backups.h"
#include "store/job.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTimer>

namespace corvane {

namespace {

// Runs backups and restores as jobs and keeps the automatic backup's settings in the preferences.
// backUp() and restore() share startReported(), which turns success, failure or cancellation into
// a notice and a done(bool) call, while startAutomatic() starts a job of its own that speaks up
// only on failure. The work functions capture copies of paths and times, so opening another folder
// meanwhile doesn't redirect a running job. A finished backup is remembered in the preferences
// before changed() is emitted, so that state() already reports it.
const QString kAutomatic = QStringLiteral("backup/automatic");
const QString kFolder = QStringLiteral("backup/folder");

} // namespace

// Without preferences only `possible` is filled in, and the other fields keep their defaults.
// Settings never stored read as automatic off and the default folder.
BackupState BackupJobs::state() const
{
    BackupState state;
    state.possible = m_state.desktop() && m_state.root().has_value();
    if (!m_state.preferences())
        return state;
    if (const auto last = lastBackup(*m_state.preferences())) {
        state.lastAt = last->first;
        state.lastFile = last->second;
    }
    state.automatic = m_state.preferences()->value(kAutomatic, false).toBool();
    state.automaticFolder = m_state.preferences()->value(kFolder, defaultAutomaticBackupFolder()).toString();
    return state;
}

void BackupJobs::setAutomatic(bool on)
{
    if (!m_state.preferences())
        return;
    m_state.preferences()->setValue(kAutomatic, on);
    emit m_state.changed();
}

// Uses the local date, so 5 March 2025 gives 案務簿備份-20250305.zip, and a second backup that day is
// offered the same name.
QString BackupJobs::suggestedName() const
{
    return QStringLiteral("案務簿備份-%1.zip").arg(m_state.clock().now().toLocalTime().toString(QStringLiteral("yyyyMMdd")));
}

namespace {

// A backup or restore job: the caller's `succeeded` on success, else a notice; a cancel
// arrives as the failure it causes and is told as a cancel.
Job *startReported(Notices *store, QObject *owner, std::function<BackupReport(JobControl &)> work,
                   std::function<void(const BackupReport &)> succeeded, const QString &cancelledText,
                   const QString &failedText, const std::function<void(int, int)> &progress,
                   std::function<void(bool)> done, std::function<void()> undo = {})
{
    // The failure callback is built before Job::start() returns the job, so it reaches the job
    // through this shared slot, filled in afterwards. The QPointer turns null if the job is
    // deleted.
    auto self = std::make_shared<QPointer<Job>>();
    auto answered = std::make_shared<bool>(false);
    Job *job = Job::start<BackupReport>(
        owner, std::move(work),
        [succeeded, done, answered](BackupReport report) {
            *answered = true;
            succeeded(report);
            done(true);
        },
        [store, done, self, answered, cancelledText, failedText](std::exception_ptr failure) {
            *answered = true;
            // Goes by the request, not the exception: any failure after a cancel was asked for is
            // told as a cancel.
            if (*self && (*self)->cancelRequested())
                store->notify(cancelledText);
            else
                store->notify(failureMessage(failure, failedText), QStringLiteral("error"));
            done(false);
        });
    *self = job;
    // Cancelled after the work had ended: the job drops its result, and what it made goes too.
    QObject::connect(job, &Job::finished, job, [store, done, answered, cancelledText, undo] {
        // Set by either callback above; still false here means neither ran, so the caller hasn't
        // had its answer yet.
        if (*answered)
            return;
        // Runs only for a dropped result, not after a failure. backUp() passes the removal of the
        // target file; restore() passes nothing.
        if (undo)
            undo();
        store->notify(cancelledText);
        done(false);
    });
    // An empty `progress` must not be connected, as calling an empty std::function throws. With
    // `owner` as context the connection ends when the owner is destroyed.
    if (progress)
        QObject::connect(job, &Job::progressed, owner, [progress](int value, int maximum) { progress(value, maximum); });
    return job;
}

} // namespace

// When no backup is possible, done(false) is called before this returns null, so a caller's `done`
// can't count on having the job pointer.
Job *BackupJobs::backUp(QObject *owner, const QString &target, std::function<void(int, int)> progress,
                      std::function<void(bool)> done)
{
    if (!state().possible) {
        m_notices.notify(QStringLiteral("示範資料只在記憶體裡，無法備份"), QStringLiteral("error"));
        done(false);
        return nullptr;
    }
    const QString root = *m_state.root();
    // Taken once, so the time stamped into the backup and the one remembered as the last backup
    // are the same.
    const QDateTime now = m_state.clock().now();
    return startReported(
        &m_notices, owner,
        [root, target, now](JobControl &control) {
            return backUpFolder(root, target, now.toUTC().toString(Qt::ISODateWithMs),
                                [&control] { return control.cancelled(); },
                                [&control](qint64 n, qint64 total) { control.progress(n, total); });
        },
        [this, now](const BackupReport &report) {
            if (m_state.preferences())
                rememberLastBackup(*m_state.preferences(), now, report.file);
            m_notices.notify(backupDoneText(report));
            emit m_state.changed();
        },
        QStringLiteral("已取消備份，沒有留下檔案"), QStringLiteral("備份失敗"), progress, std::move(done),
        [target] { QFile::remove(target); });
}

// Doesn't ask state().possible, so it can start with no folder open.
Job *BackupJobs::restore(QObject *owner, const QString &backup, const QString &emptyFolder,
                             std::function<void(int, int)> progress, std::function<void(bool)> done)
{
    return startReported(
        &m_notices, owner,
        [backup, emptyFolder](JobControl &control) {
            return restoreBackupFile(backup, emptyFolder, [&control] { return control.cancelled(); },
                                     [&control](qint64 n, qint64 total) { control.progress(n, total); });
        },
        [this, emptyFolder](const BackupReport &report) {
            // createdAt is parsed as ISO with milliseconds and shown in local time: at UTC+8,
            // 2025-03-05T18:30:00.000Z reads 2025/03/06 02:30.
            m_notices.notify(QStringLiteral("已從備份還原 %1 個檔案（%2 建立），已開啟還原的資料夾")
                       .arg(report.files)
                       .arg(QDateTime::fromString(report.createdAt, Qt::ISODateWithMs)
                                .toLocalTime()
                                .toString(QStringLiteral("yyyy/MM/dd HH:mm"))));
            // After the job has ended: the new folder replaces the screens that follow it.
            QTimer::singleShot(0, &m_state, [this, emptyFolder] { m_opening.openRoot(QDir(emptyFolder).absolutePath()); });
        },
        QStringLiteral("已取消還原，沒有開啟任何資料夾"), QStringLiteral("還原失敗"), progress, std::move(done));
}

void BackupJobs::startAutomatic()
{
    // Once a run, at the first folder opened, and never for the demonstration.
    if (m_automaticLooked || !m_state.desktop() || !m_state.root() || !m_state.initialized())
        return;
    // Set only once a folder is ready, so earlier calls don't use up the run's one look. It is set
    // before the setting is read, so switching automatic backups on later takes effect at the next
    // run.
    m_automaticLooked = true;
    const BackupState state = this->state();
    if (!state.automatic)
        return;
    const QString root = *m_state.root();
    const QString folder = state.automaticFolder;
    const QDateTime now = m_state.clock().now().toLocalTime();
    Job::start<std::optional<BackupReport>>(
        &m_state, [root, folder, now](JobControl &control) {
            return runAutomaticBackup(root, folder, now, [&control] { return control.cancelled(); });
        },
        [this](std::optional<BackupReport> report) {
            // An empty result means no backup was made: nothing is told and the remembered last
            // backup stays.
            if (!report)
                return;
            // The clock is read again here, so the time remembered is when the backup ended,
            // whereas backUp() remembers when it started.
            if (m_state.preferences())
                rememberLastBackup(*m_state.preferences(), m_state.clock().now(), report->file);
            emit m_state.changed();
        },
        [this](std::exception_ptr failure) {
            m_notices.notify(QStringLiteral("自動備份失敗：%1").arg(failureMessage(failure, QStringLiteral("無法寫入備份"))),
                   QStringLiteral("error"));
        });
}

} // namespace corvane
