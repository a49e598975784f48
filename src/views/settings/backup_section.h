#pragma once

#include "views/shell/modal_dialog.h"
#include "views/shell/page.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QProgressBar;

namespace corvane {
class Job;
}

namespace corvane::ui {

class Button;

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

// The settings page's "備份" section: a backup now, a restore into a new folder, the
// automatic backup of this computer and where the last backup went.
class BackupSection : public QWidget {
    Q_OBJECT
public:
    // `mayLeave` asks before a restore opens another folder over unsaved edits.
    BackupSection(const PageContext &context, std::function<bool()> mayLeave, QWidget *parent);
    void refresh();
    void backUpNow();
    void restore();

private:
    PageContext m_context;
    std::function<bool()> m_mayLeave;
    QLabel *m_last;
    QCheckBox *m_automatic;
    QLabel *m_automaticFolder;
    Button *m_backUp;
    Button *m_restore;
    QPointer<JobProgressDialog> m_progress;
};

} // namespace corvane::ui
