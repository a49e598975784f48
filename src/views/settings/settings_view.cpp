#include "views/settings/settings_view.h"

#include "views/shell/update_banner.h"

#include "identity.h"
#include "model/industry.h"
#include "model/json.h"
#include "model/legacy.h"
#include "model/quotes.h"
#include "model/record_codec.h"
#include "model/signing.h"
#include "model/utf8.h"
#include "model/vocabulary.h"
#include "store/job.h"
#include "views/shell/elements.h"
#include "views/shell/services.h"
#include "views/shell/theme.h"

#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPixmap>
#include <QProgressBar>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cmath>

namespace corvane::ui {

namespace {

QString lines(const std::vector<std::string> &list)
{
    QStringList out;
    for (const std::string &s : list)
        out << qs(s);
    return out.join(u'\n');
}

std::vector<std::string> trimmedLines(const QString &text)
{
    std::vector<std::string> out;
    for (const QString &line : text.split(u'\n')) {
        const QString t = line.trimmed();
        if (!t.isEmpty())
            out.push_back(u8s(t));
    }
    return out;
}

QString labelText(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

SettingsView::SettingsView(const PageContext &context, QWidget *parent) : Page(context, parent)
{
    setObjectName(QStringLiteral("settingsView"));
    setFocusPolicy(Qt::ClickFocus);
    m_draft = new SettingsDraft(store(), this);
    build();
    connect(store(), &AppStore::changed, this, &SettingsView::refreshFolder);
    connect(m_draft, &WorkingCopySignals::replaced, this, &SettingsView::load);
    refreshFolder();
    load();
}

void SettingsView::build()
{
    auto *outer = new QHBoxLayout(this);
    usePageMargins(outer);
    m_content = addCentredColumn(outer, this, 48);
    auto *layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(layout, 1);
    QWidget *c = m_content;
    QVBoxLayout *body = nullptr;

    // 1. where the data lives
    layout->addWidget(makeSection(QStringLiteral("資料位置"), c, &body));
    m_folder = makeLabel(QString(), "codeBox", c);
    m_folder->setObjectName(QStringLiteral("settingsFolder"));
    m_folder->setWordWrap(true);
    m_folder->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_folder->setFocusPolicy(Qt::TabFocus);
    m_folder->setAccessibleName(QStringLiteral("資料夾位置"));
    body->addWidget(m_folder);
    body->addWidget(makeLabel(QStringLiteral("所有資料都在這個資料夾裡，備份或搬到 NAS 只要複製整個資料夾。"), "small", c));
    auto *changeFolder = new Button(QStringLiteral("更換資料夾…"), ButtonVariant::Secondary, c);
    changeFolder->setObjectName(QStringLiteral("changeFolder"));
    connect(changeFolder, &QPushButton::clicked, this, [this] { store()->closeRoot(); });
    body->addWidget(changeFolder, 0, Qt::AlignLeft);

    // 2. this computer's text size
    layout->addWidget(makeSection(QStringLiteral("顯示"), c, &body));
    body->addWidget(makeLabel(QStringLiteral("字體大小只影響這台電腦，不會寫進資料夾。"), "small", c));
    auto *sizes = new QHBoxLayout();
    setEmSpacing(sizes, 0.5);
    for (const FontScale &scale : fontScales()) {
        auto *button = new Button(QString::fromUtf8(scale.label), ButtonVariant::Secondary, c);
        button->setObjectName(QStringLiteral("fontScale-") + QLatin1String(scale.id));
        const QString id = QLatin1String(scale.id);
        connect(button, &QPushButton::clicked, this, [this, id] {
            applyFontScale(context().preferences, id);
            for (Button *b : m_fontButtons)
                setStyleProperty(b, "variant", b->objectName() == QStringLiteral("fontScale-") + id ? "primary" : "secondary");
        });
        sizes->addWidget(button);
        m_fontButtons << button;
    }
    sizes->addStretch(1);
    body->addLayout(sizes);
    const QString chosen = currentFontScale();
    for (Button *b : m_fontButtons)
        setStyleProperty(b, "variant", b->objectName() == QStringLiteral("fontScale-") + chosen ? "primary" : "secondary");

    // 3. the company
    layout->addWidget(makeSection(QStringLiteral("公司"), c, &body));
    FieldGrid company;
    m_company = new TextInput(c);
    m_company->setObjectName(QStringLiteral("companyName"));
    connect(m_company, &QLineEdit::textEdited, this,
            [this](const QString &t) { change([&](Settings &s) { s.companyName = u8s(t); }); });
    company.add(new LabeledField(QStringLiteral("公司名稱"), m_company, {}, c));
    m_industry = new TextInput(c);
    m_industry->setObjectName(QStringLiteral("industryName"));
    m_industry->setEnabled(false);
    company.add(new LabeledField(QStringLiteral("行業模板"), m_industry, QStringLiteral("決定項目欄位與下單展開方式；建立資料夾時選定"), c));
    m_prefix = new TextInput(c);
    m_prefix->setObjectName(QStringLiteral("caseNumberPrefix"));
    connect(m_prefix, &QLineEdit::textEdited, this, [this](const QString &t) {
        // Upper-case letters and digits only, as typed.
        QString cleaned = t.toUpper();
        cleaned.remove(QRegularExpression(QStringLiteral("[^A-Z0-9]")));
        if (cleaned != t) {
            const int cursor = m_prefix->cursorPosition() - static_cast<int>(t.size() - cleaned.size());
            m_prefix->setText(cleaned);
            m_prefix->setCursorPosition(std::max(0, cursor));
        }
        change([&](Settings &s) { s.caseNumberPrefix = u8s(cleaned); });
    });
    company.add(new LabeledField(QStringLiteral("案號前綴"), m_prefix, QStringLiteral("只影響新案件"), c));
    company.endRow(); // the logo takes a row of its own
    auto *logoRow = new QWidget(c);
    auto *logoLayout = new QHBoxLayout(logoRow);
    logoLayout->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(logoLayout, 0.75);
    m_logo = new QLabel(logoRow);
    m_logo->setObjectName(QStringLiteral("logoPreview"));
    m_logo->setAccessibleName(QStringLiteral("logo"));
    m_logo->setAlignment(Qt::AlignCenter);
    setEmFixedSize(m_logo, 3, 3);
    logoLayout->addWidget(m_logo);
    auto *chooseLogo = new Button(QStringLiteral("選擇 PNG…"), ButtonVariant::Secondary, logoRow);
    chooseLogo->setObjectName(QStringLiteral("chooseLogo"));
    connect(chooseLogo, &QPushButton::clicked, this, [this] {
        const std::optional<QString> path = services()->chooseOpenFile(this, QStringLiteral("選擇 Logo"),
                                                                       QStringLiteral("PNG 圖片 (*.png)"),
                                                                       StartFolder::Pictures);
        if (!path)
            return;
        QFile file(*path);
        if (!file.open(QIODevice::ReadOnly)) {
            store()->notify(QStringLiteral("無法讀取 %1").arg(*path), QStringLiteral("error"));
            return;
        }
        try {
            store()->setLogo(file.readAll());
        } catch (const std::exception &) {
            // The store has said why.
        }
    });
    logoLayout->addWidget(chooseLogo);
    m_removeLogo = new Button(QStringLiteral("移除"), ButtonVariant::Ghost, logoRow);
    m_removeLogo->setObjectName(QStringLiteral("removeLogo"));
    connect(m_removeLogo, &QPushButton::clicked, this, [this] {
        try {
            store()->setLogo(std::nullopt);
        } catch (const std::exception &) {
        }
    });
    logoLayout->addWidget(m_removeLogo);
    logoLayout->addStretch(1);
    company.add(new LabeledField(QStringLiteral("Logo（PNG）"), logoRow, QStringLiteral("存成資料夾裡的 logo.png，選檔後立即生效"), c), true);
    m_staff = new TextArea(c, 4);
    m_staff->setObjectName(QStringLiteral("staffText"));
    connect(m_staff, &QPlainTextEdit::textChanged, this,
            [this] { change([&](Settings &s) { s.assignees = trimmedLines(m_staff->toPlainText()); }); });
    company.add(new LabeledField(QStringLiteral("負責人（每行一位）"), m_staff, {}, c));
    m_factories = new TextArea(c, 4);
    m_factories->setObjectName(QStringLiteral("factoryText"));
    connect(m_factories, &QPlainTextEdit::textChanged, this,
            [this] { change([&](Settings &s) { s.factories = trimmedLines(m_factories->toPlainText()); }); });
    company.add(new LabeledField(QStringLiteral("常用工廠（每行一間）"), m_factories, {}, c));
    body->addLayout(company.layout());

    // 4. quote defaults: every edit stores the whole effective record
    layout->addWidget(makeSection(QStringLiteral("報價單抬頭與預設"), c, &body));
    const auto defaults = [this](const std::function<void(QuoteDefaults &)> &edit) {
        change([&](Settings &s) {
            QuoteDefaults d = effectiveQuoteDefaults(&s);
            edit(d);
            s.quoteDefaults = d;
        });
    };
    FieldGrid quote;
    const auto text = [&](const char *name, auto field) {
        auto *edit = new TextInput(c);
        edit->setObjectName(QString::fromLatin1(name));
        connect(edit, &QLineEdit::textEdited, this,
                [defaults, field](const QString &t) { defaults([&](QuoteDefaults &d) { d.*field = u8s(t); }); });
        return edit;
    };
    m_phone = text("quotePhone", &QuoteDefaults::phone);
    quote.add(new LabeledField(QStringLiteral("電話"), m_phone, {}, c));
    m_taxId = text("quoteTaxId", &QuoteDefaults::taxId);
    quote.add(new LabeledField(QStringLiteral("統一編號"), m_taxId, {}, c));
    m_address = text("quoteAddress", &QuoteDefaults::address);
    quote.add(new LabeledField(QStringLiteral("公司地址"), m_address, {}, c), true);
    m_bank = new TextArea(c, 4);
    m_bank->setObjectName(QStringLiteral("quoteBankInfo"));
    m_bank->setPlaceholderText(QStringLiteral("例：玉山銀行 808　帳號 1234-567-890123　戶名 青禾設計"));
    connect(m_bank, &QPlainTextEdit::textChanged, this,
            [this, defaults] { defaults([&](QuoteDefaults &d) { d.bankInfo = u8s(m_bank->toPlainText()); }); });
    quote.add(new LabeledField(QStringLiteral("匯款資訊（印在付款條件下方）"), m_bank, {}, c), true);
    m_terms = new TextArea(c, 4);
    m_terms->setObjectName(QStringLiteral("quotePaymentTerms"));
    connect(m_terms, &QPlainTextEdit::textChanged, this,
            [this, defaults] { defaults([&](QuoteDefaults &d) { d.paymentTerms = u8s(m_terms->toPlainText()); }); });
    quote.add(new LabeledField(QStringLiteral("預設付款條件"), m_terms, {}, c), true);
    m_tax = new SelectInput(c);
    m_tax->setObjectName(QStringLiteral("quoteTaxRate"));
    m_tax->addItem(QStringLiteral("5%（含稅）"), 500);
    m_tax->addItem(QStringLiteral("不另計稅"), 0);
    connect(m_tax, &QComboBox::activated, this, [this, defaults](int index) {
        const long long rate = m_tax->itemData(index).toLongLong();
        defaults([&](QuoteDefaults &d) { d.taxRateBasisPoints = rate; });
    });
    quote.add(new LabeledField(QStringLiteral("預設稅率"), m_tax, {}, c));
    m_validDays = new TextInput(c);
    m_validDays->setObjectName(QStringLiteral("quoteValidDays"));
    m_validDays->setInputMethodHints(Qt::ImhDigitsOnly);
    connect(m_validDays, &QLineEdit::textEdited, this, [defaults](const QString &t) {
        bool ok = false;
        const double typed = t.trimmed().toDouble(&ok);
        // At least one day; nothing or no number gives 1.
        const double days = ok && std::isfinite(typed) ? std::max(1.0, typed) : 1.0;
        defaults([&](QuoteDefaults &d) { d.validDays = days; });
    });
    quote.add(new LabeledField(QStringLiteral("報價有效天數"), m_validDays, {}, c));
    body->addLayout(quote.layout());

    // 5. online signing
    layout->addWidget(makeSection(QStringLiteral("線上簽署（LINE 連結）"), c, &body));
    auto *signingLine = makeLabel(QStringLiteral("啟用後，報價單可產生簽署連結傳給客戶用手機簽名。報價內容會上傳到簽署服務（連結 14 天有效，"
                                                 "簽署資料保留 90 天後刪除）；未啟用時程式完全不連網。金鑰存在資料夾內，多台電腦共用。"),
                                  "small", c);
    signingLine->setWordWrap(true);
    body->addWidget(signingLine);
    m_signingOff = new Button(QStringLiteral("啟用線上簽署"), ButtonVariant::Primary, c);
    m_signingOff->setObjectName(QStringLiteral("enableSigning"));
    connect(static_cast<Button *>(m_signingOff), &QPushButton::clicked, this, [this] {
        change([](Settings &s) { s.signing = signingJson({identity::signingServiceUrl, newSigningKey()}, s.signing); });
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
    connect(m_signingUrl, &QLineEdit::textEdited, this, [this](const QString &t) {
        change([&](Settings &s) {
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
        if (!services()->askYesNo(this, QStringLiteral("停用後既有的簽署連結仍有效，但程式不會再抓回簽名。確定停用？")))
            return;
        change([](Settings &s) { s.signing.reset(); });
        refreshSigning();
        m_signingOff->setFocus(Qt::OtherFocusReason);
    });
    on->addWidget(disable, 0, Qt::AlignLeft);
    body->addWidget(m_signingOn);

    // 6. stage names
    layout->addWidget(makeSection(QStringLiteral("階段名稱"), c, &body));
    auto *stageLine = makeLabel(QStringLiteral("留空用預設名稱；勾「隱藏」的階段不會出現在看板（既有案件不受影響）。"), "small", c);
    stageLine->setWordWrap(true);
    body->addWidget(stageLine);
    auto *stages = new QGridLayout();
    setEmSpacing(stages, 0.75, 0.4);
    stages->setColumnStretch(0, 1);
    int row = 0;
    for (const Label &status : caseStatuses()) {
        const std::string key(status.key);
        auto *label = new TextInput(c);
        label->setObjectName(QStringLiteral("stageLabel-") + labelText(status.key));
        label->setPlaceholderText(labelText(status.text));
        label->setAccessibleName(QStringLiteral("階段名稱 ") + labelText(status.text));
        connect(label, &QLineEdit::textEdited, this, [this, key](const QString &t) {
            change([&](Settings &s) {
                // Emptying the field removes the label, so undoing an edit leaves no trace.
                auto &labels = s.statusLabels;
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
        connect(hidden, &QCheckBox::clicked, this, [this, key](bool checked) {
            change([&](Settings &s) {
                auto &list = s.hiddenStatuses;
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

    // 7. save
    auto *saveRow = new QHBoxLayout();
    saveRow->addStretch(1);
    m_save = new Button(QStringLiteral("儲存設定"), ButtonVariant::Primary, c);
    m_save->setObjectName(QStringLiteral("saveSettings"));
    connect(m_save, &QPushButton::clicked, this, &SettingsView::save);
    saveRow->addWidget(m_save);
    layout->addLayout(saveRow);

    // 8. updates
    layout->addWidget(makeSection(QStringLiteral("軟體更新"), c, &body));
    auto *updateLine = makeLabel(QStringLiteral("啟動時會自動檢查；也可以手動檢查。更新檔來自 GitHub Releases，並經簽章驗證。"), "small", c);
    updateLine->setWordWrap(true);
    body->addWidget(updateLine);
    m_checkUpdate = new Button(QStringLiteral("檢查更新"), ButtonVariant::Secondary, c);
    m_checkUpdate->setObjectName(QStringLiteral("checkUpdate"));
    connect(m_checkUpdate, &QPushButton::clicked, this, &SettingsView::checkUpdate);
    body->addWidget(m_checkUpdate, 0, Qt::AlignLeft);

    // 9. import of old records
    layout->addWidget(makeSection(QStringLiteral("匯入舊版（網頁版）案件"), c, &body));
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
    auto *snippet = makeLabel(QString::fromUtf8(kLegacyExportSnippet), "codeBox", c);
    snippet->setObjectName(QStringLiteral("legacySnippet"));
    snippet->setWordWrap(true);
    snippet->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    snippet->setFocusPolicy(Qt::TabFocus);
    step(2, snippet);
    auto *third = makeLabel(QStringLiteral("貼到文字編輯器存成 .json，再用下面的按鈕選擇該檔案。照片不會一起搬，之後從案件頁補加。"
                                           "同名同電話會對到既有客戶，已存在的案號會略過。"),
                            "small", c);
    third->setWordWrap(true);
    step(3, third);
    auto *chooseImport = new Button(QStringLiteral("選擇 JSON 檔…"), ButtonVariant::Secondary, c);
    chooseImport->setObjectName(QStringLiteral("chooseImport"));
    connect(chooseImport, &QPushButton::clicked, this, [this] {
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
    m_importProgress->setRange(0, 1000);
    m_importProgress->hide();
    body->addWidget(m_importProgress);
    m_skipped = makeLabel(QString(), "hint", c);
    m_skipped->setObjectName(QStringLiteral("importSkipped"));
    m_skipped->setWordWrap(true);
    m_skipped->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_skipped->hide();
    body->addWidget(m_skipped);
    layout->addStretch(1);
}

void SettingsView::setUpdateBusy(bool busy)
{
    m_updateBusy = busy;
    m_checkUpdate->setText(busy ? QStringLiteral("檢查中…") : QStringLiteral("檢查更新"));
    m_checkUpdate->setEnabled(!busy);
}

void SettingsView::checkUpdate()
{
    if (m_updateBusy)
        return;
    setUpdateBusy(true);
    QPointer<SettingsView> self(this);
    AppStore *store = this->store();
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
        const AvailableUpdate update = *reply.update;
        if (!update.notInstallable.isEmpty()) {
            store->notify(QStringLiteral("有新版本 v%1。%2").arg(update.version, update.notInstallable));
            self->setUpdateBusy(false);
            return;
        }
        if (!self->services()->askYesNo(self, QStringLiteral("有新版本 v%1，要現在更新並重新啟動嗎？").arg(update.version))) {
            self->setUpdateBusy(false);
            return;
        }
        // The button keeps reading 檢查中… until the restart.
        installUpdate(self->context(), update, {}, failed);
    });
}

QWidget *SettingsView::initialFocus() const
{
    // The page from its top, not scrolled to some field further down.
    return const_cast<SettingsView *>(this);
}

void SettingsView::refreshFolder()
{
    m_content->setVisible(store()->settings().has_value());
    m_folder->setText(store()->root().value_or(QString()));
    QPixmap logo;
    if (!store()->logo().isEmpty() && logo.loadFromData(store()->logo())) {
        m_logo->setPixmap(logo.scaled(em(3), em(3), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        m_logo->setProperty("role", QVariant());
    } else {
        m_logo->setPixmap({});
        m_logo->setProperty("role", "logoEmpty");
    }
    repolish(m_logo);
    m_removeLogo->setVisible(!store()->logo().isEmpty());
    refreshSave();
}

void SettingsView::load()
{
    if (!m_draft->exists())
        return;
    const Settings &s = m_draft->working();
    const QSignalBlocker blocks[] = {QSignalBlocker(m_staff), QSignalBlocker(m_factories), QSignalBlocker(m_bank),
                                     QSignalBlocker(m_terms)};
    m_company->setText(qs(s.companyName));
    m_industry->setText(qs(getIndustryTemplate(s.industry).name));
    m_prefix->setText(qs(s.caseNumberPrefix));
    m_staff->setPlainText(lines(s.assignees));
    m_factories->setPlainText(lines(s.factories));
    const QuoteDefaults d = effectiveQuoteDefaults(&s);
    m_phone->setText(qs(d.phone));
    m_taxId->setText(qs(d.taxId));
    m_address->setText(qs(d.address));
    m_bank->setPlainText(qs(d.bankInfo));
    m_terms->setPlainText(qs(d.paymentTerms));
    const int tax = m_tax->findData(static_cast<int>(d.taxRateBasisPoints));
    m_tax->setCurrentIndex(tax >= 0 ? tax : 0);
    m_validDays->setText(qs(formatJsNumber(d.validDays)));
    int i = 0;
    for (const Label &status : caseStatuses()) {
        const auto it = std::find_if(s.statusLabels.begin(), s.statusLabels.end(),
                                     [&](const auto &p) { return p.first == status.key; });
        m_stageLabels[i]->setText(it != s.statusLabels.end() ? qs(it->second) : QString());
        m_stageHidden[i]->setChecked(std::find(s.hiddenStatuses.begin(), s.hiddenStatuses.end(), std::string(status.key))
                                     != s.hiddenStatuses.end());
        ++i;
    }
    refreshSigning();
    refreshSave();
}

void SettingsView::change(const std::function<void(Settings &)> &edit)
{
    m_draft->patch(edit);
    refreshSave();
}

bool SettingsView::dirty() const
{
    return m_draft->isDirty();
}

void SettingsView::refreshSigning()
{
    const Settings *working = m_draft->exists() ? &m_draft->working() : nullptr;
    const std::optional<SigningConfig> config = working ? signingConfig(working) : std::nullopt;
    const bool on = working && working->signing.has_value();
    m_signingOff->setVisible(!on);
    m_signingOn->setVisible(on);
    if (on) {
        const std::string url = config ? config->serviceUrl
                                       : (working->signing->is_object() && working->signing->contains("serviceUrl")
                                          && (*working->signing)["serviceUrl"].is_string()
                                              ? (*working->signing)["serviceUrl"].get<std::string>()
                                              : std::string());
        if (m_signingUrl->text() != qs(url))
            m_signingUrl->setText(qs(url));
        // Only the key's beginning is ever shown.
        const QString key = config ? qs(config->apiKey) : QString();
        m_signingKey->setText(QStringLiteral("金鑰 ") + key.left(6) + QStringLiteral("…"));
    }
}

void SettingsView::refreshSave()
{
    const bool isDirty = dirty();
    m_save->setText(isDirty ? QStringLiteral("儲存設定") : QStringLiteral("已儲存"));
    m_save->setEnabled(isDirty && !m_saving);
}

void SettingsView::save()
{
    if (!dirty() || m_saving)
        return;
    // A success or a conflict reloads the store, which gives this page a fresh copy.
    runWhileBusy(this, m_saving, [this] { refreshSave(); }, [&] { m_draft->save(); });
}

void SettingsView::importFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        store()->notify(QStringLiteral("匯入失敗：無法讀取 %1").arg(path), QStringLiteral("error"));
        return;
    }
    const QByteArray text = file.readAll();
    m_importProgress->setValue(0);
    m_importProgress->show();
    m_importJob = store()->importLegacy(
        this, text, [this](int done, int) { m_importProgress->setValue(done); },
        [this](std::optional<LegacyImportSummary> summary) {
            if (m_importJob)
                m_importJob->deleteLater();
            m_importJob = nullptr;
            m_importProgress->hide();
            m_lastImport = std::move(summary);
            showSkipped();
        });
}

void SettingsView::showSkipped()
{
    QStringList lines;
    if (m_lastImport)
        for (const auto &[id, reason] : m_lastImport->skipped)
            lines << QStringLiteral("・%1：%2").arg(id, reason);
    m_skipped->setText(lines.join(u'\n'));
    m_skipped->setVisible(!lines.isEmpty());
}

} // namespace corvane::ui
