#pragma once

#include "views/kit/job_progress_dialog.h"
#include "views/kit/page.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;

namespace corvane::ui {

class Button;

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
