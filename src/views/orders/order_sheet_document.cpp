// The factory order sheets: blocks laid out once per device, then placed on A4 pages.
#include "views/orders/order_sheet_document.h"

#include "model/quotes.h"
#include "model/utf8.h"
#include "store/app_store.h"
#include "views/kit/document_fonts.h"
#include "views/kit/elements.h"

#include <QDate>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>

namespace corvane::ui {

namespace {

// Layout is done in points, 72 to an inch of 25.4 mm; 14 mm gives 39.7, an A4 width of 210 mm
// gives 595.3.
constexpr double kMm = 72.0 / 25.4;
constexpr double kMargin = 14 * kMm;
constexpr double kFooter = 18; // room kept at the bottom for the page line
constexpr double kBase = 9.75;
constexpr double kSmall = 8.25;
constexpr double kCellGap = 5;

const QColor kInk(0x11, 0x18, 0x27);
const QColor kGrey(0x6b, 0x72, 0x80);
const QColor kRule(0xe5, 0xe7, 0xeb);
const QColor kShade(0xf3, 0xf4, 0xf6);

enum class Kind { Header, CaseHeading, TableHeading, Row };

// The table's columns: heading and share of the width, in points.
struct Column {
    const char16_t *heading;
    double width;
};
// layoutSheet matches a row's cells to these columns by position, so both lists change together,
// as do the tests that set columns 0 and 3 in bold. A width of 0 takes what the other columns
// leave.
constexpr Column kColumns[] = {
    {u"窗號／位置", 52}, {u"項目", 44},  {u"品牌／系列／品名", 92}, {u"品號／色號", 62}, {u"寬 × 高", 58},
    {u"數量", 40},        {u"操作／安裝", 50}, {u"窗簾種類", 44},       {u"備註", 0},
};
constexpr int kColumnCount = static_cast<int>(std::size(kColumns));

QString lines(std::initializer_list<std::string> parts)
{
    QStringList out;
    for (const std::string &part : parts)
        if (!part.empty())
            out << qs(part);
    return out.join(QLatin1Char('\n'));
}

} // namespace

// A piece kept whole when pages are filled, its height measured in points. The closure gets its
// top from the paper's edge, margin included, and may run more than once, since a table heading
// can stand on several pages.
struct OrderSheetDocument::Block {
    Kind kind = Kind::Row;
    int sheet = 0;
    double height = 0;
    std::function<void(QPainter &, double top)> paint;
};

// The top counts from the upper margin; paintPage adds kMargin. One index into m_blocks may occur
// on several pages.
struct OrderSheetDocument::Placed {
    int page = 0;
    double top = 0;
    int block = 0;
};

// Takes and returns points and applies m_px itself, so measured heights and painted boxes agree.
// It keeps the device's address without owning it: the device must outlive each Pen, also the
// copies in the paint closures.
class OrderSheetDocument::Pen {
public:
    Pen(const QPaintDevice *device, double px) : m_device(device), m_px(px) {}

    // The size stays free of m_px, because Qt scales a point size by the resolution of the device
    // it measures or paints on.
    QFont font(double size, bool bold = false) const
    {
        QFont f;
        f.setFamilies(documentFamilies());
        f.setPointSizeF(size);
        f.setBold(bold);
        return f;
    }
    // Must wrap with the same flag as text(), or lines would break elsewhere and outgrow their
    // box. Empty text counts as one line, so a row of empty cells keeps its height; the 1e6 leaves
    // the height unbounded.
    double height(const QFont &f, double width, const QString &text) const
    {
        const QFontMetricsF metrics(f, const_cast<QPaintDevice *>(m_device));
        if (text.isEmpty())
            return metrics.height() / m_px;
        return metrics.boundingRect(QRectF(0, 0, width * m_px, 1e6), Qt::TextWrapAnywhere, text).height() / m_px;
    }
    double lineHeight(const QFont &f) const
    {
        return QFontMetricsF(f, const_cast<QPaintDevice *>(m_device)).height() / m_px;
    }
    double width(const QFont &f, const QString &text) const
    {
        return QFontMetricsF(f, const_cast<QPaintDevice *>(m_device)).horizontalAdvance(text) / m_px;
    }
    void text(QPainter &p, const QRectF &box, int flags, const QString &text, const QFont &f, const QColor &c) const
    {
        p.setFont(f);
        p.setPen(c);
        // Codes and sizes have no spaces to break at: wrap anywhere rather than cut.
        p.drawText(QRectF(box.x() * m_px, box.y() * m_px, box.width() * m_px, box.height() * m_px),
                   flags | Qt::TextWrapAnywhere, text);
    }
    void fill(QPainter &p, const QRectF &box, const QColor &c) const
    {
        p.fillRect(QRectF(box.x() * m_px, box.y() * m_px, box.width() * m_px, box.height() * m_px), c);
    }
    // Keeps the proportions, flush left and centred in height: a 200 by 100 logo in a box of 42
    // points becomes 42 by 21, 10.5 points down. A null image draws nothing, so the header may
    // pass a box of no size.
    void image(QPainter &p, const QRectF &box, const QImage &image) const
    {
        if (image.isNull())
            return;
        const QSizeF fitted = QSizeF(image.size()).scaled(box.size() * m_px, Qt::KeepAspectRatio);
        const double y = box.y() * m_px + (box.height() * m_px - fitted.height()) / 2;
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(QPointF(box.x() * m_px, y), fitted), image);
    }

private:
    const QPaintDevice *m_device;
    double m_px;
};

// Copies the shop's details, so later changes to the settings do not reach an open preview.
// Without settings the company name is empty and effectiveQuoteDefaults gets a null pointer.
OrderSheetPrintData orderSheetPrintData(const AppStore &store, OrderSheets sheets, const QDate &today)
{
    OrderSheetPrintData data;
    data.sheets = std::move(sheets);
    const Settings *settings = store.settings() ? &*store.settings() : nullptr;
    data.companyName = settings ? qs(settings->companyName) : QString();
    const QuoteDefaults defaults = effectiveQuoteDefaults(settings);
    QStringList contact;
    if (!defaults.phone.empty())
        contact << QStringLiteral("電話 ") + qs(defaults.phone);
    if (!defaults.taxId.empty())
        contact << QStringLiteral("統編 ") + qs(defaults.taxId);
    data.contact = contact.join(QChar(0x3000));
    data.address = qs(defaults.address);
    // Bytes that fromData cannot decode give a null image, and the header then reserves no room
    // for a logo.
    if (!store.logo().isEmpty())
        data.logo = QImage::fromData(store.logo());
    data.date = formatDisplayDate(today.toString(Qt::ISODate));
    return data;
}

// Two passes: layoutSheet turns the sheets into measured blocks, then the loop gives each block a
// page and a top. The scale comes from the device, 300 dpi giving 4.17 pixels per point, so
// paintPage needs a painter on a device like it. The header's closure captures the this pointer,
// so the document must stay where it was built.
OrderSheetDocument::OrderSheetDocument(const OrderSheetPrintData &data, const QPaintDevice *device)
    : m_data(data), m_device(device), m_px(device->logicalDpiY() / 72.0)
{
    const Pen pen(m_device, m_px);
    for (size_t s = 0; s < m_data.sheets.sheets.size(); ++s)
        layoutSheet(pen, m_data.sheets.sheets[s], static_cast<int>(s));

    // Each sheet from a page of its own; a case's heading keeps its table's heading and
    // first line with it; a line that does not fit goes on under the heading again.
    const double usable = pageSize().height() - 2 * kMargin - kFooter;
    int page = -1;
    double y = 0;
    int tableHeading = -1;
    std::vector<int> sheetOfPage;
    for (int b = 0; b < static_cast<int>(m_blocks.size()); ++b) {
        const Block &block = m_blocks[static_cast<size_t>(b)];
        if (block.kind == Kind::TableHeading)
            tableHeading = b;
        // A case heading counts the next two blocks too, its table heading and first row: with 38,
        // 20 and 30 points it moves on unless 88 are left.
        double needed = block.height;
        if (block.kind == Kind::CaseHeading)
            for (int n = b + 1; n < static_cast<int>(m_blocks.size()) && n <= b + 2; ++n)
                needed += m_blocks[static_cast<size_t>(n)].height;
        const bool newSheet = block.kind == Kind::Header;
        // About 744.5 points are usable: at y = 700 a row of 50 would end at 750 and opens a new
        // page. The y > 0 test keeps a block taller than a page from leaving an empty page before
        // it.
        if (newSheet || (y > 0 && y + needed > usable)) {
            ++page;
            y = 0;
            sheetOfPage.push_back(block.sheet);
            if (block.kind == Kind::Row && tableHeading >= 0) {
                m_placed.push_back({page, y, tableHeading});
                y += m_blocks[static_cast<size_t>(tableHeading)].height;
            }
        }
        m_placed.push_back({page, y, b});
        y += block.height;
    }
    // Without sheets page is still -1, and the count becomes 1: a blank page without a footer.
    m_pageCount = std::max(1, page + 1);
    // Waits for the placing, since a sheet's page count is known only then. Numbers restart with
    // each sheet: sheetOfPage {0, 0, 1} reads 1/2, 2/2, 1/1.
    for (int p = 0; p < static_cast<int>(sheetOfPage.size()); ++p) {
        const int sheet = sheetOfPage[static_cast<size_t>(p)];
        const auto first = std::find(sheetOfPage.begin(), sheetOfPage.end(), sheet) - sheetOfPage.begin();
        const auto count = std::count(sheetOfPage.begin(), sheetOfPage.end(), sheet);
        m_pageFooters.push_back(QStringLiteral("%1　下單單　第 %2／%3 頁")
                                    .arg(qs(m_data.sheets.sheets[static_cast<size_t>(sheet)].factory))
                                    .arg(p - first + 1)
                                    .arg(count));
    }
}

OrderSheetDocument::~OrderSheetDocument() = default;

QSizeF OrderSheetDocument::pageSize()
{
    return {210 * kMm, 297 * kMm};
}

// Appends blocks in the order the placing relies on: header, then per case its heading, the table
// heading and the rows. Everything is measured here; the closures copy the results and the Pen,
// which is a local of the constructor and gone when a page is painted.
void OrderSheetDocument::layoutSheet(const Pen &pen, const OrderSheet &sheet, int sheetIndex)
{
    const double left = kMargin;
    const double width = pageSize().width() - 2 * kMargin;

    // The shop at the left, the factory and the day at the right, a thick rule.
    {
        const QFont name = pen.font(14, true);
        const QFont small = pen.font(kSmall);
        const QFont title = pen.font(17, true);
        const QFont factory = pen.font(12, true);
        const QString factoryLine = QStringLiteral("工廠：") + qs(sheet.factory);
        const QString dateLine = QStringLiteral("下單日期 ") + m_data.date;
        const double logo = m_data.logo.isNull() ? 0 : 42;
        // As wide as the widest line plus 4 points, at most 45 percent of the width, about 232. A
        // longer factory name wraps, so its height is measured at this width.
        const double rightWidth = std::min(width * 0.45, std::max({pen.width(title, QStringLiteral("下單單")),
                                                                    pen.width(factory, factoryLine),
                                                                    pen.width(small, dateLine)}) + 4);
        const double textLeft = left + (logo > 0 ? logo + 10 : 0);
        const double textWidth = width - rightWidth - (textLeft - left) - 12;
        const double nameHeight = pen.height(name, textWidth, m_data.companyName);
        const double contactHeight = m_data.contact.isEmpty() ? 0 : pen.height(small, textWidth, m_data.contact);
        const double addressHeight = m_data.address.isEmpty() ? 0 : pen.height(small, textWidth, m_data.address);
        const double factoryHeight = pen.height(factory, rightWidth, factoryLine);
        const double leftHeight = std::max(logo, nameHeight + 2 + contactHeight + addressHeight);
        const double rightHeight = pen.lineHeight(title) + 2 + factoryHeight + pen.lineHeight(small);
        const double body = std::max(leftHeight, rightHeight);
        Block block;
        block.kind = Kind::Header;
        block.sheet = sheetIndex;
        // 8 points free, the rule of 2.25, 10 free below. The closure draws the rule at body + 8,
        // so both change together.
        block.height = body + 8 + 2.25 + 10;
        block.paint = [=, this](QPainter &p, double top) {
            pen.image(p, QRectF(left, top, logo, logo), m_data.logo);
            double y = top;
            pen.text(p, QRectF(textLeft, y, textWidth, nameHeight), Qt::AlignLeft, m_data.companyName, name, kInk);
            y += nameHeight + 2;
            if (contactHeight > 0) {
                pen.text(p, QRectF(textLeft, y, textWidth, contactHeight), Qt::AlignLeft, m_data.contact, small, kGrey);
                y += contactHeight;
            }
            if (addressHeight > 0)
                pen.text(p, QRectF(textLeft, y, textWidth, addressHeight), Qt::AlignLeft, m_data.address, small, kGrey);
            const double rx = left + width - rightWidth;
            double ry = top;
            pen.text(p, QRectF(rx, ry, rightWidth, pen.lineHeight(title)), Qt::AlignRight, QStringLiteral("下單單"), title,
                     kInk);
            ry += pen.lineHeight(title) + 2;
            pen.text(p, QRectF(rx, ry, rightWidth, factoryHeight), Qt::AlignRight, factoryLine, factory, kInk);
            ry += factoryHeight;
            pen.text(p, QRectF(rx, ry, rightWidth, pen.lineHeight(small)), Qt::AlignRight, dateLine, small, kGrey);
            pen.fill(p, QRectF(left, top + body + 8, width, 2.25), kInk);
        };
        m_blocks.push_back(block);
    }

    double widths[kColumnCount];
    double fixed = 0;
    for (int i = 0; i < kColumnCount; ++i)
        fixed += kColumns[i].width;
    // The open column gets the rest: 515.9 points between the margins, less 442 of fixed widths
    // and eight gaps of 5, leave about 33.9.
    for (int i = 0; i < kColumnCount; ++i)
        widths[i] = kColumns[i].width > 0 ? kColumns[i].width : width - fixed - (kColumnCount - 1) * kCellGap;
    double xs[kColumnCount];
    xs[0] = left;
    for (int i = 1; i < kColumnCount; ++i)
        xs[i] = xs[i - 1] + widths[i - 1] + kCellGap;
    const QFont head = pen.font(kSmall, true);
    const QFont cell = pen.font(kSmall);
    const QFont bold = pen.font(kSmall, true);

    Block tableHeading;
    tableHeading.kind = Kind::TableHeading;
    tableHeading.sheet = sheetIndex;
    double headHeight = 0;
    for (int i = 0; i < kColumnCount; ++i)
        headHeight = std::max(headHeight, pen.height(head, widths[i], QString::fromUtf16(kColumns[i].heading)));
    tableHeading.height = headHeight + 4 + 1.5 + 2;
    tableHeading.paint = [=](QPainter &p, double top) {
        for (int i = 0; i < kColumnCount; ++i)
            pen.text(p, QRectF(xs[i], top, widths[i], headHeight), Qt::AlignLeft | Qt::AlignBottom,
                     QString::fromUtf16(kColumns[i].heading), head, kInk);
        pen.fill(p, QRectF(left, top + headHeight + 3, width, 1.5), kInk);
    };

    for (const OrderSheetCase &c : sheet.cases) {
        QStringList parts{QStringLiteral("案號 ") + qs(c.caseId)};
        if (!c.customer.empty())
            parts << QStringLiteral("客戶 ") + qs(c.customer);
        if (!c.address.empty())
            parts << QStringLiteral("施工地址 ") + qs(c.address);
        const QString text = parts.join(QStringLiteral("｜"));
        const QFont font = pen.font(kBase, true);
        const double textHeight = pen.height(font, width - 12, text);
        Block heading;
        heading.kind = Kind::CaseHeading;
        heading.sheet = sheetIndex;
        // 10 points free above, 4 of shade above and below the text, 6 free at the end: text of 14
        // gives 38, with a bar of 22.
        heading.height = 10 + textHeight + 8 + 6;
        heading.paint = [=](QPainter &p, double top) {
            pen.fill(p, QRectF(left, top + 10, width, textHeight + 8), kShade);
            pen.text(p, QRectF(left + 6, top + 14, width - 12, textHeight), Qt::AlignLeft, text, font, kInk);
        };
        m_blocks.push_back(heading);
        m_blocks.push_back(tableHeading);

        for (const OrderSheetLine &line : c.lines) {
            const QString cells[kColumnCount] = {
                lines({line.windowCode, line.room}), qs(line.typeLabel),        qs(line.product),
                lines({line.productCode, line.colorCode}), qs(line.size),       qs(line.quantity),
                lines({line.operation, line.installation}), qs(line.curtainType), qs(line.notes),
            };
            // Each cell is measured in the font it is painted with, so the bold test must be the
            // same here and in the closure.
            double tallest = 0;
            for (int i = 0; i < kColumnCount; ++i)
                tallest = std::max(tallest, pen.height(i == 0 || i == 3 ? bold : cell, widths[i], cells[i]));
            std::vector<QString> texts(std::begin(cells), std::end(cells));
            Block row;
            row.kind = Kind::Row;
            row.sheet = sheetIndex;
            // 4 points above the text, 4.25 below, then the rule of 0.75, which ends exactly at
            // the row's edge.
            row.height = tallest + 9;
            row.paint = [=](QPainter &p, double top) {
                for (int i = 0; i < kColumnCount; ++i)
                    pen.text(p, QRectF(xs[i], top + 4, widths[i], tallest), Qt::AlignLeft | Qt::AlignTop,
                             texts[static_cast<size_t>(i)], i == 0 || i == 3 ? bold : cell, kInk);
                pen.fill(p, QRectF(left, top + tallest + 8.25, width, 0.75), kRule);
            };
            m_blocks.push_back(row);
        }
    }
}

// Counts pages from 0 and draws nothing for one past the last. Starting a new page on the device
// is left to the caller.
void OrderSheetDocument::paintPage(QPainter &painter, int page) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const Placed &placed : m_placed)
        if (placed.page == page)
            m_blocks[static_cast<size_t>(placed.block)].paint(painter, kMargin + placed.top);
    if (page < static_cast<int>(m_pageFooters.size())) {
        const Pen pen(m_device, m_px);
        const double top = pageSize().height() - kMargin - kFooter + 6;
        pen.text(painter, QRectF(kMargin, top, pageSize().width() - 2 * kMargin, kFooter - 6), Qt::AlignRight,
                 m_pageFooters[static_cast<size_t>(page)], pen.font(kSmall), kGrey);
    }
}

// The layout comes first, so the painter starts on A4. Zero margins put the origin at the paper's
// corner, as paintPage adds kMargin itself. newPage runs between pages, so no blank sheet follows
// the last.
bool printOrderSheets(const OrderSheetPrintData &data, QPagedPaintDevice *device)
{
    device->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter painter;
    if (!painter.begin(device))
        return false;
    const OrderSheetDocument document(data, device);
    for (int page = 0; page < document.pageCount(); ++page) {
        if (page > 0)
            device->newPage();
        document.paintPage(painter, page);
    }
    return painter.end();
}

QString writeOrderSheetPdf(const OrderSheetPrintData &data, const QString &path)
{
    QPdfWriter writer(path);
    // Set before printing, because the document takes its scale from the writer when it is built.
    writer.setResolution(300);
    writer.setCreator(QStringLiteral("案務簿"));
    writer.setTitle(QStringLiteral("下單單"));
    if (!printOrderSheets(data, &writer))
        return QStringLiteral("無法寫入 PDF：%1").arg(QFileInfo(path).absoluteFilePath());
    return {};
}

OrderSheetPageView::OrderSheetPageView(std::shared_ptr<const OrderSheetPrintData> data, int page, QWidget *parent)
    : QWidget(parent), m_data(std::move(data)), m_page(page)
{
    setObjectName(QStringLiteral("orderSheetPage"));
    setAccessibleName(QStringLiteral("下單單第 %1 頁").arg(page + 1));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const double px = logicalDpiY() / 72.0;
    setFixedSize(qCeil(OrderSheetDocument::pageSize().width() * px), qCeil(OrderSheetDocument::pageSize().height() * px));
}

// Lays the whole document out anew for each paint, measured on this widget, and draws one page of
// it. White goes first, since the document does not paint the paper itself.
void OrderSheetPageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    OrderSheetDocument(*m_data, this).paintPage(painter, m_page);
}

} // namespace corvane::ui
