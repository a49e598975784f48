/*
 * Shows and edits the open folder's settings as a column of cards. Edits of the saved fields go
 * through change(), which patches the working copy in m_draft and brings the save button up to
 * date; save() then stores that copy. The way back is load(), which fills the fields whenever the
 * draft is replaced, while refreshFolder() follows the store for the path and the logo. The logo,
 * the text size and a change of folder bypass the draft and act at once. The widgets have to be
 * built before any of these refreshes runs.
 */
#include "views/settings/settings_view.h"

#include "views/settings/backup_section.h"
#include "views/kit/update_banner.h"
#include "views/kit/conflict_panel.h"

#include "identity.h"
#include "model/industry.h"
#include "model/json.h"
#include "model/legacy.h"
#include "model/order_sheet.h"
#include "model/quotes.h"
#include "model/record_codec.h"
#include "model/signing.h"
#include "model/utf8.h"
#include "model/vocabulary.h"
#include "store/job.h"
#include "views/kit/elements.h"
#include "views/kit/number_field.h"
#include "views/kit/services.h"
#include "views/kit/theme.h"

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

// Joins the entries for a text area with one entry per line; an empty list gives an empty text.
// trimmedLines() is the way back.
QString lines(const std::vector<std::string> &list)
{
    QStringList out;
    for (const std::string &s : list)
        out << qs(s);
    return out.join(u'\n');
}

// Turns a text area into a list: "  Ann \n\nBob" gives "Ann" and "Bob". Lines with nothing but
// spaces are dropped, while order and duplicates are kept. The text area itself is not rewritten,
// so a blank line just begun stays there while the user types.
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

} // namespace

// The order counts: the draft comes first because the conflict notices built with the page follow
// it, and the signals are connected only once the widgets their slots use exist.
SettingsView::SettingsView(const PageContext &context, QWidget *parent) : Page(context, parent)
{
    setObjectName(QStringLiteral("settingsView"));
    // A click on the bare page takes the focus out of a field, without making the page a stop for
    // the Tab key.
    setFocusPolicy(Qt::ClickFocus);
    m_draft = new SettingsDraft(store(), this);
    build();
    connect(store(), &AppStore::changed, this, &SettingsView::refreshFolder);
    connect(m_draft, &WorkingCopySignals::replaced, this, &SettingsView::load);
    connect(m_draft, &WorkingCopySignals::changed, this, &SettingsView::refreshSave);
    // Needed besides load(), which returns early when there are no settings to edit; this call
    // hides the content in that case.
    refreshFolder();
    load();
}

// The order of the calls is the order on the page. The cards that edit the draft stand above the
// save row, and the update and import cards, which do not, stand below it.
void SettingsView::build()
{
    auto *outer = new QHBoxLayout(this);
    usePageMargins(outer);
    m_content = addCentredColumn(outer, this, 48);
    auto *layout = new QVBoxLayout(m_content);
    layout->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(layout, 1);
    buildFolderCard(layout);
    QVBoxLayout *backup = nullptr;
    layout->addWidget(makeSection(QStringLiteral("備份"), m_content, &backup));
    // The section does not know the draft, so it gets confirmLeave() to ask about unsaved edits
    // before a restore.
    backup->addWidget(new BackupSection(context(), [this] { return confirmLeave(); }, m_content));
    buildDisplayCard(layout);
    buildCompanyCard(layout);
    buildQuoteCard(layout);
    buildSigningCard(layout);
    buildStagesCard(layout);
    buildSaveRow(layout);
    buildUpdateCard(layout);
    buildImportCard(layout);
    layout->addStretch(1);
}

// Where the data lives.
void SettingsView::buildFolderCard(QVBoxLayout *layout)
{
    // The path is left empty here and filled in by refreshFolder().
    QWidget *c = m_content;
    QVBoxLayout *body = nullptr;
    layout->addWidget(makeSection(QStringLiteral("資料位置"), c, &body));
    m_folder = makeCodeBox(QString(), "settingsFolder", c, QStringLiteral("資料夾位置"));
    body->addWidget(m_folder);
    auto *where = makeLabel(QStringLiteral("所有資料都在這個資料夾裡，搬到 NAS 只要複製整個資料夾；備份請用下面的「立即備份…」。"), "small", c);
    where->setWordWrap(true);
    body->addWidget(where);
    auto *changeFolder = new Button(QStringLiteral("更換資料夾…"), ButtonVariant::Secondary, c);
    changeFolder->setObjectName(QStringLiteral("changeFolder"));
    // Closing the folder takes the settings away from this page, so unsaved edits are asked about
    // first and a no keeps the folder open.
    connect(changeFolder, &QPushButton::clicked, this, [this] {
        if (confirmLeave())
            store()->closeRoot();
    });
    body->addWidget(changeFolder, 0, Qt::AlignLeft);
}

// This computer's text size.
void SettingsView::buildDisplayCard(QVBoxLayout *layout)
{
    // The size is a preference of this computer and never enters the draft, so a click here leaves
    // the save button alone.
    QWidget *c = m_content;
    QVBoxLayout *body = nullptr;
    layout->addWidget(makeSection(QStringLiteral("顯示"), c, &body));
    body->addWidget(makeLabel(QStringLiteral("字體大小只影響這台電腦，不會寫進資料夾。"), "small", c));
    auto *sizes = new QHBoxLayout();
    setEmSpacing(sizes, 0.5);
    for (const FontScale &scale : fontScales()) {
        auto *button = new Button(QString::fromUtf8(scale.label), ButtonVariant::Secondary, c);
        button->setObjectName(QStringLiteral("fontScale-") + QLatin1String(scale.id));
        const QString id = QLatin1String(scale.id);
        // Applies the size at once and then restyles the whole row. The object name doubles as the
        // button's identity: for the id "large", only "fontScale-large" becomes primary and the
        // others turn secondary.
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
    // The same marking for the size already in use, done after the loop because it needs the
    // complete list of buttons.
    const QString chosen = currentFontScale();
    for (Button *b : m_fontButtons)
        setStyleProperty(b, "variant", b->objectName() == QStringLiteral("fontScale-") + chosen ? "primary" : "secondary");
}

// The company.
void SettingsView::buildCompanyCard(QVBoxLayout *layout)
{
    QWidget *c = m_content;
    QVBoxLayout *body = nullptr;
    layout->addWidget(makeSection(QStringLiteral("公司"), c, &body));
    FieldGrid company;
    m_company = new TextInput(c);
    m_company->setObjectName(QStringLiteral("companyName"));
    connect(m_company, &QLineEdit::textEdited, this,
            [this](const QString &t) { change([&](Settings &s) { s.companyName = u8s(t); }); });
    company.add(new LabeledField(QStringLiteral("公司名稱"), m_company, {}, c));
    m_industry = new TextInput(c);
    m_industry->setObjectName(QStringLiteral("industryName"));
    // For display only: it has no edit handler, and load() fills it with the name of the
    // industry's template.
    m_industry->setEnabled(false);
    company.add(new LabeledField(QStringLiteral("行業模板"), m_industry, QStringLiteral("決定項目欄位與下單展開方式；建立資料夾時選定"), c));
    m_prefix = new TextInput(c);
    m_prefix->setObjectName(QStringLiteral("caseNumberPrefix"));
    // Cleans the prefix while it is typed. With "ab-1" and the cursor at 4, the cleaned text is
    // "AB1", one character shorter, so the cursor goes to 3. The setText() inside does not emit
    // textEdited, so the handler does not call itself.
    connect(m_prefix, &QLineEdit::textEdited, this, [this](const QString &t) {
        // Upper-case letters and digits only, as typed.
        QString cleaned = t.toUpper();
        cleaned.remove(QRegularExpression(QStringLiteral("[^A-Z0-9]")));
        if (cleaned != t) {
            // Worked out before setText(), which moves the cursor to the end; typing in the middle
            // of the prefix would otherwise jump there after each correction.
            const int cursor = m_prefix->cursorPosition() - static_cast<int>(t.size() - cleaned.size());
            m_prefix->setText(cleaned);
            m_prefix->setCursorPosition(std::max(0, cursor));
        }
        change([&](Settings &s) { s.caseNumberPrefix = u8s(cleaned); });
    });
    company.add(new LabeledField(QStringLiteral("案號前綴"), m_prefix, QStringLiteral("只影響新案件"), c));
    company.endRow(); // the logo takes a row of its own
    QWidget *logoRow = buildLogoRow(c);
    company.add(new LabeledField(QStringLiteral("Logo（PNG）"), logoRow, QStringLiteral("存成資料夾裡的 logo.png，選檔後立即生效"), c), true);
    m_staff = new TextArea(c, 4);
    m_staff->setObjectName(QStringLiteral("staffText"));
    // A QPlainTextEdit has no signal for typing alone: textChanged also fires on setPlainText().
    // load() therefore blocks the signals of the text areas while it fills them.
    connect(m_staff, &QPlainTextEdit::textChanged, this,
            [this] { change([&](Settings &s) { s.assignees = trimmedLines(m_staff->toPlainText()); }); });
    company.add(new LabeledField(QStringLiteral("負責人（每行一位）"), m_staff, {}, c));
    m_factories = new TextArea(c, 4);
    m_factories->setObjectName(QStringLiteral("factoryText"));
    connect(m_factories, &QPlainTextEdit::textChanged, this,
            [this] { change([&](Settings &s) { s.factories = trimmedLines(m_factories->toPlainText()); }); });
    company.add(new LabeledField(QStringLiteral("常用工廠（每行一間）"), m_factories, {}, c));
    body->addLayout(company.layout());
}

// The logo's preview with 選擇 and 移除, which store it at once.
QWidget *SettingsView::buildLogoRow(QWidget *c)
{
    // refreshFolder() fills the preview and shows or hides the remove button, so neither is given
    // a state here.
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
        // The bytes are passed on unchecked; an error thrown by the store is handled in
        // storeLogo().
        storeLogo(file.readAll());
    });
    logoLayout->addWidget(chooseLogo);
    m_removeLogo = new Button(QStringLiteral("移除"), ButtonVariant::Ghost, logoRow);
    m_removeLogo->setObjectName(QStringLiteral("removeLogo"));
    // No value means no logo; it takes the same way as a new one, so pending edits are kept here
    // too.
    connect(m_removeLogo, &QPushButton::clicked, this, [this] { storeLogo(std::nullopt); });
    logoLayout->addWidget(m_removeLogo);
    logoLayout->addStretch(1);
    return logoRow;
}

// Quote defaults: every edit stores the whole effective record.
void SettingsView::buildQuoteCard(QVBoxLayout *layout)
{
    QWidget *c = m_content;
    QVBoxLayout *body = nullptr;
    layout->addWidget(makeSection(QStringLiteral("報價單抬頭與預設"), c, &body));
    // Starts from the effective defaults, changes one thing and writes the complete record back.
    // The first edit of any field thus also writes down the values that had only been defaults
    // until then. The edit handlers keep copies of this lambda, so it must capture nothing local
    // by reference.
    const auto defaults = [this](const std::function<void(QuoteDefaults &)> &edit) {
        change([&](Settings &s) {
            QuoteDefaults d = effectiveQuoteDefaults(&s);
            edit(d);
            s.quoteDefaults = d;
        });
    };
    FieldGrid quote;
    // Makes a line edit bound to one string member of QuoteDefaults, given as a member pointer.
    // The lambda itself runs only during this method, but its handler lives on and so captures
    // `defaults` and `field` by value.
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
    // The item data is the rate in basis points, so 500 stands for 5%. load() looks items up by
    // this number, not by their text.
    m_tax->addItem(QStringLiteral("5%（含稅）"), 500);
    m_tax->addItem(QStringLiteral("不另計稅"), 0);
    // activated is emitted only for a choice by the user, so load() can set the index without
    // storing a rate.
    connect(m_tax, &QComboBox::activated, this, [this, defaults](int index) {
        const long long rate = m_tax->itemData(index).toLongLong();
        defaults([&](QuoteDefaults &d) { d.taxRateBasisPoints = rate; });
    });
    quote.add(new LabeledField(QStringLiteral("預設稅率"), m_tax, {}, c));
    m_validDays = new NumberField(c);
    m_validDays->setObjectName(QStringLiteral("quoteValidDays"));
    connect(m_validDays, &NumberField::valueEdited, this, [defaults](std::optional<double> typed) {
        // At least one day; nothing gives 1.
        const double days = std::max(1.0, typed.value_or(1.0));
        defaults([&](QuoteDefaults &d) { d.validDays = days; });
    });
    quote.add(new LabeledField(QStringLiteral("報價有效天數"), m_validDays, {}, c));
    static const LabelTable roundings{{kRoundTenth, "四捨五入至 0.1 才"},
                                      {kRoundUpTenth, "無條件進位至 0.1 才"},
                                      {kRoundUpHalf, "無條件進位至 0.5 才"},
                                      {kRoundUpWhole, "無條件進位至整才"}};
    m_billingRounding = SelectInput::fromTable(roundings, kRoundTenth, "quoteBillingRounding", c);
    connect(m_billingRounding, &QComboBox::activated, this, [this, defaults] {
        const std::string rounding = m_billingRounding->currentKey();
        defaults([&](QuoteDefaults &d) { d.billingRounding = rounding; });
    });
    quote.add(new LabeledField(QStringLiteral("計價數量進位"), m_billingRounding,
                               QStringLiteral("報價從窗戶尺寸算出才數（及尺、碼）時的進位方式；品項自訂者依品項。"), c),
              true);
    // Factories need not learn who the customer is; the shop decides.
    m_orderSheetCustomer = new QCheckBox(QStringLiteral("下單單印出客戶姓氏與施工地址"), c);
    m_orderSheetCustomer->setObjectName(QStringLiteral("orderSheetShowsCustomer"));
    connect(m_orderSheetCustomer, &QCheckBox::clicked, this, [this](bool on) {
        change([&](Settings &s) {
            // Shown is the default and stays unwritten, so ticking it back leaves the page clean.
            if (on)
                s.orderSheetShowsCustomer.reset();
            else
                s.orderSheetShowsCustomer = false;
        });
    });
    quote.add(new LabeledField(QStringLiteral("工廠下單單"), m_orderSheetCustomer,
                               QStringLiteral("不勾選時，下單單上不會出現客戶的姓名與地址。"), c),
              true);
    body->addLayout(quote.layout());
}

// An empty `png` removes the logo.
void SettingsView::storeLogo(const std::optional<QByteArray> &png)
{
    // The logo is stored at once, which gives the page the settings stored with it; the
    // page's other unsaved edits are laid over them again, not dropped.
    const std::optional<Settings> pending = dirty() ? std::optional<Settings>(m_draft->working()) : std::nullopt;
    try {
        // The copy above has to be taken before this call, since the draft may be replaced during
        // it.
        store()->setLogo(png);
    } catch (const std::exception &) {
        return; // the store has said why; the edits are still there
    }
    // Without earlier edits there is nothing to lay over, and without a draft there is nothing to
    // lay it on.
    if (!pending || !m_draft->exists())
        return;
    // Everything comes from the copy except the logo path and the two timestamps, which are the
    // store's new ones. With the name edited from "A" to "B" before a new logo is chosen, the
    // draft ends up with "B" and the new logo path. Keeping the copy's old path instead would turn
    // the next save into a step back to the previous logo.
    m_draft->patch([&](Settings &s) {
        Settings kept = *pending;
        kept.logoPath = s.logoPath;
        kept.createdAt = s.createdAt;
        kept.updatedAt = s.updatedAt;
        s = std::move(kept);
    });
    // The fields may show the stored values by now; this fills them from the combined copy.
    load();
}

// The cast is needed because a const method has to return a pointer to a non-const widget, here
// the page itself.
QWidget *SettingsView::initialFocus() const
{
    // The page from its top, not scrolled to some field further down.
    return const_cast<SettingsView *>(this);
}

// Shows what comes straight from the store and not from the draft: whether there are settings at
// all, the folder's path and the logo. It runs on each store change and leaves the edit fields
// alone.
void SettingsView::refreshFolder()
{
    setShown(m_content, store()->settings().has_value());
    m_folder->setText(store()->root().value_or(QString()));
    QPixmap logo;
    // Bytes that do not decode as an image are treated like no logo in the preview.
    if (!store()->logo().isEmpty() && logo.loadFromData(store()->logo())) {
        m_logo->setPixmap(logo.scaled(em(3), em(3), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        m_logo->setProperty("role", QVariant());
    } else {
        m_logo->setPixmap({});
        // The "logoEmpty" role selects the look of the empty preview; clearing the role above
        // takes it off again.
        m_logo->setProperty("role", "logoEmpty");
    }
    // A style sheet does not look at a changed property by itself, so the label has to be polished
    // again.
    repolish(m_logo);
    // Goes by the stored bytes, not by the picture, so a logo that cannot be displayed can still
    // be removed.
    setShown(m_removeLogo, !store()->logo().isEmpty());
    refreshSave();
}

// Fills the fields from the working copy, unsaved edits included. It must not cause edits of its
// own, or a page just opened would already count as changed.
void SettingsView::load()
{
    if (!m_draft->exists())
        return;
    const Settings &s = m_draft->working();
    // These four report textChanged for setPlainText() as well. Unblocked, filling m_terms would
    // write the full quote defaults into the draft while `s` still refers to it. The line edits,
    // combo boxes and check boxes are connected to signals that only the user's actions emit.
    const QSignalBlocker blocks[] = {QSignalBlocker(m_staff), QSignalBlocker(m_factories), QSignalBlocker(m_bank),
                                     QSignalBlocker(m_terms)};
    m_company->setText(qs(s.companyName));
    m_industry->setText(qs(getIndustryTemplate(s.industry).name));
    m_prefix->setText(qs(s.caseNumberPrefix));
    m_staff->setPlainText(lines(s.assignees));
    m_factories->setPlainText(lines(s.factories));
    // The effective values are shown, so a folder without quote defaults of its own still displays
    // the ones in force.
    const QuoteDefaults d = effectiveQuoteDefaults(&s);
    m_phone->setText(qs(d.phone));
    m_taxId->setText(qs(d.taxId));
    m_address->setText(qs(d.address));
    m_bank->setPlainText(qs(d.bankInfo));
    m_terms->setPlainText(qs(d.paymentTerms));
    const int tax = m_tax->findData(static_cast<int>(d.taxRateBasisPoints));
    // A stored rate that is not in the list has no index (-1) and is shown as the first item; the
    // draft keeps its own rate until the user picks one.
    m_tax->setCurrentIndex(tax >= 0 ? tax : 0);
    m_validDays->setValue(d.validDays, true);
    m_billingRounding->choose(billingRounding(d));
    m_orderSheetCustomer->setChecked(orderSheetShowsCustomer(&s));
    // Counts along with caseStatuses(), in step with the lists that buildStagesCard() filled in
    // the same order.
    int i = 0;
    for (const Label &status : caseStatuses()) {
        // A status without a label of its own gets an empty field, where the placeholder shows the
        // default name.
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

// The edit handlers change settings through here, so that the draft and the save button stay in
// step. `edit` gets the working copy and should touch only its own fields.
void SettingsView::change(const std::function<void(Settings &)> &edit)
{
    m_draft->patch(edit);
    refreshSave();
}

bool SettingsView::dirty() const
{
    return m_draft->isDirty();
}

// Chooses between the two states of the signing card and fills the panel. It is called by load()
// and after enabling or disabling.
void SettingsView::refreshSigning()
{
    const Settings *working = m_draft->exists() ? &m_draft->working() : nullptr;
    const std::optional<SigningConfig> config = working ? signingConfig(working) : std::nullopt;
    // Goes by the presence of the record, not by whether it gives a usable configuration. A record
    // that signingConfig() does not accept still shows the panel, where its address can be
    // corrected or signing disabled.
    const bool on = working && working->signing.has_value();
    setShown(m_signingOff, !on);
    setShown(m_signingOn, on);
    if (on) {
        // Without a configuration, the address is read directly from the JSON, and only if it
        // really is a string there; anything else gives an empty field.
        const std::string url = config ? config->serviceUrl
                                       : (working->signing->is_object() && working->signing->contains("serviceUrl")
                                          && (*working->signing)["serviceUrl"].is_string()
                                              ? (*working->signing)["serviceUrl"].get<std::string>()
                                              : std::string());
        // setText() moves the cursor to the end, so an address that is already shown is left
        // alone.
        if (m_signingUrl->text() != qs(url))
            m_signingUrl->setText(qs(url));
        // Only the key's beginning is ever shown.
        const QString key = config ? qs(config->apiKey) : QString();
        // A key "abcdefgh" is shown as "abcdef…"; without a configuration only the "…" remains.
        m_signingKey->setText(QStringLiteral("金鑰 ") + key.left(6) + QStringLiteral("…"));
    }
}

// The button tells the state as well: it reads 已儲存 and is disabled when nothing differs, and it is
// disabled but keeps its text while unsaved edits are being stored.
void SettingsView::refreshSave()
{
    const bool isDirty = dirty();
    // Updated together with the button, so conflicts show up or go away with each edit and each
    // store change.
    m_notices->showDraft(*m_draft, MergedRecord::Settings);
    m_save->setText(isDirty ? QStringLiteral("儲存設定") : QStringLiteral("已儲存"));
    m_save->setEnabled(isDirty && !m_saving);
}

void SettingsView::save()
{
    // The overwrite question comes last, so it is put only when there is something to save and no
    // save is under way. It is given the number of conflicting fields, and a no leaves the draft
    // as it is.
    if (!dirty() || m_saving || !confirmOverwrite(m_draft->conflicts().size()))
        return;
    // A success or a conflict reloads the store, which gives this page a fresh copy.
    runWhileBusy(this, m_saving, [this] { refreshSave(); }, [&] { m_draft->save(); });
}

} // namespace corvane::ui
