/*
 * Runs a spreadsheet export as a job and makes sure its outcome is told once. The work makes the
 * sheets and then writes them, and the success or failure handler reports the result. If neither
 * has answered by the time the job finishes, the finished handler does so, using a flag set by the
 * work.
 */
#include "store/spreadsheet_export.h"

#include "model/errors.h"
#include "store/app_store.h"
#include "store/job.h"
#include "storage/spreadsheet_file.h"

#include <QDir>
#include <QPointer>

#include <atomic>
#include <memory>

namespace corvane {

Job *startSpreadsheetExport(AppStore *store, QObject *owner, SheetMaker make, SpreadsheetTarget target,
                            QString csvSheet, std::function<void(bool)> done)
{
    if (!done)
        done = [](bool) {};
    // Set by the work and read by the finished handler, hence atomic; `answered` is touched by the
    // handlers alone.
    auto written = std::make_shared<std::atomic<bool>>(false);
    auto answered = std::make_shared<bool>(false);
    // The failure handler is built before the job exists, so it gets this holder, which is filled
    // after the start.
    auto self = std::make_shared<QPointer<Job>>();
    const QString shown = QDir::toNativeSeparators(target.path);
    Job *job = Job::start<bool>(
        owner,
        [make = std::move(make), target, csvSheet, written](JobControl &control) {
            const std::vector<Sheet> sheets = make([&control] {
                if (control.cancelled())
                    throw AppError(QStringLiteral("已取消匯出"));
            });
            writeSpreadsheet(sheets, target, csvSheet, [&control] { return control.cancelled(); },
                             [&control](qint64 n, qint64 total) { control.progress(n, total); });
            // Set only after writeSpreadsheet has returned; an exception from it or from the
            // checkpoint skips this line.
            written->store(true);
            return true;
        },
        [store, done, answered, shown](bool) {
            *answered = true;
            store->notify(QStringLiteral("已匯出到 %1").arg(shown));
            done(true);
        },
        [store, done, answered, self](std::exception_ptr failure) {
            *answered = true;
            // The job's cancel request decides the wording, not the type of exception.
            if (*self && (*self)->cancelRequested())
                store->notify(QStringLiteral("已取消匯出，沒有寫入檔案"));
            else
                store->notify(failureMessage(failure, QStringLiteral("匯出失敗")), QStringLiteral("error"));
            done(false);
        });
    *self = job;
    // A cancel that came after the work ended: the job drops its result, but the file
    // may already be in place, and the user is told which.
    QObject::connect(job, &Job::finished, job, [store, done, answered, written, shown] {
        if (*answered)
            return;
        if (written->load()) {
            store->notify(QStringLiteral("取消前已匯出完成：%1").arg(shown));
            done(true);
        } else {
            store->notify(QStringLiteral("已取消匯出，沒有寫入檔案"));
            done(false);
        }
    });
    return job;
}

} // namespace corvane
