/*
 * Runs small pieces of work through Job::start and checks which thread they run on and what comes
 * back: a result, a failure or nothing. The callbacks write to locals of the test, so each test
 * first waits for the job, or for the whole thread pool, and only then reads them. Three tests
 * wait on the job itself; the last one destroys the owner instead.
 */
#include "model/errors.h"
#include "store/job.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>

using namespace corvane;

TEST(Job, RunsOffThisThreadAndDeliversHere)
{
    QObject owner;
    Qt::HANDLE workThread = nullptr;
    Qt::HANDLE doneThread = nullptr;
    int result = 0;
    std::vector<std::pair<int, int>> progress;
    Job *job = Job::start<int>(
        &owner,
        [&](JobControl &control) {
            workThread = QThread::currentThreadId();
            for (int i = 1; i <= 4; ++i)
                control.progress(i, 4);
            return 42;
        },
        [&](int value) {
            doneThread = QThread::currentThreadId();
            result = value;
        });
    QObject::connect(job, &Job::progressed, [&](int done, int total) { progress.emplace_back(done, total); });
    job->waitForFinished();
    // The result is read straight after the wait with no event processing in between, so
    // waitForFinished must also have run the delivery callback.
    EXPECT_EQ(result, 42);
    EXPECT_NE(workThread, QThread::currentThreadId());
    EXPECT_EQ(doneThread, QThread::currentThreadId());
    EXPECT_FALSE(job->isRunning());
    ASSERT_FALSE(progress.empty());
    // The work reported 4 of 4 and 1000 of 1000 is expected, so progress arrives scaled to
    // thousandths. Only the last report is checked, not how many came.
    EXPECT_EQ(progress.back(), std::make_pair(1000, 1000)); // the end always arrives
}

TEST(Job, AFailureArrivesWithItsMessage)
{
    QObject owner;
    QString message;
    bool done = false;
    Job *job = Job::start<int>(
        &owner, [](JobControl &) -> int { throw AppError(QStringLiteral("檔案過大")); }, [&](int) { done = true; },
        [&](std::exception_ptr failure) { message = failureMessage(failure); });
    job->waitForFinished();
    EXPECT_FALSE(done);
    EXPECT_EQ(message, QStringLiteral("檔案過大"));
    EXPECT_EQ(failureMessage(std::make_exception_ptr(std::runtime_error("x"))), QStringLiteral("操作失敗"));
}

TEST(Job, ACancelledJobStopsAndDeliversNothing)
{
    QObject owner;
    std::atomic<bool> started{false};
    std::atomic<int> rounds{0};
    bool delivered = false;
    Job *job = Job::start<int>(
        &owner,
        [&](JobControl &control) {
            started = true;
            // The limit keeps a missed cancel from hanging the test: a million sleeps of 100
            // microseconds end after 100 seconds or more, and the last expectation then fails.
            while (!control.cancelled() && rounds < 1'000'000) {
                ++rounds;
                QThread::usleep(100);
            }
            return 1;
        },
        [&](int) { delivered = true; });
    // Cancelling before the work has begun would not show that running work stops.
    while (!started)
        QThread::usleep(100);
    job->cancel();
    job->waitForFinished();
    EXPECT_FALSE(delivered);
    EXPECT_LT(rounds.load(), 1'000'000);
}

TEST(Job, AJobDeletedWithItsOwnerDropsTheResult)
{
    bool delivered = false;
    std::atomic<bool> release{false};
    {
        QObject owner;
        Job::start<int>(
            &owner,
            [&](JobControl &) {
                while (!release)
                    QThread::usleep(100);
                return 1;
            },
            [&](int) { delivered = true; });
        release = true;
    } // the owner and its job go before the result is delivered
    // The work has ended and posted its result when the pool is idle.
    QThreadPool::globalInstance()->waitForDone();
    // Runs what was posted to this thread, so a false flag means the result was dropped and not
    // just still queued.
    QCoreApplication::processEvents();
    EXPECT_FALSE(delivered);
}
