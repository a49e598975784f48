/*
 * Guides the setup of a data folder in six steps and hands everything entered to the store in a
 * single request. The pages sit in one stack, and the step on screen follows from both the
 * remembered step and whether the store has an open folder. Entries stay in the widgets and in
 * members such as the stage labels and hidden stages, so moving between steps keeps them. Store
 * signals, step changes and some edits all lead to refresh(), which brings the page, step row,
 * footer and summary in line with that state.
 */
#include "views/setup/setup_wizard.h"

#include "model/industry.h"
#include "model/utf8.h"
#include "model/vocabulary.h"
#include "store/app_store.h"
#include "views/kit/elements.h"
#include "views/kit/services.h"
#include "views/kit/theme.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

// Indexed by step number minus one, in the order the constructor builds the pages. A new step
// needs an entry here as well as a page, a wider clamp in goToStep() and a longer loop in
// refresh().
const char *const kStepNames[] = {"資料夾", "公司", "行業", "階段", "人員與工廠", "完成"};

// A card that acts as a button.
class ChoiceCard : public QFrame {
public:
    // onPress must hold a callable: both event handlers call it untested, and an empty
    // std::function throws.
    ChoiceCard(const QString &title, const QString &description, std::function<void()> onPress,
               QWidget *parent)
        : QFrame(parent), m_onPress(std::move(onPress))
    {
        setProperty("role", "choice");
        setCursor(Qt::PointingHandCursor);
        // A plain QFrame takes no keyboard focus, so without this Tab would skip the card and
        // keyPressEvent() would not be reached that way.
        setFocusPolicy(Qt::StrongFocus);
        auto *layout = new QVBoxLayout(this);
        setEmMargins(layout, 1, 0.9, 1, 0.9);
        setEmSpacing(layout, 0.3);
        layout->addWidget(makeLabel(title, "strong", this));
        auto *text = makeLabel(description, "muted", this);
        text->setWordWrap(true);
        layout->addWidget(text);
        // The title is drawn by a child label, so the frame needs a name of its own for screen
        // readers.
        setAccessibleName(title);
    }

    void setChosen(bool chosen) { setStyleProperty(this, "chosen", chosen); }

protected:
    // Acts on the press, not the release, and for whichever mouse button was used. Accepting the
    // event keeps the press from travelling on to the parent widget.
    void mousePressEvent(QMouseEvent *event) override
    {
        event->accept();
        m_onPress();
    }
    // Space, Return and the keypad's Enter do what a click does. Other keys go to the base class,
    // so that the surrounding widgets can still handle them.
    void keyPressEvent(QKeyEvent *event) override
    {
        if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            m_onPress();
        else
            QFrame::keyPressEvent(event);
    }

private:
    std::function<void()> m_onPress;
};

// Makes an empty page with a vertical layout and appends it to the stack. The host owns the
// widget; the vector only keeps a pointer. The build methods cast page->layout() to QVBoxLayout,
// so the layout type here must not change alone.
QWidget *page(QStackedWidget *host, std::vector<QWidget *> &pages)
{
    auto *widget = new QWidget(host);
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(layout, 0.9);
    host->addWidget(widget);
    pages.push_back(widget);
    return widget;
}

} // namespace

// Upper-cases first, then keeps only A–Z and 0–9, then cuts to six characters, so dropped
// characters do not use up the length: "ab-12 cdef" becomes "AB12CDEF" and then "AB12CD". Input
// with no usable character gives an empty string, which create() replaces.
QString SetupWizard::cleanPrefix(const QString &typed)
{
    QString cleaned;
    for (QChar c : typed.toUpper())
        if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))
            cleaned += c;
    return cleaned.left(6);
}

SetupWizard::SetupWizard(const PageContext &context, int startStep, QWidget *parent)
    : Page(context, parent), m_store(context.store), m_services(context.services)
{
    setObjectName(QStringLiteral("setupWizard"));
    // Values outside 2 to 6 leave m_step at its initial value. Step 1 needs no request, since
    // shownStep() gives it whenever no folder is open.
    if (startStep >= 2 && startStep <= 6)
        m_step = startStep;

    // Scrolls when a large text size makes a step taller than the window.
    auto *frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new ScrollRegion(this);
    auto *canvas = new QWidget(scroll);
    canvas->setAttribute(Qt::WA_TranslucentBackground);
    scroll->setWidget(canvas);
    frame->addWidget(scroll);

    auto *outer = new QVBoxLayout(canvas);
    setEmMargins(outer, 1.5);
    outer->addStretch(1);

    auto *card = new QFrame(canvas);
    card->setObjectName(QStringLiteral("setupCard"));
    card->setProperty("role", "card");
    setEmMaximumWidth(card, 46);
    auto *layout = new QVBoxLayout(card);
    setEmMargins(layout, 2, 1.75, 2, 1.5);
    setEmSpacing(layout, 0.9);

    layout->addWidget(makeLabel(QStringLiteral("案務簿"), "title", card));
    auto *lead = makeLabel(QStringLiteral("客戶、案件、丈量、下單、安裝，全部存在你自己的資料夾裡。"), "muted", card);
    lead->setWordWrap(true);
    layout->addWidget(lead);
    if (!m_store->desktop()) {
        auto *note = makeLabel(QStringLiteral("目前在瀏覽器裡執行，沒有檔案系統：資料只會存在記憶體，重新整理就消失。正式使用請開桌面版。"),
                               "notice-amber", card);
        note->setObjectName(QStringLiteral("previewNote"));
        note->setWordWrap(true);
        layout->addWidget(note);
    }

    m_stepRow = new QWidget(card);
    m_stepRowLayout = new QHBoxLayout(m_stepRow);
    setEmMargins(m_stepRowLayout, 0, 0.25, 0, 0.25);
    setEmSpacing(m_stepRowLayout, 0.35);
    layout->addWidget(m_stepRow);

    // Every step takes the height of the tallest, so the card and its buttons stay put
    // from step to step.
    m_stepStack = new QStackedWidget(card);
    m_stepStack->setObjectName(QStringLiteral("steps"));
    // The order of these calls fixes the stack index: refresh() shows page step - 1, so the folder
    // step must be built first and the summary last.
    buildFolderStep(page(m_stepStack, m_pages));
    buildCompanyStep(page(m_stepStack, m_pages));
    buildIndustryStep(page(m_stepStack, m_pages));
    buildStagesStep(page(m_stepStack, m_pages));
    buildPeopleStep(page(m_stepStack, m_pages));
    buildDoneStep(page(m_stepStack, m_pages));
    layout->addWidget(m_stepStack);

    auto *footer = new QHBoxLayout();
    setEmMargins(footer, 0, 0.5, 0, 0);
    m_changeFolder = new Button(QStringLiteral("換一個資料夾"), ButtonVariant::Ghost, card);
    m_changeFolder->setObjectName(QStringLiteral("changeFolder"));
    // While the folder is closed, step 1 shows whatever m_step holds. Resetting it matters for
    // afterwards: the next folder opens at max(1, 2) = step 2 instead of the step that was left.
    // It is set before closeRoot() so that a refresh during that call already sees it.
    connect(m_changeFolder, &QPushButton::clicked, this, [this] {
        m_step = 1;
        m_store->closeRoot();
    });
    footer->addWidget(m_changeFolder);
    footer->addStretch(1);
    m_back = new Button(QStringLiteral("上一步"), ButtonVariant::Secondary, card);
    m_back->setObjectName(QStringLiteral("back"));
    connect(m_back, &QPushButton::clicked, this, [this] { goToStep(shownStep() - 1); });
    footer->addWidget(m_back);
    m_next = new Button(QStringLiteral("下一步"), ButtonVariant::Primary, card);
    m_next->setObjectName(QStringLiteral("next"));
    // Counts from the shown step, not from m_step, which can lag behind. With m_step at 1 and a
    // folder open, step 2 is on screen: shownStep() + 1 leads to 3, while m_step + 1 would stay on
    // 2.
    connect(m_next, &QPushButton::clicked, this, [this] { goToStep(shownStep() + 1); });
    footer->addWidget(m_next);
    m_create = new Button(QStringLiteral("建立並開始使用"), ButtonVariant::Primary, card);
    m_create->setObjectName(QStringLiteral("create"));
    connect(m_create, &QPushButton::clicked, this, &SetupWizard::create);
    footer->addWidget(m_create);
    layout->addLayout(footer);

    // Centred by stretches, not by an alignment flag: aligned items lose the
    // height-for-width of their wrapped texts.
    auto *centre = new QHBoxLayout();
    centre->addStretch(1);
    // The large factor gives the card nearly all the width until it meets its maximum; what is
    // left is shared equally by the two side stretches.
    centre->addWidget(card, 100);
    centre->addStretch(1);
    outer->addLayout(centre);
    // With the factor 1 above, spare height is split one to two, so 300 spare pixels put the card
    // 100 from the top rather than in the middle.
    outer->addStretch(2);

    // Connected and called last, when every widget refresh() touches exists.
    connect(m_store, &AppStore::changed, this, &SetupWizard::refresh);
    refresh();
}

// The step actually on screen. Without a folder it is 1 whatever m_step says; with one it is at
// least 2, so opening a folder moves the wizard on without a call to goToStep().
int SetupWizard::shownStep() const
{
    if (!m_store->root())
        return 1;
    return std::max(m_step, 2);
}

// Clamps to the six existing steps. With no folder open the value is only remembered, and the
// display stays on step 1.
void SetupWizard::goToStep(int step)
{
    m_step = std::clamp(step, 1, 6);
    refresh();
}

// Rebuilds all that depends on the state, and can be called repeatedly. It runs on each change of
// the company name too, so whatever is added here must not disturb someone typing.
void SetupWizard::refresh()
{
    // setLogo() and text changes can call this during construction. m_create is the last footer
    // button made, so once it is set the pages and the other buttons exist too.
    if (!m_create)
        return; // still being built
    const int step = shownStep();
    m_stepStack->setCurrentIndex(step - 1);
    // Arriving at the company step, the cursor waits in the company name.
    if (step == 2 && m_lastShownStep != 2)
        m_company->setFocus();
    m_lastShownStep = step;

    // The row of step names.
    while (QLayoutItem *item = m_stepRowLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (int i = 1; i <= 6; ++i) {
        if (i > 1)
            m_stepRowLayout->addWidget(makeLabel(QStringLiteral("—"), "tiny", m_stepRow));
        const bool current = i == step;
        const bool reached = i <= step;
        // On step 3, circles 1 and 2 are "reached", 3 is "current" and 4 to 6 are "ahead". The
        // current step also counts as reached, so it has to be tested first.
        const char *state = current ? "current" : reached ? "reached" : "ahead";
        auto *circle = makeLabel(QString::number(i), "stepCircle", m_stepRow);
        circle->setProperty("state", state);
        circle->setAlignment(Qt::AlignCenter);
        setEmFixedSize(circle, 1.4, 1.4);
        m_stepRowLayout->addWidget(circle);
        auto *name = makeLabel(QString::fromUtf8(kStepNames[i - 1]), "stepName", m_stepRow);
        name->setProperty("state", state);
        name->setObjectName(QStringLiteral("stepName%1").arg(i));
        m_stepRowLayout->addWidget(name);
    }
    m_stepRowLayout->addStretch(1);

    if (m_folderPath)
        m_folderPath->setText(m_store->root().value_or(QString()));
    QWidget *footerFocus = nullptr;
    // Noted before the visibility changes below, because Qt moves the focus away from a widget as
    // it is hidden and hasFocus() would then no longer tell.
    for (QWidget *button : {static_cast<QWidget *>(m_next), static_cast<QWidget *>(m_back), static_cast<QWidget *>(m_create)})
        if (button->hasFocus())
            footerFocus = button;
    m_changeFolder->setVisible(m_store->root().has_value());
    // Step 2 has no way back here, since step 1 means closing the folder, which is the job of
    // m_changeFolder.
    m_back->setVisible(step >= 3);
    m_next->setVisible(step >= 2 && step <= 5);
    // Only the company step holds the user back, and a name made of spaces counts as empty.
    m_next->setEnabled(step != 2 || !m_company->text().trimmed().isEmpty());
    m_create->setVisible(step == 6);
    m_create->setEnabled(!m_busy);
    // The summary reads the entries from all the steps, so it is composed anew on each refresh of
    // the last step.
    if (step == 6) {
        m_summaryIntro->setText(QStringLiteral("確認後會在 %1 建立：").arg(m_store->root().value_or(QString())));
        m_summary->setText(settingsSummary());
    }
    // The button that had the focus may be gone with the step (下一步 on the last one):
    // the step's own main button takes it, so Enter goes on working.
    if (footerFocus && !footerFocus->isVisibleTo(this)) {
        if (m_create->isVisibleTo(this))
            m_create->setFocus(Qt::OtherFocusReason);
        else if (m_next->isVisibleTo(this))
            m_next->setFocus(Qt::OtherFocusReason);
    }
}

// --- steps ---

void SetupWizard::buildFolderStep(QWidget *page)
{
    auto *layout = static_cast<QVBoxLayout *>(page->layout());
    const bool phone = AppStore::onAppleMobileDevice();
    auto *text = makeLabel(phone ? QStringLiteral("手機版將資料保存於本機『檔案 → 我的 iPhone／iPad → 案務簿』。請定期備份此資料夾，目前不會自動同步桌面資料。")
                                 : QStringLiteral("選擇存放資料的資料夾。建議放在 NAS、iCloud 或 Dropbox 同步的位置，多台電腦就能共用；之後備份只要複製整個資料夾。"),
                           nullptr, page);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto *note = makeLabel(QStringLiteral("若選到已經初始化過的資料夾，會直接開啟，不會重做設定。"), "muted", page);
    note->setWordWrap(true);
    layout->addWidget(note);
    // The missing desktop is tested first, so test mode wins over the phone wording.
    const QString label = !m_store->desktop() ? QStringLiteral("以測試模式開始")
                          : phone             ? QStringLiteral("使用手機本機資料夾")
                                              : QStringLiteral("選擇資料夾…");
    auto *choose = new Button(label, ButtonVariant::Primary, page);
    choose->setObjectName(QStringLiteral("chooseFolder"));
    // No step change is needed here: once root() has a value, the next refresh shows step 2 or
    // later.
    connect(choose, &QPushButton::clicked, this, [this] { m_store->chooseRoot(); });
    layout->addWidget(choose, 0, Qt::AlignLeft);
    layout->addStretch(0);
}

void SetupWizard::buildCompanyStep(QWidget *page)
{
    auto *layout = static_cast<QVBoxLayout *>(page->layout());
    m_folderPath = makeLabel(QString(), "path", page);
    m_folderPath->setObjectName(QStringLiteral("folderPath"));
    m_folderPath->setWordWrap(true);
    m_folderPath->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_folderPath);

    m_company = new TextInput(page);
    m_company->setObjectName(QStringLiteral("companyName"));
    m_company->setPlaceholderText(QStringLiteral("例：青禾設計"));
    // textChanged also reports text set by code, so the state of the Next button follows the field
    // in either case.
    connect(m_company, &QLineEdit::textChanged, this, &SetupWizard::refresh);
    layout->addWidget(new LabeledField(QStringLiteral("公司名稱"), m_company,
                                       QStringLiteral("會顯示在側欄與日後的列印文件上"), page));

    m_prefix = new TextInput(page);
    m_prefix->setObjectName(QStringLiteral("casePrefix"));
    m_prefix->setText(QStringLiteral("CVC"));
    // textEdited reports only the user's edits, so the setText() below cannot call this handler
    // again. The blocker also holds back textChanged for the correction.
    connect(m_prefix, &QLineEdit::textEdited, this, [this](const QString &typed) {
        const QString cleaned = cleanPrefix(typed);
        if (cleaned != typed) {
            const QSignalBlocker block(m_prefix);
            m_prefix->setText(cleaned);
        }
    });
    layout->addWidget(new LabeledField(QStringLiteral("案號前綴"), m_prefix,
                                       QStringLiteral("案號會是「前綴-日期-流水號」，例如 CVC-20260919-0001；只能英數"), page));

    auto *logoRow = new QWidget(page);
    auto *logoLayout = new QHBoxLayout(logoRow);
    logoLayout->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(logoLayout, 0.75);
    m_logoPreview = new QLabel(logoRow);
    m_logoPreview->setObjectName(QStringLiteral("logoPreview"));
    m_logoPreview->setAccessibleName(QStringLiteral("logo 預覽"));
    setEmFixedSize(m_logoPreview, 4, 4);
    m_logoPreview->setScaledContents(true);
    logoLayout->addWidget(m_logoPreview);
    auto *pick = new Button(QStringLiteral("選擇 PNG 檔…"), ButtonVariant::Secondary, logoRow);
    pick->setObjectName(QStringLiteral("pickLogo"));
    connect(pick, &QPushButton::clicked, this, &SetupWizard::pickLogo);
    logoLayout->addWidget(pick);
    m_removeLogo = new Button(QStringLiteral("移除"), ButtonVariant::Ghost, logoRow);
    m_removeLogo->setObjectName(QStringLiteral("removeLogo"));
    connect(m_removeLogo, &QPushButton::clicked, this, [this] { setLogo(std::nullopt); });
    logoLayout->addWidget(m_removeLogo);
    logoLayout->addStretch(1);
    layout->addWidget(new LabeledField(QStringLiteral("Logo（選填，PNG）"), logoRow,
                                       QStringLiteral("會存成資料夾裡的 logo.png"), page));
    layout->addStretch(0);
    // Puts the preview and the remove button into their empty state; the refresh() inside returns
    // early at this point.
    setLogo(std::nullopt);
}

// Leaving the dialog without a file, or a file that cannot be opened, keeps the logo chosen
// before. The content is checked in setLogo().
void SetupWizard::pickLogo()
{
    const auto file = m_services->chooseOpenFile(this, QStringLiteral("選擇 Logo"),
                                                 QStringLiteral("PNG 圖片 (*.png)"), StartFolder::Pictures);
    if (!file)
        return;
    QFile f(*file);
    if (!f.open(QIODevice::ReadOnly)) {
        m_store->notify(QStringLiteral("無法讀取圖片檔"), QStringLiteral("error"));
        return;
    }
    setLogo(f.readAll());
}

// Takes the encoded bytes, or nullopt to remove the logo. Decoding comes first, so data Qt cannot
// read leaves the earlier logo and its preview as they were. The original bytes are kept for
// create(), not the decoded picture.
void SetupWizard::setLogo(const std::optional<QByteArray> &bytes)
{
    QPixmap preview;
    if (bytes && !preview.loadFromData(*bytes)) {
        m_store->notify(QStringLiteral("這個檔案不是可讀的圖片"), QStringLiteral("error"));
        return;
    }
    m_logoBytes = bytes;
    m_logoPreview->setPixmap(preview);
    setStyleProperty(m_logoPreview, "role", bytes ? QVariant() : QVariant(QStringLiteral("logoEmpty")));
    m_removeLogo->setVisible(bytes.has_value());
    refresh();
}

void SetupWizard::buildIndustryStep(QWidget *page)
{
    auto *layout = static_cast<QVBoxLayout *>(page->layout());
    auto *text = makeLabel(QStringLiteral("你是哪一行？這決定案件裡「項目」的欄位與預設階段名稱，之後在設定頁可以改階段名稱。"),
                           nullptr, page);
    text->setWordWrap(true);
    layout->addWidget(text);
    for (const IndustryTemplate &t : industryTemplates()) {
        // The id is captured by value, so the card's callback does not depend on the loop's
        // reference.
        auto *card = new ChoiceCard(qs(t.name), qs(t.description), [this, id = t.id] { chooseIndustry(id); }, page);
        card->setObjectName(QStringLiteral("industry-") + qs(t.id));
        m_industryCards[t.id] = card;
        layout->addWidget(card);
    }
    layout->addStretch(0);
    // Marks the industry m_industry already holds, without going through chooseIndustry(), whose
    // widgets on the stages page are not built yet.
    for (auto &[id, card] : m_industryCards)
        static_cast<ChoiceCard *>(card)->setChosen(id == m_industry);
}

// Replaces the stage names and hidden stages with the template's defaults, including whatever was
// typed or ticked on the stages page. Pressing the card already chosen does the same.
void SetupWizard::chooseIndustry(const std::string &id)
{
    m_industry = id;
    const IndustryTemplate &t = getIndustryTemplate(id);
    m_stageLabels.clear();
    for (const auto &[status, label] : t.defaultStatusLabels)
        m_stageLabels[status] = qs(label);
    m_hidden = t.defaultHiddenStatuses;
    for (auto &[key, card] : m_industryCards)
        static_cast<ChoiceCard *>(card)->setChosen(key == id);
    for (auto &[status, input] : m_stageInputs) {
        const QSignalBlocker block(input);
        const auto it = m_stageLabels.find(status);
        // A status the template does not name gets an empty field, so its placeholder shows the
        // general name.
        input->setText(it == m_stageLabels.end() ? QString() : it->second);
    }
    for (auto &[status, box] : m_hideBoxes) {
        // Without the blocker each changed box would run its toggled handler, which rewrites
        // m_hidden while this loop is still reading it.
        const QSignalBlocker block(box);
        box->setChecked(std::find(m_hidden.begin(), m_hidden.end(), status) != m_hidden.end());
    }
    refresh();
}

// Each field and box writes straight into m_stageLabels and m_hidden, keyed by status. The widgets
// are also kept by key so that chooseIndustry() can refill them.
void SetupWizard::buildStagesStep(QWidget *page)
{
    auto *layout = static_cast<QVBoxLayout *>(page->layout());
    auto *text = makeLabel(QStringLiteral("案件會經過這些階段。可以改名（留空用預設），用不到的勾「隱藏」，之後在設定頁都能再改。"),
                           nullptr, page);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto *grid = new QGridLayout();
    setEmSpacing(grid, 1, 0.4);
    int index = 0;
    for (const Label &status : caseStatuses()) {
        const std::string key(status.key);
        auto *input = new TextInput(page);
        input->setObjectName(QStringLiteral("stage-") + qs(key));
        input->setPlaceholderText(qs(status.text));
        input->setAccessibleName(qs(status.text));
        connect(input, &QLineEdit::textEdited, this, [this, key](const QString &value) {
            // An emptied field drops its entry instead of storing an empty name, so the status
            // falls back to its default and is not counted as renamed.
            if (value.isEmpty())
                m_stageLabels.erase(key);
            else
                m_stageLabels[key] = value;
        });
        auto *hide = new QCheckBox(QStringLiteral("隱藏"), page);
        hide->setObjectName(QStringLiteral("hide-") + qs(key));
        connect(hide, &QCheckBox::toggled, this, [this, key](bool on) {
            // Erasing before adding keeps a key from appearing twice, even if the template had
            // already hidden it.
            std::erase(m_hidden, key);
            if (on)
                m_hidden.push_back(key);
        });
        // Two statuses share a row, each taking a field and a box. Index 3 lands in row 1, with
        // its field in column 2 and its box in column 3; the stretch below goes to the field
        // columns 0 and 2.
        const int row = index / 2;
        const int column = (index % 2) * 2;
        grid->addWidget(input, row, column);
        grid->addWidget(hide, row, column + 1);
        m_stageInputs[key] = input;
        m_hideBoxes[key] = hide;
        ++index;
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);
    layout->addStretch(0);
}

void SetupWizard::buildPeopleStep(QWidget *page)
{
    auto *layout = static_cast<QVBoxLayout *>(page->layout());
    auto *row = new QHBoxLayout();
    setEmSpacing(row, 1);
    m_staff = new TextArea(page, 10);
    m_staff->setObjectName(QStringLiteral("staff"));
    m_staff->setPlaceholderText(QStringLiteral("例：\n林師傅\n王小姐"));
    row->addWidget(new LabeledField(QStringLiteral("負責人（每行一位）"), m_staff,
                                    QStringLiteral("建案件時可從清單選；留空則手動輸入"), page));
    m_factories = new TextArea(page, 10);
    m_factories->setObjectName(QStringLiteral("factories"));
    m_factories->setPlaceholderText(QStringLiteral("例：\n宏盛窗簾工廠\n北區捲簾製造"));
    row->addWidget(new LabeledField(QStringLiteral("常用工廠（每行一間）"), m_factories,
                                    QStringLiteral("下單時可從清單選"), page));
    layout->addLayout(row);
    layout->addStretch(0);
}

// The introduction and the first list entry start empty; refresh() fills them when step 6 is
// shown.
void SetupWizard::buildDoneStep(QWidget *page)
{
    auto *layout = static_cast<QVBoxLayout *>(page->layout());
    m_summaryIntro = makeLabel(QString(), nullptr, page);
    m_summaryIntro->setWordWrap(true);
    layout->addWidget(m_summaryIntro);
    auto *list = new QGridLayout();
    setEmMargins(list, 0.5, 0, 0, 0);
    setEmSpacing(list, 0.5);
    list->setColumnStretch(1, 1);
    m_summary = makeLabel(QString(), nullptr, page);
    m_summary->setObjectName(QStringLiteral("summary"));
    m_summary->setWordWrap(true);
    const QString rest[] = {QStringLiteral("customers.json（空）"), QStringLiteral("cases/（空）")};
    for (int row = 0; row < 3; ++row) {
        list->addWidget(makeLabel(QStringLiteral("•"), nullptr, page), row, 0, Qt::AlignTop);
        // Row 0 is the live summary, so the fixed texts are shifted by one: row 1 takes rest[0]
        // and row 2 takes rest[1].
        list->addWidget(row == 0 ? m_summary : makeLabel(rest[row - 1], nullptr, page), row, 1);
    }
    layout->addLayout(list);
    auto *legacy = makeLabel(QStringLiteral("舊版網頁的案件可在「設定」頁匯入。"), "muted", page);
    layout->addWidget(legacy);
    layout->addStretch(0);
}

// One entry per line, trimmed, in the order typed; blank lines are dropped and repeated names
// kept. A name, an empty line and a second name give two entries.
std::vector<std::string> SetupWizard::lines(const QPlainTextEdit *edit) const
{
    std::vector<std::string> result;
    for (const QString &line : edit->toPlainText().split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            result.push_back(u8s(trimmed));
    }
    return result;
}

// Describes what create() would send, using the same sources and the same lines() helper so that
// the counts agree with the request.
QString SetupWizard::settingsSummary() const
{
    // The name can be empty when the wizard was started beyond the company step; a general word
    // then stands in its place.
    const QString name = m_company->text().trimmed();
    int renamed = 0;
    for (const auto &[status, label] : m_stageLabels)
        if (!label.isEmpty())
            ++renamed;
    return QStringLiteral("settings.json（%1、%2%3、%4 個階段改名、%5 個隱藏階段、%6 位負責人、%7 間工廠）")
        .arg(name.isEmpty() ? QStringLiteral("公司名稱") : name)
        .arg(qs(getIndustryTemplate(m_industry).name))
        .arg(m_logoBytes ? QStringLiteral("、logo.png") : QString())
        .arg(renamed)
        .arg(m_hidden.size())
        .arg(lines(m_staff).size())
        .arg(lines(m_factories).size());
}

// Gathers the entries into one request and runs initialize() on it. A failure leaves the wizard
// open with its entries intact.
void SetupWizard::create()
{
    InitializeRequest request;
    request.companyName = u8s(m_company->text().trimmed());
    request.logo = m_logoBytes;
    request.industry = m_industry;
    // An emptied prefix field falls back to the value the field started with.
    request.caseNumberPrefix = m_prefix->text().isEmpty() ? "CVC" : u8s(m_prefix->text());
    // Going through caseStatuses() rather than the map sends the names in the order of the stages
    // and leaves out keys that are not a case status. Names filled in by the industry template are
    // sent as well.
    for (const Label &status : caseStatuses()) {
        const auto it = m_stageLabels.find(std::string(status.key));
        if (it != m_stageLabels.end() && !it->second.isEmpty())
            request.statusLabels.emplace_back(std::string(status.key), u8s(it->second));
    }
    request.hiddenStatuses = m_hidden;
    request.assignees = lines(m_staff);
    request.factories = lines(m_factories);
    // Set before the refresh, which disables the create button for as long as initialize() runs.
    m_busy = true;
    refresh();
    // The wizard may be destroyed before initialize() returns, for instance when the window reacts
    // to the new state. QPointer then turns null, and no member may be touched any more.
    QPointer<SetupWizard> alive(this);
    try {
        m_store->initialize(request);
    } catch (const std::exception &) {
        // The store has shown the failure; every entry stays for another try.
    }
    if (alive) {
        m_busy = false;
        refresh();
    }
}

} // namespace corvane::ui
