/*
 * Shows the last backup and starts three things: a backup to a chosen file, a restore into another
 * folder, and the switch for automatic backups. The texts and the switch come from the store's
 * backup state, which refresh() reads again after each store change. Both jobs first collect what
 * they need through system dialogs, where a cancelled choice ends the action, and then report to
 * one progress dialog. That dialog is held in m_progress, which also keeps a second job from
 * starting while the first one's dialog exists.
 */
#include "views/settings/backup_section.h"

#include "model/errors.h"
#include "store/app_store.h"
#include "store/backups.h"
#include "store/job.h"
#include "views/kit/elements.h"
#include "views/kit/services.h"
#include "views/kit/theme.h"

#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace corvane::ui {

// `mayLeave` may be an empty function; restore() then goes ahead without asking.
BackupSection::BackupSection(const PageContext &context, std::function<bool()> mayLeave, QWidget *parent)
    : QWidget(parent), m_context(context), m_mayLeave(std::move(mayLeave))
{
    setObjectName(QStringLiteral("backupSection"));
    auto *body = new QVBoxLayout(this);
    body->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(body, 0.75);
    auto *lead = makeLabel(QStringLiteral("備份會把整個資料夾（設定、客戶、下單資料庫、每個案件與照片）存成一個 zip 檔，"
                                          "寫完後逐一檢查。請存到資料夾以外的地方，例如隨身碟或另一顆硬碟。"
                                          "還原時會請你選一個新的空資料夾，不會覆蓋目前的資料夾。"),
                           "small", this);
    lead->setWordWrap(true);
    body->addWidget(lead);
    m_last = makeCodeBox(QString(), "lastBackup", this, QStringLiteral("上次備份"));
    body->addWidget(m_last);

    auto *buttons = new QHBoxLayout();
    setEmSpacing(buttons, 0.5);
    m_backUp = new Button(QStringLiteral("立即備份…"), ButtonVariant::Primary, this);
    m_backUp->setObjectName(QStringLiteral("backUpNow"));
    connect(m_backUp, &QPushButton::clicked, this, &BackupSection::backUpNow);
    buttons->addWidget(m_backUp);
    m_restore = new Button(QStringLiteral("從備份還原…"), ButtonVariant::Secondary, this);
    m_restore->setObjectName(QStringLiteral("restoreBackup"));
    connect(m_restore, &QPushButton::clicked, this, &BackupSection::restore);
    buttons->addWidget(m_restore);
    buttons->addStretch(1);
    body->addLayout(buttons);

    m_automatic = new QCheckBox(QStringLiteral("每天自動備份到這台電腦"), this);
    m_automatic->setObjectName(QStringLiteral("automaticBackup"));
    connect(m_automatic, &QCheckBox::toggled, this, [this](bool on) { m_context.store->setAutomaticBackup(on); });
    body->addWidget(m_automatic);
    m_automaticFolder = makeLabel(QString(), "small", this);
    m_automaticFolder->setObjectName(QStringLiteral("automaticBackupFolder"));
    m_automaticFolder->setWordWrap(true);
    m_automaticFolder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->addWidget(m_automaticFolder);

    // The first refresh() fills the labels, which were made empty above; later ones follow the
    // store.
    connect(m_context.store, &AppStore::changed, this, &BackupSection::refresh);
    refresh();
}

void BackupSection::refresh()
{
    const AppStore::BackupState state = m_context.store->backupState();
    m_last->setText(state.lastAt ? QStringLiteral("上次備份：%1\n%2")
                                       .arg(state.lastAt->toLocalTime().toString(QStringLiteral("yyyy/MM/dd HH:mm")),
                                            QDir::toNativeSeparators(state.lastFile))
                                 : QStringLiteral("這台電腦還沒有備份過。"));
    // setChecked() emits toggled when the value differs, and the handler of toggled writes to the
    // store. Without the blocker, showing the stored state would store it again from inside a
    // refresh.
    const QSignalBlocker quiet(m_automatic);
    m_automatic->setChecked(state.automatic);
    m_automaticFolder->setText(QStringLiteral("程式啟動時，距上次自動備份超過一天就在背景備份一次，保留最近 7 天和 4 週的備份。位置：%1")
                                   .arg(QDir::toNativeSeparators(state.automaticFolder)));
    // The restore button is left out on purpose of this list: it stays enabled even when the open
    // data cannot be backed up.
    for (QWidget *w : {static_cast<QWidget *>(m_backUp), static_cast<QWidget *>(m_automatic)})
        w->setEnabled(state.possible);
    // Comes after the text set above, because it replaces it.
    if (!state.possible)
        m_last->setText(QStringLiteral("示範資料只在記憶體裡，無法備份。"));
}

void BackupSection::backUpNow()
{
    // The QPointer turns null by itself once the dialog is destroyed, so nothing here has to reset
    // it.
    if (m_progress)
        return;
    const std::optional<QString> target = m_context.services->chooseSaveFile(
        this, QStringLiteral("備份存到"), m_context.store->suggestedBackupName(), QStringLiteral("zip 備份檔 (*.zip)"));
    // The system's file dialog took the focus; it comes back here, and after the job.
    m_backUp->setFocus();
    if (!target)
        return;
    m_progress = new JobProgressDialog(this, QStringLiteral("備份中"),
                                       QStringLiteral("正在備份並逐一檢查每個檔案。按「取消」會停下，不留下任何檔案。"));
    m_progress->open();
    m_progress->follow(m_context.store->backUp(m_progress, *target, {}, [](bool) {}));
}

void BackupSection::restore()
{
    if (m_progress)
        return;
    const std::optional<QString> backup = m_context.services->chooseOpenFile(
        this, QStringLiteral("選擇要還原的備份檔"), QStringLiteral("zip 備份檔 (*.zip)"));
    m_restore->setFocus();
    if (!backup)
        return;
    // No backup, or an unsafe one, is told before a folder is asked for.
    try {
        // Signals a bad file by throwing AppError, whose message is shown as it is.
        inspectBackupFile(*backup);
    } catch (const AppError &e) {
        m_context.store->notify(e.message(), QStringLiteral("error"));
        return;
    }
    const std::optional<QString> folder = m_context.services->chooseDataFolder(this);
    m_restore->setFocus();
    if (!folder)
        return;
    // Compared as directories, not as text, so that "/data/shop" and "/data/shop/" count as the
    // same folder.
    if (m_context.store->root() && QDir(*folder) == QDir(*m_context.store->root())) {
        m_context.store->notify(QStringLiteral("不能還原到目前開啟的資料夾，請選擇一個空的資料夾"), QStringLiteral("error"));
        return;
    }
    // Asked last, so that nobody is made to decide about unsaved edits for a restore that a
    // cancelled dialog or a wrong folder would have ended anyway.
    if (m_mayLeave && !m_mayLeave())
        return;
    m_progress = new JobProgressDialog(this, QStringLiteral("從備份還原"),
                                       QStringLiteral("正在解開並檢查每個檔案；全部正確才會開啟還原的資料夾。"));
    m_progress->open();
    // The store owns the job: opening the restored folder replaces this page.
    m_progress->follow(m_context.store->restoreBackup(m_context.store, *backup, *folder, {}, [](bool) {}));
}

} // namespace corvane::ui
