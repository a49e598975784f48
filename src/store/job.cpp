/*
 * Waits in a nested event loop, so other events of this thread are still handled meanwhile, and
 * turns a failure into text, using the fallback for anything but an AppError with a message.
 */
#include "store/job.h"

#include "model/errors.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace corvane {

void Job::waitForFinished()
{
    if (!m_running)
        return;
    QEventLoop loop;
    connect(this, &Job::finished, &loop, &QEventLoop::quit);
    if (m_running)
        loop.exec();
}

QString failureMessage(std::exception_ptr failure, const QString &fallback)
{
    if (!failure)
        return fallback;
    try {
        std::rethrow_exception(failure);
    } catch (const AppError &e) {
        return e.message().isEmpty() ? fallback : e.message();
    } catch (...) {
        return fallback;
    }
}

} // namespace corvane
