/*
 * Shows a job's progress and stays open until the job ends. After follow(), the job's progressed
 * signal drives the bar and its finished signal dismisses the dialog. A close request only asks
 * the job to cancel, so the dialog remains until finished arrives.
 */
#include "views/kit/job_progress_dialog.h"

#include "store/job.h"
#include "views/kit/elements.h"

#include <QMouseEvent>
#include <QProgressBar>
#include <QVBoxLayout>

namespace corvane::ui {

JobProgressDialog::JobProgressDialog(QWidget *opener, const QString &title, const QString &what)
    : ModalDialog(opener, title)
{
    setObjectName(QStringLiteral("jobProgress"));
    auto *text = makeLabel(what, "muted", this);
    text->setWordWrap(true);
    body()->addWidget(text);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("jobProgressBar"));
    m_bar->setAccessibleName(title);
    m_bar->setRange(0, 0); // until the first report
    body()->addWidget(m_bar);
    addCancelButton();
    // The job decides when it stops; the dialog goes when it has.
    setDismissOnRequest(false);
    connect(this, &ModalDialog::closeRequested, this, [this] {
        // Null before follow() or once the job object is deleted; no finished signal would come
        // then, so the dialog dismisses itself.
        if (m_job)
            m_job->cancel();
        else
            dismiss();
    });
}

void JobProgressDialog::mousePressEvent(QMouseEvent *event)
{
    event->accept();
}

void JobProgressDialog::follow(Job *job)
{
    m_job = job;
    if (!job) {
        dismiss();
        return;
    }
    connect(job, &Job::progressed, this, &JobProgressDialog::setProgress);
    connect(job, &Job::finished, this, &ModalDialog::dismiss);
}

void JobProgressDialog::setProgress(int done, int total)
{
    // A total of 0 makes the range 0 to 0, which Qt draws as a busy bar.
    m_bar->setRange(0, total);
    m_bar->setValue(done);
}

} // namespace corvane::ui
