/*
 * Builds the help page once, in the constructor, as a centred column of sections with fixed text.
 * One part stays live: the box with the data folder's path, which refresh() rewrites on each
 * change the store reports. The links and the contact button all end in open(), which hands the
 * address to the services and, when that fails, shows it to the user in a notice.
 */
#include "views/help/help_view.h"

#include "identity.h"
#include "store/app_store.h"
#include "views/kit/elements.h"
#include "views/kit/services.h"
#include "views/kit/theme.h"

#include <QHBoxLayout>
#include <QUrl>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

// The text is taken as HTML as it stands, so callers escape whatever is not markup of their own.
// Setting the format explicitly keeps Qt from guessing it from the content.
QLabel *richLine(const QString &html, QWidget *parent)
{
    auto *label = makeLabel(QString(), "small", parent);
    label->setTextFormat(Qt::RichText);
    label->setText(html);
    label->setWordWrap(true);
    return label;
}

// A bullet: "・" then the text.
QLabel *bullet(const QString &html, QWidget *parent)
{
    return richLine(QStringLiteral("・") + html, parent);
}

} // namespace

HelpView::HelpView(const PageContext &context, QWidget *parent) : Page(context, parent)
{
    setObjectName(QStringLiteral("helpView"));
    // A click on the page gives it the focus, while Tab passes over it to the controls inside.
    setFocusPolicy(Qt::ClickFocus);
    auto *outer = new QHBoxLayout(this);
    usePageMargins(outer);
    QWidget *column = addCentredColumn(outer, this, 48);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(layout, 1);

    // Each makeSection() call points this at the layout of the section it made, so a section's
    // widgets have to be added before the next section is created.
    QVBoxLayout *body = nullptr;
    layout->addWidget(makeSection(QStringLiteral("快速上手"), column, &body));
    // Pairs of heading and explanation, kept as narrow literals and decoded with fromUtf8() below.
    const char *const steps[][2] = {
        {"建立客戶與案件", "「案件」→「＋ 新增案件」。客戶可以在同一個視窗裡新建；案號會自動編號。"},
        {"登錄項目", "案件的「項目」分頁逐一登錄窗戶（或工項）：空間、尺寸、類型。窗簾模板會自動展開下單清單。"},
        {"建立下單資料庫",
         "窗簾模板可在側欄「下單資料庫」建立常用工廠、品牌、系列、品號、色號與下單規格；案件的「進度與下單」可直接選用並保留當時的品項資料。"},
        {"報價與簽名", "「報價」分頁從項目預填品項，填單價後列印 PDF 或當面簽名；啟用線上簽署後可產生 LINE 連結讓客戶手機簽。"},
        {"追蹤進度",
         "「進度與下單」記錄丈量、工廠、安裝日期與下單勾選；日期旁的 📅 可加入系統行事曆；「行程」頁彙整所有未完成的日期。"},
        {"照片與附件", "丈量照片、報價單、合約直接放進案件，檔案存在案件資料夾的 photos/ 與 attachments/。"},
    };
    // The bound is written out and has to match the number of rows in steps: a larger one would
    // read past the array, a smaller one would leave steps out. The shown number is the index plus
    // one, so steps[0] appears as 1.
    for (int i = 0; i < 6; ++i) {
        auto *row = new QHBoxLayout();
        setEmSpacing(row, 0.75);
        auto *number = makeLabel(QString::number(i + 1), "stepNumber", column);
        number->setAlignment(Qt::AlignCenter);
        setEmFixedSize(number, 1.6, 1.6);
        // Keeps the number beside the heading when the explanation wraps over several lines.
        row->addWidget(number, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout();
        texts->setSpacing(0);
        texts->addWidget(makeLabel(QString::fromUtf8(steps[i][0]), "strong", column));
        auto *text = makeLabel(QString::fromUtf8(steps[i][1]), "small", column);
        text->setWordWrap(true);
        texts->addWidget(text);
        row->addLayout(texts, 1);
        body->addLayout(row);
    }

    layout->addWidget(makeSection(QStringLiteral("備份與多台電腦"), column, &body));
    body->addWidget(makeLabel(QStringLiteral("所有資料都在這個資料夾："), "small", column));
    // Starts empty; the refresh() at the end of the constructor puts in the first path.
    m_folder = makeCodeBox(QString(), "helpFolder", column, QStringLiteral("資料夾位置"));
    body->addWidget(m_folder);
    body->addWidget(bullet(QStringLiteral("<b>備份</b>：在「設定」→「備份」按「立即備份…」，整個資料夾會存成一個 zip 檔並逐一檢查；"
                                          "勾選「每天自動備份到這台電腦」則每天自動備份一次。同步資料夾會把誤刪或損壞的檔案同步到每台電腦，"
                                          "所以不能代替備份。要取回資料時按「從備份還原…」，還原到一個新的空資料夾。"), column));
    body->addWidget(bullet(QStringLiteral("<b>多台電腦</b>：每台都在啟動時選同一個同步資料夾。兩台同時改同一個案件時，程式會提示重新載入，不會互相覆蓋。"),
                           column));
    body->addWidget(bullet(QStringLiteral("<b>搬家</b>：把資料夾複製到新電腦，啟動時選它，設定、客戶、案件、照片全部跟著走。"), column));

    layout->addWidget(makeSection(QStringLiteral("隱私"), column, &body));
    body->addWidget(bullet(QStringLiteral("程式不需要帳號，資料只存在你選的資料夾，不會上傳到我們的伺服器。"), column));
    body->addWidget(bullet(QStringLiteral("只有兩個情況會連網：<b>檢查更新</b>（只傳版本號），以及你在設定頁<b>啟用線上簽署</b>後產生 LINE 連結"
                                          "（上傳那一份報價的內容，連結 14 天有效，簽署資料保留 90 天後刪除）。"),
                           column));
    body->addWidget(bullet(QStringLiteral("不蒐集使用行為、不放追蹤碼。"), column));

    layout->addWidget(makeSection(QStringLiteral("手機與雲端版"), column, &body));
    body->addWidget(bullet(QStringLiteral("<b>現在手機能做的</b>：客戶用 LINE 連結在手機簽報價單；丈量、安裝日期按 📅 加進手機行事曆。"), column));

    layout->addWidget(makeSection(QStringLiteral("聯絡與支援"), column, &body));
    const QString lineUrl = QString::fromUtf8(identity::supportLineUrl);
    const QString email = QString::fromUtf8(identity::supportEmail);
    // Both values go into one arg() call, which replaces the markers in a single pass. With
    // chained calls, a percent sequence inside the address, such as %20, could be taken for a
    // marker. Escaping keeps a quote or an ampersand from breaking the attribute.
    auto *line = richLine(QStringLiteral("LINE：<a href=\"%1\">%2</a>（安裝協助、功能建議、問題回報）")
                              .arg(lineUrl.toHtmlEscaped(), QString::fromUtf8(identity::supportLineId).toHtmlEscaped()),
                          column);
    line->setObjectName(QStringLiteral("supportLine"));
    auto *mail = richLine(QStringLiteral("Email：<a href=\"mailto:%1\">%2</a>").arg(email.toHtmlEscaped(), email.toHtmlEscaped()),
                          column);
    mail->setObjectName(QStringLiteral("supportEmail"));
    for (QLabel *label : {line, mail}) {
        // These flags replace the label's defaults and let the keyboard reach the links too.
        label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        // A label emits linkActivated only while it does not open external links itself, which is
        // the default; that is how a failed link gets its notice from open().
        connect(label, &QLabel::linkActivated, this, [this](const QString &link) { open(QUrl(link)); });
        body->addWidget(label);
    }
    auto *version = makeLabel(QStringLiteral("案務簿 v%1").arg(QString::fromUtf8(identity::version)), "muted", column);
    version->setObjectName(QStringLiteral("helpVersion"));
    body->addWidget(version);
    auto *contact = new Button(QStringLiteral("用 LINE 聯絡"), ButtonVariant::Secondary, column);
    contact->setObjectName(QStringLiteral("contactSupport"));
    connect(contact, &QPushButton::clicked, this, &HelpView::contactSupport);
    // The alignment keeps the button at its own width instead of stretching it across the column.
    body->addWidget(contact, 0, Qt::AlignLeft);
    // Takes up the spare height, so the sections stay together at the top.
    layout->addStretch(1);

    // The signal covers later changes only, so the present state is fetched by the direct call
    // that follows.
    connect(store(), &AppStore::changed, this, &HelpView::refresh);
    refresh();
}

QWidget *HelpView::initialFocus() const
{
    // The page from its top: the first control is far down.
    return const_cast<HelpView *>(this);
}

// The root is dereferenced only when there is one; before a folder is chosen the box says so
// instead of staying blank.
void HelpView::refresh()
{
    m_folder->setText(store()->root() ? *store()->root() : QStringLiteral("（尚未選擇資料夾）"));
}

void HelpView::contactSupport()
{
    open(QUrl(QString::fromUtf8(identity::supportLineUrl)));
}

void HelpView::open(const QUrl &url)
{
    // Without a browser or mail program nothing would happen at all: say where to go.
    if (!services()->openUrl(url))
        store()->notify(QStringLiteral("無法開啟連結，請自行前往：%1")
                            .arg(url.scheme() == u"mailto" ? url.path() : url.toString()),
                        QStringLiteral("error"));
}

} // namespace corvane::ui
