// The A4 quote document: its blocks laid out once, then drawn as one sheet or as pages.
#include "views/quotes/quote_sheet.h"

#include "model/json.h"
#include "model/quotes.h"
#include "model/signing.h"
#include "model/utf8.h"
#include "store/app_store.h"
#include "views/kit/document_fonts.h"
#include "views/kit/elements.h"
#include "views/kit/theme.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTimeZone>

#include <cmath>

namespace corvane::ui {

namespace {

// Sizes in points (1/72 inch). The sheet's text is 13 px as a browser draws it.
constexpr double kMm = 72.0 / 25.4;
// With 45.35 points of margin at either side, a page 595.28 points wide leaves a content column of
// 504.57 points; the examples below use that width.
constexpr double kMargin = 16 * kMm;
constexpr double kBase = 9.75;  // 13 px
constexpr double kSmall = 8.25; // 11 px
constexpr double kTiny = 7.5;   // 10 px
constexpr double kGap = 12;

const QColor kInk(0x11, 0x18, 0x27);
const QColor kGrey(0x6b, 0x72, 0x80);
const QColor kRule(0xe5, 0xe7, 0xeb);

QString money(double amount)
{
    return formatMoney(amount);
}

// layoutParties() drops a line whose text is empty, so the dash is what keeps an absent address
// from leaving its caption with nothing beneath.
QString orDash(const std::string &text)
{
    return text.empty() ? QStringLiteral("—") : qs(text);
}

} // namespace

// A piece of the document that is never split across pages.
struct QuoteDocument::Block {
    // In points, white space above and below included. paginate() and paintSheet() stack blocks by
    // this figure alone, so it must add up to what `paint` really uses.
    double height = 0;
    // Set for the quote's lines, not for the heading: it tells paginate() to repeat the heading
    // when this block opens a new page.
    bool tableRow = false;
    // Runs after the layout method that made it has returned, so it holds its values by copy.
    // `top` is in points with the page margin already in it, and the table's heading may be
    // painted several times with different tops.
    std::function<void(QPainter &, double top)> paint;
};

// Where a block goes: its page and its top within the page's content.
struct QuoteDocument::Placed {
    // Counted from 0, like the argument of paintPage().
    int page = 0;
    // Leaves out the top margin, which paintPage() adds.
    double top = 0;
    int block = 0; // -1: the table's heading repeated at the top of a page
};

// Text drawing in points on a device of any resolution.
class QuoteDocument::Pen {
public:
    // `px` is device pixels per point: 96 dpi gives 96 / 72 = 1.33, 1200 dpi gives 16.67. The
    // device is kept as a pointer and is measured with again while painting, so it has to outlive
    // the document's painting.
    Pen(const QPaintDevice *device, double px) : m_device(device), m_px(px) {}

    QFont font(double size, bool bold = false, bool mono = false) const
    {
        QFont f;
        // The document families follow the mono ones as fallbacks, so characters the mono fonts
        // lack still come from the document's own fonts.
        f.setFamilies(mono ? monoFamilies() + documentFamilies() : documentFamilies());
        f.setPointSizeF(size);
        f.setBold(bold);
        return f;
    }
    // Height in points of `text` wrapped to `width` points.
    double height(const QFont &f, double width, const QString &text) const
    {
        // Measured at the device's own resolution and divided back to points, so that line breaks
        // found here match those made when drawing.
        const QFontMetricsF metrics(f, const_cast<QPaintDevice *>(m_device));
        // Empty text still counts as one line, which keeps a table row with blank cells at a
        // normal height. Callers that want no room for absent text test for it themselves.
        if (text.isEmpty())
            return metrics.height() / m_px;
        // The height of 1e6 is in effect no limit, so just the width decides where the text wraps.
        const QRectF box = metrics.boundingRect(QRectF(0, 0, width * m_px, 1e6), Qt::TextWordWrap, text);
        return box.height() / m_px;
    }
    double width(const QFont &f, const QString &text) const
    {
        return QFontMetricsF(f, const_cast<QPaintDevice *>(m_device)).horizontalAdvance(text) / m_px;
    }
    double lineHeight(const QFont &f) const
    {
        return QFontMetricsF(f, const_cast<QPaintDevice *>(m_device)).height() / m_px;
    }
    // The box is scaled by m_px but the font is not: its size is in points, which the painter's
    // device resolves by its own dpi. The two agree when the painter's device has the logical dpi
    // of the one given to the constructor. Wrapping is switched on here as in height(), so a box
    // narrower than its text breaks the line.
    void text(QPainter &p, const QRectF &box, int flags, const QString &text, const QFont &f, const QColor &c) const
    {
        p.setFont(f);
        p.setPen(c);
        p.drawText(QRectF(box.x() * m_px, box.y() * m_px, box.width() * m_px, box.height() * m_px),
                   flags | Qt::TextWordWrap, text);
    }
    void rule(QPainter &p, double x, double y, double width, double thickness, const QColor &c) const
    {
        // A filled rectangle rather than a pen stroke, so the thickness is scaled from points like
        // other lengths.
        p.fillRect(QRectF(x * m_px, y * m_px, width * m_px, thickness * m_px), c);
    }
    void image(QPainter &p, const QRectF &box, const QImage &image, Qt::Alignment align) const
    {
        // Leaves the box blank; the block's height was settled at layout and does not change.
        if (image.isNull())
            return;
        // Fits the image inside the box without distorting it: a 400 x 200 logo in a 42 x 42 box
        // becomes 42 x 21 and is moved down by 10.5 to sit in the middle. Without AlignHCenter it
        // stays at the left edge.
        const QSizeF fitted = QSizeF(image.size()).scaled(box.size() * m_px, Qt::KeepAspectRatio);
        double x = box.x() * m_px;
        if (align & Qt::AlignHCenter)
            x += (box.width() * m_px - fitted.width()) / 2;
        const double y = box.y() * m_px + (box.height() * m_px - fitted.height()) / 2;
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(QPointF(x, y), fitted), image);
    }

private:
    const QPaintDevice *m_device;
    double m_px;
};

// Blocks are measured first, since paginate() works from their finished heights. Both results are
// kept, so painting repeats neither step.
QuoteDocument::QuoteDocument(const QuoteSheetData &data, const QPaintDevice *device)
    : m_data(data), m_device(device), m_px(device->logicalDpiY() / 72.0)
{
    layout();
    m_pages = paginate();
}

// Defined here because Block and Placed are complete types only in this file, and destroying
// containers of them needs that.
QuoteDocument::~QuoteDocument() = default;

QSizeF QuoteDocument::pageSize()
{
    return {210 * kMm, 297 * kMm};
}

// The order is part of the contract: header, parties and table heading become blocks 0, 1 and 2,
// and both paginate() and paintPage() find the heading by index 2. A new block placed before the
// lines has to change that index in both.
void QuoteDocument::layout()
{
    const Pen pen(m_device, m_px);
    const double left = kMargin;
    const double width = pageSize().width() - 2 * kMargin;
    layoutHeader(pen, left, width);
    layoutParties(pen, left, width);
    layoutLines(pen, left, width);
    layoutTotals(pen, left, width);
    layoutTermsAndNotes(pen, left, width);
    layoutSignatures(pen, left, width);
}

// The header: the company at the left, the document's name at the right, a thick rule.
void QuoteDocument::layoutHeader(const Pen &pen, double left, double width)
{
    const Quote &q = m_data.quote;
    const QuoteDefaults &d = m_data.defaults;
    const QFont name = pen.font(15, true);
    const QFont small = pen.font(kSmall);
    // The spacing is set on the font itself, so pen.width() counts it when the right column is
    // measured.
    const QFont title = [&] {
        QFont f = pen.font(18, true);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 4);
        return f;
    }();
    const QFont mono = pen.font(kSmall, false, true);
    QStringList contact;
    if (!d.phone.empty())
        contact << QStringLiteral("電話 ") + qs(d.phone);
    if (!d.taxId.empty())
        contact << QStringLiteral("統編 ") + qs(d.taxId);
    // Joined by a full-width space, which appears only when both phone and tax number are present.
    const QString contactLine = contact.join(QChar(0x3000));
    const QString date = QStringLiteral("日期 %1｜有效至 %2")
                             .arg(formatDisplayDate(qs(q.createdAt)), q.validUntil ? qs(*q.validUntil) : QStringLiteral("—"));
    const double logo = m_data.logo.isNull() ? 0 : 42;
    // As wide as the widest of its three texts. The 2 points of slack keep a line measured exactly
    // from wrapping through rounding when it is drawn.
    const double rightWidth = std::max({pen.width(title, QStringLiteral("報價單")) + 8, pen.width(mono, qs(q.number)),
                                        pen.width(small, date)}) + 2;
    const double textLeft = left + (logo > 0 ? logo + 10 : 0);
    // What is left for the company's text. With a logo and a right column of 150 points: 504.57 -
    // 150 - 52 - 16 = 286.57.
    const double textWidth = width - rightWidth - (textLeft - left) - 16;
    const double nameHeight = pen.height(name, textWidth, m_data.companyName);
    const double contactHeight = contactLine.isEmpty() ? 0 : pen.height(small, textWidth, contactLine);
    const double addressHeight = d.address.empty() ? 0 : pen.height(small, textWidth, qs(d.address));
    // The logo is a minimum height: company text of 34 points beside a logo of 42 gives 42, while
    // a long wrapped address makes the block grow.
    const double leftHeight = std::max(logo, nameHeight + 2 + contactHeight + addressHeight);
    const double rightHeight = pen.lineHeight(title) + 2 + pen.lineHeight(mono) + pen.lineHeight(small);
    const double body = std::max(leftHeight, rightHeight);
    Block block;
    // 10 points down to the rule, 2.25 for the rule and 14 of space below it; the rule's position
    // in `paint` uses the same 10.
    block.height = body + 10 + 2.25 + 14;
    // `q` and `d` are references, but capturing by value copies the objects they refer to. m_data
    // is reached through `this`, so the closure is tied to this document's address.
    block.paint = [=, this](QPainter &p, double top) {
        pen.image(p, QRectF(left, top, logo, logo), m_data.logo, Qt::AlignHCenter);
        double y = top;
        pen.text(p, QRectF(textLeft, y, textWidth, nameHeight), Qt::AlignLeft, m_data.companyName, name, kInk);
        y += nameHeight + 2;
        // A missing contact line takes no height, so the address moves up into its place.
        if (contactHeight > 0) {
            pen.text(p, QRectF(textLeft, y, textWidth, contactHeight), Qt::AlignLeft, contactLine, small, kGrey);
            y += contactHeight;
        }
        if (addressHeight > 0)
            pen.text(p, QRectF(textLeft, y, textWidth, addressHeight), Qt::AlignLeft, qs(d.address), small, kGrey);
        const double rx = left + width - rightWidth;
        double ry = top;
        pen.text(p, QRectF(rx, ry, rightWidth, pen.lineHeight(title)), Qt::AlignRight, QStringLiteral("報價單"), title, kInk);
        ry += pen.lineHeight(title) + 2;
        pen.text(p, QRectF(rx, ry, rightWidth, pen.lineHeight(mono)), Qt::AlignRight, qs(q.number), mono, kInk);
        ry += pen.lineHeight(mono);
        pen.text(p, QRectF(rx, ry, rightWidth, pen.lineHeight(small)), Qt::AlignRight, date, small, kGrey);
        pen.rule(p, left, top + body + 10, width, 2.25, kInk);
    };
    m_blocks.push_back(block);
}

// Customer, case and address in three columns.
void QuoteDocument::layoutParties(const Pen &pen, double left, double width)
{
    const Quote &q = m_data.quote;
    const QFont caption = pen.font(kSmall);
    const QFont strong = pen.font(kBase + 0.75, true);
    const QFont bold = pen.font(kSmall, true);
    const QFont small = pen.font(kSmall);
    const QFont mono = pen.font(kSmall, false, true);
    // Three equal columns with two gaps: (504.57 - 24) / 3 = 160.19 points.
    const double column = (width - 2 * kGap) / 3;
    struct Line {
        QString text;
        QFont font;
    };
    // The first line of a column is its caption: painting turns index 0 grey and the rest dark.
    const std::vector<std::vector<Line>> columns{
        {{QStringLiteral("客戶"), caption}, {m_data.customerName, strong}, {m_data.customerPhone, small}},
        {{QStringLiteral("案件"), caption}, {qs(q.title), bold}, {qs(m_data.caseRecord.id), mono}},
        {{QStringLiteral("施工地址"), caption}, {orDash(m_data.caseRecord.address), small}},
    };
    double tallest = 0;
    std::vector<std::vector<double>> heights;
    for (const auto &lines : columns) {
        double h = 0;
        heights.emplace_back();
        for (const Line &line : lines) {
            // Empty text gets 0 instead of the full line Pen::height() would return. The zero is
            // stored too, so that `heights` keeps the same indices as `columns` and painting can
            // skip the entry.
            const double lh = line.text.isEmpty() ? 0 : pen.height(line.font, column, line.text) + 1;
            heights.back().push_back(lh);
            h += lh;
        }
        tallest = std::max(tallest, h);
    }
    Block block;
    block.height = tallest + 16;
    block.paint = [=](QPainter &p, double top) {
        for (size_t c = 0; c < columns.size(); ++c) {
            double y = top;
            const double x = left + static_cast<double>(c) * (column + kGap);
            for (size_t i = 0; i < columns[c].size(); ++i) {
                if (heights[c][i] == 0)
                    continue;
                pen.text(p, QRectF(x, y, column, heights[c][i]), Qt::AlignLeft, columns[c][i].text, columns[c][i].font,
                         i == 0 ? kGrey : kInk);
                y += heights[c][i];
            }
        }
    };
    m_blocks.push_back(block);
}

// The line table: its heading, then one block per line.
void QuoteDocument::layoutLines(const Pen &pen, double left, double width)
{
    const Quote &q = m_data.quote;
    const QFont head = pen.font(kSmall, true);
    const QFont cell = pen.font(kSmall);
    const QFont bold = pen.font(kSmall, true);
    // #, 品項, 規格, 數量, 單位, 單價, 小計
    const double fixed[] = {18, 0, 0, 38, 30, 62, 66};
    // The fixed columns take 214 points and the six gaps 36, leaving 504.57 - 250 = 254.57: about
    // 101.83 for the name and 152.74 for the specification. The sum repeats the figures of
    // `fixed`, so a changed width must be changed in both places.
    const double flexible = width - (18 + 38 + 30 + 62 + 66) - 6 * 6;
    double widths[7];
    for (int i = 0; i < 7; ++i)
        widths[i] = fixed[i];
    widths[1] = flexible * 0.4;
    widths[2] = flexible * 0.6;
    double xs[7];
    xs[0] = left;
    for (int i = 1; i < 7; ++i)
        xs[i] = xs[i - 1] + widths[i - 1] + 6;
    // Shared by the heading and the rows, so a title lines up with the figures under it.
    const bool right[] = {false, false, false, true, false, true, true};
    const QString headings[] = {QStringLiteral("#"), QStringLiteral("品項"), QStringLiteral("規格"), QStringLiteral("數量"),
                                QStringLiteral("單位"), QStringLiteral("單價"), QStringLiteral("小計")};
    Block heading;
    // 4 points down to the rule, 1.5 for the rule and 2 below it.
    heading.height = pen.lineHeight(head) + 6 + 1.5;
    heading.paint = [=](QPainter &p, double top) {
        for (int i = 0; i < 7; ++i)
            pen.text(p, QRectF(xs[i], top, widths[i], pen.lineHeight(head)), right[i] ? Qt::AlignRight : Qt::AlignLeft,
                     headings[i], head, kInk);
        pen.rule(p, left, top + pen.lineHeight(head) + 4, width, 1.5, kInk);
    };
    // Pushed even when the quote has no lines, so index 2 is the heading in that case as well.
    m_blocks.push_back(heading);
    for (size_t n = 0; n < q.items.size(); ++n) {
        const QuoteLine &line = q.items[n];
        const QString cells[] = {QString::number(n + 1), qs(line.name), qs(line.spec), qs(formatJsNumber(line.quantity)),
                                 qs(line.unit), money(line.unitPrice), money(line.lineTotal)};
        double tallest = 0;
        // The tallest wrapped cell sets the row's height. The choice of bold for cells 1 and 6
        // must match the one in `paint`, or a bold name could need more lines than were measured.
        for (int i = 0; i < 7; ++i)
            tallest = std::max(tallest, pen.height(i == 1 || i == 6 ? bold : cell, widths[i], cells[i]));
        Block row;
        row.tableRow = true;
        // 5 points above the text, and the rest below it for the thin rule that starts 4.5 points
        // under the text.
        row.height = tallest + 10;
        std::vector<QString> texts(std::begin(cells), std::end(cells));
        row.paint = [=](QPainter &p, double top) {
            for (int i = 0; i < 7; ++i)
                pen.text(p, QRectF(xs[i], top + 5, widths[i], tallest), (right[i] ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop,
                         texts[static_cast<size_t>(i)], i == 1 || i == 6 ? bold : cell, i == 0 ? kGrey : kInk);
            pen.rule(p, left, top + tallest + 9.5, width, 0.75, kRule);
        };
        m_blocks.push_back(row);
    }
}

// The totals, a right-aligned block.
void QuoteDocument::layoutTotals(const Pen &pen, double left, double width)
{
    const Quote &q = m_data.quote;
    const QFont label = pen.font(kBase);
    const QFont big = pen.font(12.75, true);
    // The discount and tax rows appear only for figures above zero, so the block has one to three
    // rows before the total.
    std::vector<std::pair<QString, QString>> rows{{QStringLiteral("未稅小計"), money(q.subtotal)}};
    if (q.discount > 0)
        rows.emplace_back(QStringLiteral("折扣"), QStringLiteral("\u2212 ") + money(q.discount));
    // The rate is in hundredths of a percent: 500 prints as 5%, 825 as 8.25%.
    if (q.taxRateBasisPoints > 0)
        rows.emplace_back(QStringLiteral("營業稅 %1%").arg(qs(formatJsNumber(static_cast<double>(q.taxRateBasisPoints) / 100))),
                          money(q.taxAmount));
    const double boxWidth = 192;
    const double x = left + width - boxWidth;
    const double rowHeight = pen.lineHeight(label) + 4;
    const double totalHeight = pen.lineHeight(big) + 4;
    Block block;
    // Adds up the same steps `paint` takes. Three rows of 18 and a total of 22 give 12 + 54 + 6 +
    // 2.25 + 4 + 22 + 8 = 108.25 points.
    block.height = 12 + rows.size() * rowHeight + 6 + 2.25 + 4 + totalHeight + 8;
    block.paint = [=](QPainter &p, double top) {
        double y = top + 12;
        for (const auto &[name, amount] : rows) {
            // Name and amount share one box and differ in alignment, so they stand at its two
            // edges.
            pen.text(p, QRectF(x, y, boxWidth, rowHeight), Qt::AlignLeft, name, label, kGrey);
            pen.text(p, QRectF(x, y, boxWidth, rowHeight), Qt::AlignRight, amount, label, kInk);
            y += rowHeight;
        }
        y += 6;
        pen.rule(p, x, y, boxWidth, 2.25, kInk);
        y += 2.25 + 4;
        pen.text(p, QRectF(x, y, boxWidth, totalHeight), Qt::AlignLeft, QStringLiteral("總計"), big, kInk);
        pen.text(p, QRectF(x, y, boxWidth, totalHeight), Qt::AlignRight, money(q.total), big, kInk);
    };
    m_blocks.push_back(block);
}

// Payment terms (with the bank details) and notes.
void QuoteDocument::layoutTermsAndNotes(const Pen &pen, double left, double width)
{
    const Quote &q = m_data.quote;
    const QuoteDefaults &d = m_data.defaults;
    const QFont head = pen.font(kBase, true);
    const QFont body = pen.font(kSmall);
    const double column = (width - 2 * kGap) / 2;
    QString terms = q.paymentTerms.empty() ? QStringLiteral("—") : qs(q.paymentTerms);
    // The bank details start on their own line under the terms, or under the dash when there are
    // no terms.
    if (!d.bankInfo.empty())
        terms += QStringLiteral("\n") + qs(d.bankInfo);
    // The standing sentence is put in for printing only; the quote's own notes stay empty.
    const QString notes = q.notes.empty() ? QStringLiteral("尺寸、材質與施作內容以最終確認為準。") : qs(q.notes);
    const double termsHeight = pen.height(body, column, terms);
    const double notesHeight = pen.height(body, column, notes);
    const double headHeight = pen.lineHeight(head) + 3;
    Block block;
    block.height = 14 + headHeight + std::max(termsHeight, notesHeight) + 6;
    block.paint = [=](QPainter &p, double top) {
        const double y = top + 14;
        pen.text(p, QRectF(left, y, column, headHeight), Qt::AlignLeft, QStringLiteral("付款條件"), head, kInk);
        pen.text(p, QRectF(left, y + headHeight, column, termsHeight), Qt::AlignLeft, terms, body, kInk);
        const double x = left + column + 2 * kGap;
        pen.text(p, QRectF(x, y, column, headHeight), Qt::AlignLeft, QStringLiteral("備註"), head, kInk);
        pen.text(p, QRectF(x, y + headHeight, column, notesHeight), Qt::AlignLeft, notes, body, kInk);
    };
    m_blocks.push_back(block);
}

// The footer: the customer's confirmation and the company's.
void QuoteDocument::layoutSignatures(const Pen &pen, double left, double width)
{
    const Quote &q = m_data.quote;
    const QFont caption = pen.font(kSmall);
    const QFont body = pen.font(kSmall);
    const QFont tiny = pen.font(kTiny);
    const double column = (width - 4 * kGap) / 2;
    const double space = 48; // 4 rem
    const std::optional<QuoteSignature> &signature = q.signature;
    // Before signing, the line shows a prompt for name and date, drawn grey; afterwards the signer
    // and time in ink.
    const QString signer = signature ? qs(signature->signerName) + QChar(0x3000) + signingTimeText(signature->signedAt)
                                     : QStringLiteral("簽名／日期");
    // A method other than "in-person" is printed as an online signature. Unsigned, the text is
    // empty, and both the height and `paint` leave its line out.
    const QString method = signature ? (signature->method == "in-person" ? QStringLiteral("當面簽署")
                                                                         : QStringLiteral("線上簽署"))
                                     : QString();
    const QString responsible = QStringLiteral("負責人 ") + qs(m_data.caseRecord.assignedTo);
    const double captionHeight = pen.lineHeight(caption) + 4;
    const double lineHeight = pen.lineHeight(body) + 2;
    Block block;
    // The 4 after `space` is the 2 points above and 2 below the signing rule, which `paint` adds
    // in two steps.
    block.height = 36 + captionHeight + space + 4 + lineHeight + (method.isEmpty() ? 0 : pen.lineHeight(tiny)) + 4;
    block.paint = [=, this](QPainter &p, double top) {
        double y = top + 36;
        pen.text(p, QRectF(left, y, column, captionHeight), Qt::AlignLeft, QStringLiteral("客戶確認"), caption, kGrey);
        const double x = left + column + 4 * kGap;
        pen.text(p, QRectF(x, y, column, captionHeight), Qt::AlignLeft, m_data.companyName, caption, kGrey);
        y += captionHeight;
        // At most 144 x 48 points, kept to the left end of the signing line.
        if (signature)
            pen.image(p, QRectF(left, y, space * 3, space), m_data.signature, Qt::AlignLeft);
        y += space + 2;
        pen.rule(p, left, y, column, 0.75, kInk);
        pen.rule(p, x, y, column, 0.75, kInk);
        y += 2;
        pen.text(p, QRectF(left, y, column, lineHeight), Qt::AlignLeft, signer, body, signature ? kInk : kGrey);
        pen.text(p, QRectF(x, y, column, lineHeight), Qt::AlignLeft, responsible, body, kGrey);
        if (!method.isEmpty())
            pen.text(p, QRectF(left, y + lineHeight, column, pen.lineHeight(tiny)), Qt::AlignLeft, method, tiny, kGrey);
    };
    m_blocks.push_back(block);
}

// For example, with 751.18 points usable and y at 740, a row of 22 would end at 762. It goes to
// the next page instead, where a heading of 20 takes top 0 and the row takes top 20.
std::vector<QuoteDocument::Placed> QuoteDocument::paginate() const
{
    // Blocks go on the page while they fit; a line of the table that does not fit starts
    // a new page under the table's heading again.
    std::vector<Placed> placed;
    const double usable = pageSize().height() - 2 * kMargin;
    constexpr int kHeading = 2; // the table's heading block
    int page = 0;
    double y = 0;
    for (int b = 0; b < static_cast<int>(m_blocks.size()); ++b) {
        const Block &block = m_blocks[static_cast<size_t>(b)];
        // The test for y > 0 lets a block taller than a page stay where it is at the top of one;
        // without it such a block would leave an empty page before it.
        if (y > 0 && y + block.height > usable) {
            ++page;
            y = 0;
            if (block.tableRow) {
                placed.push_back({page, y, -1});
                y += m_blocks[kHeading].height;
            }
        }
        placed.push_back({page, y, b});
        y += block.height;
    }
    return placed;
}

// The height without page breaks, margins included, and at least one A4 page so that a short quote
// still looks like a full sheet.
double QuoteDocument::sheetHeight() const
{
    double height = 2 * kMargin;
    for (const Block &block : m_blocks)
        height += block.height;
    return std::max(height, pageSize().height());
}

void QuoteDocument::paintSheet(QPainter &painter) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Stacks the blocks by the same heights sheetHeight() adds up, so the heading appears once and
    // page breaks play no part.
    double y = kMargin;
    for (const Block &block : m_blocks) {
        block.paint(painter, y);
        y += block.height;
    }
}

int QuoteDocument::pageCount() const
{
    // paginate() only counts pages upwards, so the last placed block is on the last page.
    return m_pages.empty() ? 1 : m_pages.back().page + 1;
}

void QuoteDocument::paintPage(QPainter &painter, int page) const
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const Placed &p : m_pages) {
        if (p.page != page)
            continue;
        // Index -1 stands for the repeated heading and is painted from block 2, the same index as
        // kHeading in paginate().
        const Block &block = m_blocks[static_cast<size_t>(p.block < 0 ? 2 : p.block)];
        block.paint(painter, kMargin + p.top);
    }
}

} // namespace corvane::ui
