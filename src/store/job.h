#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

namespace corvane {

// What long work sees of its job: whether it should stop, and where to report progress.
class JobControl {
public:
    JobControl(std::function<bool()> cancelled, std::function<void(qint64, qint64)> progress)
        : m_cancelled(std::move(cancelled)), m_progress(std::move(progress)) {}
    bool cancelled() const { return m_cancelled(); }
    // `done` of `total` steps (records, bytes…); a total of 0 means unknown.
    void progress(qint64 done, qint64 total) { m_progress(done, total); }

private:
    std::function<bool()> m_cancelled;
    std::function<void(qint64, qint64)> m_progress;
};

// Long work off the window's thread: import, photo decoding, PDF writing, downloads,
// signing requests. Progress and the result arrive on the thread that started the job;
// a job deleted before it ends (with its parent screen, say) drops its result, and a
// cancelled one delivers nothing.
class Job : public QObject {
    Q_OBJECT
public:
    using Failure = std::function<void(std::exception_ptr)>;

    // Runs `work` on the thread pool (`pool`, else the global one); `done` or `failed`
    // is called on this thread.
    template <typename T>
    static Job *start(QObject *parent, std::function<T(JobControl &)> work, std::function<void(T)> done,
                      Failure failed = {}, QThreadPool *pool = nullptr)
    {
        auto *job = new Job(parent);
        auto *watcher = new QFutureWatcher<T>(job);
        job->m_watcher = watcher;
        connect(watcher, &QFutureWatcherBase::progressValueChanged, job, [job, watcher](int value) {
            emit job->progressed(value, watcher->progressMaximum());
        });
        connect(watcher, &QFutureWatcherBase::finished, job, [job, watcher, done, failed] {
            job->m_running = false;
            std::exception_ptr failure;
            try {
                watcher->waitForFinished(); // rethrows what the work threw
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                if (failed)
                    failed(failure);
            } else if (!job->m_cancel->load() && watcher->future().resultCount() > 0 && done) {
                done(watcher->result());
            }
            emit job->finished();
        });
        job->m_running = true;
        watcher->setFuture(QtConcurrent::run(pool ? pool : QThreadPool::globalInstance(),
            [work, cancel = job->m_cancel](QPromise<T> &promise) {
                JobControl control([&promise, cancel] { return cancel->load() || promise.isCanceled(); },
                                   [&promise](qint64 done, qint64 total) {
                                       // Counts beyond an int are reported in thousandths.
                                       if (total > 0) {
                                           promise.setProgressRange(0, 1000);
                                           promise.setProgressValue(static_cast<int>(std::clamp<qint64>(done * 1000 / total, 0, 1000)));
                                       } else {
                                           promise.setProgressRange(0, 0);
                                       }
                                   });
                try {
                    promise.addResult(work(control));
                } catch (...) {
                    promise.setException(std::current_exception());
                }
            }));
        return job;
    }

    // A job that goes away asks its work to stop: nobody is left to take the result.
    ~Job() override { cancel(); }

    bool isRunning() const { return m_running; }
    // Asks the work to stop; it decides when (JobControl::cancelled) and nothing is
    // delivered afterwards.
    void cancel() { m_cancel->store(true); }
    bool cancelRequested() const { return m_cancel->load(); }
    // Blocks until the work has ended and its result was delivered (tests, benchmarks).
    void waitForFinished();

signals:
    // In thousandths of the whole (0 to 1000); total is 0 while the size is unknown.
    void progressed(int done, int total);
    void finished();

private:
    explicit Job(QObject *parent) : QObject(parent) {}
    QFutureWatcherBase *m_watcher = nullptr;
    std::shared_ptr<std::atomic<bool>> m_cancel = std::make_shared<std::atomic<bool>>(false);
    bool m_running = false;
};

// The message of a failure as the user should read it.
QString failureMessage(std::exception_ptr failure, const QString &fallback = QStringLiteral("操作失敗"));

} // namespace corvane
