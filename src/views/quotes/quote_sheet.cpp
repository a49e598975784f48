/*
 * Gathers what a quote's document shows and draws it on a printer, into a PDF file or on the
 * screen. quoteSheetData fills everything but the signature picture, which stays null until a
 * caller reads it with readSignatureImage and puts it into the data. All three outputs build a
 * QuoteDocument from that data for their own device, so the same drawing appears at different
 * resolutions. Nothing here changes the store.
 */
#include "views/quotes/quote_sheet.h"

#include "model/json.h"
#include "model/quotes.h"
#include "model/signing.h"
#include "model/utf8.h"
#include "store/app_store.h"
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

// A customer that is not found leaves name and phone empty, and missing settings leave the company
// name empty; effectiveQuoteDefaults is then called with null.
QuoteSheetData quoteSheetData(const AppStore &store, const CaseRecord &record, const Quote &quote)
{
    QuoteSheetData data;
    data.quote = quote;
    data.caseRecord = record;
    if (const Customer *customer = store.findCustomer(record.customerId)) {
        data.customerName = qs(customer->name);
        data.customerPhone = qs(customer->phone);
    }
    const Settings *settings = store.settings() ? &*store.settings() : nullptr;
    data.companyName = settings ? qs(settings->companyName) : QString();
    data.defaults = effectiveQuoteDefaults(settings);
    // Bytes that do not decode give a null image, the same as having no logo.
    if (!store.logo().isEmpty())
        data.logo = QImage::fromData(store.logo());
    return data;
}

QImage readSignatureImage(const AppStore &store, const CaseRecord &record, const Quote &quote)
{
    if (!quote.signature || quote.signature->imagePath.empty())
        return {};
    // The stored path is read relative to the case's folder, so the entry is needed as well as the
    // open files.
    const CaseEntry *entry = store.findCase(qs(record.id));
    const std::optional<CaseFiles> files = store.caseFiles();
    if (!entry || !files)
        return {};
    try {
        if (const auto bytes = files->read(entry->folder, qs(quote.signature->imagePath)))
            return QImage::fromData(*bytes, "PNG");
    } catch (const std::exception &) {
        // An unreadable picture leaves the signature space blank.
    }
    return {};
}

QString signingTimeText(const std::string &timestamp)
{
    return zhTwDateTimeText(timestamp, false);
}

bool printQuoteDocument(const QuoteSheetData &data, QPagedPaintDevice *device)
{
    // A4 portrait without margins: the sheet's own 16 mm is the page's margin.
    device->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter painter;
    if (!painter.begin(device))
        return false;
    // Built once the page layout is set, since the document is laid out for the device it is
    // given.
    const QuoteDocument document(data, device);
    for (int page = 0; page < document.pageCount(); ++page) {
        // The device starts with its first page open, so three pages need two calls of newPage.
        if (page > 0)
            device->newPage();
        document.paintPage(painter, page);
    }
    return painter.end();
}

QString writeQuotePdf(const QuoteSheetData &data, const QString &path)
{
    QPdfWriter writer(path);
    // Set before the layout, which works in the device's pixels: 300 dpi make 300 / 72, about 4.17
    // pixels to a point.
    writer.setResolution(300);
    writer.setCreator(QStringLiteral("案務簿"));
    writer.setTitle(QStringLiteral("報價單 ") + qs(data.quote.number));
    if (!printQuoteDocument(data, &writer))
        return QStringLiteral("無法寫入 PDF：%1").arg(QFileInfo(path).absoluteFilePath());
    return {};
}

// --- on screen ---

QuoteSheetView::QuoteSheetView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("quoteSheet"));
    setAccessibleName(QStringLiteral("報價單"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void QuoteSheetView::setData(const QuoteSheetData &data)
{
    m_data = data;
    m_hasData = true;
    // Built here only to learn the height; paintEvent builds its own from m_data.
    const QuoteDocument document(m_data, this);
    // Points to pixels: at 96 dpi the factor is 1.33, so A4's 595 points of width become 794
    // pixels. Rounding up keeps the last fraction of a pixel from being cut off.
    const double px = logicalDpiY() / 72.0;
    setFixedSize(qCeil(QuoteDocument::pageSize().width() * px), qCeil(document.sheetHeight() * px));
    update();
}

// One A4 page whatever the content; once setData has run, the fixed size set there decides.
QSize QuoteSheetView::sizeHint() const
{
    const double px = logicalDpiY() / 72.0;
    return {qCeil(QuoteDocument::pageSize().width() * px), qCeil(QuoteDocument::pageSize().height() * px)};
}

void QuoteSheetView::paintEvent(QPaintEvent *)
{
    // White paper until data arrives; after that the document is laid out anew at each paint, so
    // no layout has to be kept in step with m_data.
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (m_hasData)
        QuoteDocument(m_data, this).paintSheet(painter);
}

} // namespace corvane::ui
