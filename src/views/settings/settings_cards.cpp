// The settings page's cards below the company's: online signing, stage names, updates
// and the import of old records.
#include "views/settings/settings_view.h"

#include "identity.h"
#include "model/legacy.h"
#include "model/signing.h"
#include "model/utf8.h"
#include "model/vocabulary.h"
#include "store/job.h"
#include "views/kit/conflict_panel.h"
#include "views/kit/elements.h"
#include "views/kit/services.h"
#include "views/kit/theme.h"
#include "views/kit/update_banner.h"

#include <QCheckBox>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

// Takes the length from the view, since a string_view need not end in a null character.
QString labelText(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

// Online signing.
void SettingsView::buildSigningCard(QVBoxLayout *layout)
{
    // Builds both states of the card, a button to enable signing and a panel with the address and
    // key. refreshSigning() shows one of them, depending on whether the working settings have a
    // signing record.
    QWidget *c = m_content;
    QVBoxLayout *body = nullptr;
    layout->addWidget(makeSection(QStringLiteral("線上簽署（LINE 連結）"), c, &body));
    auto *signingLine = makeLabel(QStringLiteral("啟用後，報價單可產生簽署連結傳給客戶用手機簽名。報價內容會上傳到簽署服務（連結 14 天有效，"
                                                 "簽署資料保留 90 天後刪除）；未啟用時程式完全不連網。金鑰存在資料夾內，多台電腦共用。"),
                                  "small", c);
    signingLine->setWordWrap(true);
    body->addWidget(signingLine);
    m_signingOff = new Button(QStringLiteral("啟用線上簽署"), ButtonVariant::Primary, c);
    m_signingOff->setObjectName(QStringLiteral("enableSigning"));
    connect(static_cast<Button *>(m_signingOff), &QPushButton::clicked, this, [this] {
        // Enabling makes a new key each time and hands the previous signing record to
        // signingJson() as well. The result goes into the draft through change(), so it waits for
        // the save button like the other fields.
        change([](Settings &s) { s.signing = signingJson({identity::signingServiceUrl, newSigningKey()}, s.signing); });
        // The panel has to be shown before its address field is given the focus; the button that
        // was clicked is hidden by the same call.
        refreshSigning();
        m_signingUrl->setFocus(Qt::OtherFocusReason);
    });
    body->addWidget(m_signingOff, 0, Qt::AlignLeft);
    m_signingOn = new QWidget(c);
    auto *on = new QVBoxLayout(m_signingOn);
    on->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(on, 0.5);
    m_signingUrl = new TextInput(m_signingOn);
    m_signingUrl->setObjectName(QStringLiteral("signingUrl"));
    // textEdited is emitted for typing but not for setText(), so filling the field from the draft
    // does not patch the draft in turn.
    connect(m_signingUrl, &QLineEdit::textEdited, this, [this](const QString &t) {
        change([&](Settings &s) {
            // The record is free-form JSON. Only its serviceUrl is replaced and the other members
            // stay; when there is no record, or it is not an object, the typing changes nothing in
            // the settings.
            if (s.signing && s.signing->is_object())
                (*s.signing)["serviceUrl"] = u8s(t);
        });
    });
    on->addWidget(new LabeledField(QStringLiteral("簽署服務網址"), m_signingUrl, {}, m_signingOn));
    m_signingKey = makeLabel(QString(), "small", m_signingOn);
    m_signingKey->setObjectName(QStringLiteral("signingKey"));
    m_signingKey->setTextInteractionFlags(Qt::TextSelectableByMouse);
    on->addWidget(m_signingKey);
    auto *disable = new Button(QStringLiteral("停用線上簽署"), ButtonVariant::Ghost, m_signingOn);
    disable->setObjectName(QStringLiteral("disableSigning"));
    connect(disable, &QPushButton::clicked, this, [this] {
        // Asked before anything changes; a no leaves the record and the panel as they are.
        if (!services()->askYesNo(this, QStringLiteral("停用後既有的簽署連結仍有效，但程式不會再抓回簽名。確定停用？")))
            return;
        // Drops the whole record, key included, from the draft. Enabling again after this starts
        // from no record and a new key.
        change([](Settings &s) { s.signing.reset(); });
        refreshSigning();
        // The clicked button is now hidden with its panel, so the focus moves to the button that
        // took its place.
        m_signingOff->setFocus(Qt::OtherFocusReason);
    });
    on->addWidget(disable, 0, Qt::AlignLeft);
    body->addWidget(m_signingOn);
}

// Stage names.
void SettingsView::buildStagesCard(QVBoxLayout *layout)
{
    // Adds one row for each case status, with a text field for its name and a box to hide it. Both
    // edit lists in the settings that are keyed by the status key, never by the row.
    QWidget *c = m_content;
    QVBoxLayout *body = nullptr;
    layout->addWidget(makeSection(QStringLiteral("階段名稱"), c, &body));
    auto *stageLine = makeLabel(QStringLiteral("留空用預設名稱；勾「隱藏」的階段不會出現在看板（既有案件不受影響）。"), "small", c);
    stageLine->setWordWrap(true);
    body->addWidget(stageLine);
    auto *stages = new QGridLayout();
    setEmSpacing(stages, 0.75, 0.4);
    stages->setColumnStretch(0, 1);
    int row = 0;
    // load() walks caseStatuses() again and finds the widgets by position, so m_stageLabels and
    // m_stageHidden must get exactly one entry per status, in this order.
    for (const Label &status : caseStatuses()) {
        // The handlers below outlive this loop, so they capture their own copy of the key.
        const std::string key(status.key);
        auto *label = new TextInput(c);
        label->setObjectName(QStringLiteral("stageLabel-") + labelText(status.key));
        // The built-in name shows through as long as the field is empty, which is also how load()
        // shows a status without a label of its own.
        label->setPlaceholderText(labelText(status.text));
        label->setAccessibleName(QStringLiteral("階段名稱 ") + labelText(status.text));
        connect(label, &QLineEdit::textEdited, this, [this, key](const QString &t) {
            change([&](Settings &s) {
                // Emptying the field removes the label, so undoing an edit leaves no trace.
                auto &labels = s.statusLabels;
                // The labels are a list of pairs with at most one entry per key as edited here.
                // From an empty list, typing "A" appends (key, "A"), going on to "AB" rewrites
                // that entry, and clearing the field erases it, which leaves the list empty again.
                const auto it = std::find_if(labels.begin(), labels.end(), [&](const auto &p) { return p.first == key; });
                if (t.isEmpty()) {
                    if (it != labels.end())
                        labels.erase(it);
                } else if (it != labels.end()) {
                    it->second = u8s(t);
                } else {
                    labels.emplace_back(key, u8s(t));
                }
            });
        });
        auto *hidden = new QCheckBox(QStringLiteral("隱藏"), c);
        hidden->setObjectName(QStringLiteral("stageHidden-") + labelText(status.key));
        hidden->setAccessibleName(QStringLiteral("隱藏 ") + labelText(status.text));
        // clicked comes only from the user, whereas toggled would also fire when load() sets the
        // box.
        connect(hidden, &QCheckBox::clicked, this, [this, key](bool checked) {
            change([&](Settings &s) {
                auto &list = s.hiddenStatuses;
                // Every copy of the key is removed first, whichever way the box went. Hiding then
                // adds exactly one, so a key that was listed twice ends up listed once, and
                // showing the stage leaves none.
                list.erase(std::remove(list.begin(), list.end(), key), list.end());
                if (checked)
                    list.push_back(key);
            });
        });
        stages->addWidget(label, row, 0);
        stages->addWidget(hidden, row, 1);
        m_stageLabels << label;
        m_stageHidden << hidden;
        ++row;
    }
    body->addLayout(stages);
}

// The save button of the folder's settings.
void SettingsView::buildSaveRow(QVBoxLayout *layout)
{
    // Both widgets made here are used by refreshSave(), which runs after each edit, so this row
    // has to exist before the first refresh or load.
    QWidget *c = m_content;
    // Another computer saved settings this page has changed too: both values, field by field.
    m_notices = new DraftNotices(QStringLiteral("設定已被其他裝置修改"), "settingsConflicts", c);
    m_notices->follow(m_draft, nullptr); // made after every field above it: already in order
    layout->addWidget(m_notices);
    auto *saveRow = new QHBoxLayout();
    saveRow->addStretch(1);
    m_save = new Button(QStringLiteral("儲存設定"), ButtonVariant::Primary, c);
    m_save->setObjectName(QStringLiteral("saveSettings"));
    // save() itself checks again whether there is anything to store; the button's enabled state is
    // only the visible side of that.
    connect(m_save, &QPushButton::clicked, this, &SettingsView::save);
    saveRow->addWidget(m_save);
    layout->addLayout(saveRow);
}

// Updates.
void SettingsView::buildUpdateCard(QVBoxLayout *layout)
{
    // Sits below the save row because nothing on this card belongs to the draft. The button's text
    // and state are set by setUpdateBusy() from here on.
    QWidget *c = m_content;
    QVBoxLayout *body = nullptr;
    layout->addWidget(makeSection(QStringLiteral("軟體更新"), c, &body));
    auto *updateLine = makeLabel(QStringLiteral("啟動時會自動檢查；也可以手動檢查。更新檔來自 GitHub Releases，並經簽章驗證。"), "small", c);
    updateLine->setWordWrap(true);
    body->addWidget(updateLine);
    m_checkUpdate = new Button(QStringLiteral("檢查更新"), ButtonVariant::Secondary, c);
    m_checkUpdate->setObjectName(QStringLiteral("checkUpdate"));
    connect(m_checkUpdate, &QPushButton::clicked, this, &SettingsView::checkUpdate);
    body->addWidget(m_checkUpdate, 0, Qt::AlignLeft);
}

// The import of old records.
void SettingsView::buildImportCard(QVBoxLayout *layout)
{
    QWidget *c = m_content;
    QVBoxLayout *body = nullptr;
    layout->addWidget(makeSection(QStringLiteral("匯入舊版（網頁版）案件"), c, &body));
    // Puts a numbered badge to the left of the given widget and appends the pair to the card. It
    // captures by reference, so it may only be called while this method runs.
    const auto step = [&](int n, QWidget *content) {
        auto *rowLayout = new QHBoxLayout();
        setEmSpacing(rowLayout, 0.6);
        auto *number = makeLabel(QString::number(n), "stepNumber", c);
        number->setAlignment(Qt::AlignCenter);
        setEmFixedSize(number, 1.6, 1.6);
        rowLayout->addWidget(number, 0, Qt::AlignTop);
        rowLayout->addWidget(content, 1);
        body->addLayout(rowLayout);
    };
    auto *first = makeLabel(QStringLiteral("在舊版網頁按 F12 開「開發者工具」→ Console，貼上下面這行並按 Enter，案件 JSON 會複製到剪貼簿："), "small", c);
    first->setWordWrap(true);
    step(1, first);
    auto *snippet = makeCodeBox(QString::fromUtf8(kLegacyExportSnippet), "legacySnippet", c);
    step(2, snippet);
    auto *third = makeLabel(QStringLiteral("貼到文字編輯器存成 .json，再用下面的按鈕選擇該檔案。照片不會一起搬，之後從案件頁補加。"
                                           "同名同電話會對到既有客戶，已存在的案號會略過。"),
                            "small", c);
    third->setWordWrap(true);
    step(3, third);
    auto *chooseImport = new Button(QStringLiteral("選擇 JSON 檔…"), ButtonVariant::Secondary, c);
    chooseImport->setObjectName(QStringLiteral("chooseImport"));
    connect(chooseImport, &QPushButton::clicked, this, [this] {
        // One import at a time: m_importJob and the progress bar have room for a single job.
        if (importing())
            return;
        if (const auto path = services()->chooseOpenFile(this, QStringLiteral("選擇舊版匯出的 JSON 檔"),
                                                         QStringLiteral("JSON 檔 (*.json)")))
            importFile(*path);
    });
    body->addWidget(chooseImport, 0, Qt::AlignLeft);
    m_importProgress = new QProgressBar(c);
    m_importProgress->setObjectName(QStringLiteral("importProgress"));
    m_importProgress->setAccessibleName(QStringLiteral("匯入進度"));
    // importFile() sets the bar to the job's `done` number unscaled and ignores the second number,
    // so 250 fills a quarter of the bar.
    m_importProgress->setRange(0, 1000);
    m_importProgress->hide();
    body->addWidget(m_importProgress);
    m_skipped = makeLabel(QString(), "hint", c);
    m_skipped->setObjectName(QStringLiteral("importSkipped"));
    m_skipped->setWordWrap(true);
    m_skipped->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Stays hidden until showSkipped() has at least one line to show.
    m_skipped->hide();
    body->addWidget(m_skipped);
}

// Moves the flag, the button's text and its enabled state together, so that they cannot disagree.
// Each path out of checkUpdate() that does not go on to an installation has to call it with false,
// or the button stays disabled.
void SettingsView::setUpdateBusy(bool busy)
{
    m_updateBusy = busy;
    m_checkUpdate->setText(busy ? QStringLiteral("檢查中…") : QStringLiteral("檢查更新"));
    m_checkUpdate->setEnabled(!busy);
}

// Asks for the newest version and goes on in the reply: a failure, no update, or an update that
// cannot be installed here ends with a message, otherwise the user is asked and the installation
// starts.
void SettingsView::checkUpdate()
{
    // The flag also stops calls that do not come from the disabled button.
    if (m_updateBusy)
        return;
    setUpdateBusy(true);
    // The reply may come after the page has been closed. The QPointer is null by then, and the
    // callbacks test it before they touch the page.
    QPointer<SettingsView> self(this);
    AppStore *store = this->store();
    // Shared by the check and the installation. The store is captured apart from the page, so a
    // failed installation is still reported when the page is gone. An empty message gives the
    // plain text, without a colon and nothing after it.
    const auto failed = [self, store](const QString &message) {
        store->notify(message.isEmpty() ? QStringLiteral("檢查更新失敗") : QStringLiteral("檢查更新失敗：%1").arg(message),
                      QStringLiteral("error"));
        if (self)
            self->setUpdateBusy(false);
    };
    checkForUpdate(context(), [self, store, failed](const UpdateCheckReply &reply) {
        if (!self)
            return;
        if (reply.failed)
            return failed(reply.message);
        if (!reply.update) {
            store->notify(QStringLiteral("已是最新版本"));
            self->setUpdateBusy(false);
            return;
        }
        // A copy, since `reply` is only a reference into the caller's data.
        const AvailableUpdate update = *reply.update;
        // notInstallable holds the reason as text for the user; empty means that the update can be
        // installed.
        if (!update.notInstallable.isEmpty()) {
            store->notify(QStringLiteral("有新版本 v%1。%2").arg(update.version, update.notInstallable));
            self->setUpdateBusy(false);
            return;
        }
        // The order matters: unsaved edits are brought up only after the user has said yes to the
        // update. A no to either question frees the button again.
        if (!self->services()->askYesNo(self, QStringLiteral("有新版本 v%1，要現在更新並重新啟動嗎？").arg(update.version))
            || !self->confirmLeave()) {
            self->setUpdateBusy(false);
            return;
        }
        // The button keeps reading 檢查中… until the restart.
        installUpdate(self->context(), update, {}, failed,
                      {[self] { return !self || self->confirmLeave(); },
                       [self] {
                           if (self)
                               self->setUpdateBusy(false);
                       }});
    });
}

// Reads the whole file and hands its bytes to the store, which returns the running job. Nothing of
// the text is checked here. Progress and result come back through the two callbacks, the second of
// which also ends the job's display.
void SettingsView::importFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        store()->notify(QStringLiteral("匯入失敗：無法讀取 %1").arg(path), QStringLiteral("error"));
        return;
    }
    const QByteArray text = file.readAll();
    // Set back before the bar is shown, or it would open with the value of the import before.
    m_importProgress->setValue(0);
    m_importProgress->show();
    m_importJob = store()->importLegacy(
        this, text, [this](int done, int) { m_importProgress->setValue(done); },
        [this](std::optional<LegacyImportSummary> summary) {
            // deleteLater() leaves the deletion to the event loop, so the job is not destroyed
            // while its own callback may still be running.
            if (m_importJob)
                m_importJob->deleteLater();
            m_importJob = nullptr;
            m_importProgress->hide();
            // Replaces the previous result even when there is no summary, so that an old list of
            // skipped cases does not stay on the page next to a newer import.
            m_lastImport = std::move(summary);
            showSkipped();
        });
}

// Lists each skipped case with its reason, one per line: id "A-12" with reason "X" becomes
// "・A-12：X". Without a summary, or with nothing skipped, the label is emptied and hidden.
void SettingsView::showSkipped()
{
    QStringList lines;
    // Both values go into one arg() call, so a "%2" inside an id is left as text and not filled in
    // with the reason.
    if (m_lastImport)
        for (const auto &[id, reason] : m_lastImport->skipped)
            lines << QStringLiteral("・%1：%2").arg(id, reason);
    m_skipped->setText(lines.join(u'\n'));
    setShown(m_skipped, !lines.isEmpty());
}

} // namespace corvane::ui
