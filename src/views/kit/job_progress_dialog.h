#pragma once

#include "views/kit/modal_dialog.h"

#include <QPointer>

class QProgressBar;

namespace corvane {
class Job;
}

namespace corvane::ui {

// A long job's progress with a cancel button. 取消 or the cross asks the job to stop (a
// press beside the dialog does not: a long backup is not thrown away by a stray click);
// it goes away by itself when the job has ended.
class JobProgressDialog : public ModalDialog {
    Q_OBJECT
public:
    JobProgressDialog(QWidget *opener, const QString &title, const QString &what);
    // The job to follow; called once it has started.
    void follow(Job *job);
    void setProgress(int done, int total);

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QProgressBar *m_bar;
    QPointer<Job> m_job;
};

} // namespace corvane::ui
