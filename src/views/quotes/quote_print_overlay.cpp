/*
 * Shows a quote as a sheet over the window, with a toolbar to close it or to print it. The
 * constructor gathers the sheet's data once into m_data, and both the view on screen and print()
 * draw from it. A signature picture is read by a job after the sheet is set up; when it arrives it
 * is put into m_data and the view is given the data again. Choosing the printer and reporting a
 * failure go through the services and store of the page context.
 */
#include "views/quotes/quote_print_overlay.h"

#include "model/utf8.h"
#include "store/app_store.h"
#include "store/job.h"
#include "views/kit/services.h"
#include "views/kit/theme.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPageLayout>
#include <QPrinter>
#include <QVBoxLayout>

namespace corvane::ui {

QuotePrintOverlay::QuotePrintOverlay(const PageContext &context, const CaseRecord &record, const Quote &quote,
                                     QWidget *opener)
    : ModalDialog(opener, QStringLiteral("%1 列印").arg(qs(quote.number))), m_context(context),
      m_data(quoteSheetData(*context.store, record, quote))
{
    setObjectName(QStringLiteral("quotePrint"));
    coverWindow();
    QWidget *content = body()->parentWidget();
    setEmMargins(body(), 1.5);
    setEmSpacing(body(), 1);

    m_sheet = new QuoteSheetView(content);
    m_sheet->setData(m_data);

    // The toolbar as wide as the sheet, both centred.
    auto *toolbar = new QWidget(content);
    toolbar->setObjectName(QStringLiteral("printToolbar"));
    // Takes its width from the sheet, so the sheet has to be created first although it is placed
    // below the toolbar.
    toolbar->setFixedWidth(m_sheet->width());
    auto *bar = new QHBoxLayout(toolbar);
    bar->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(bar, 0.5);
    auto *hint = makeLabel(QStringLiteral("列印時選「儲存為 PDF」即可得到 PDF 檔。"), "muted", toolbar);
    hint->setWordWrap(true);
    bar->addWidget(hint, 1);
    auto *close = new Button(QStringLiteral("關閉"), ButtonVariant::Secondary, toolbar);
    close->setObjectName(QStringLiteral("closePrint"));
    connect(close, &QPushButton::clicked, this, &ModalDialog::requestClose);
    bar->addWidget(close);
    auto *printButton = new Button(QStringLiteral("列印／另存 PDF"), ButtonVariant::Primary, toolbar);
    printButton->setObjectName(QStringLiteral("printQuote"));
    connect(printButton, &QPushButton::clicked, this, &QuotePrintOverlay::print);
    bar->addWidget(printButton);
    body()->addWidget(toolbar, 0, Qt::AlignHCenter);

    auto *shadow = new QGraphicsDropShadowEffect(m_sheet);
    shadow->setBlurRadius(em(1.5));
    shadow->setOffset(0, em(0.25));
    shadow->setColor(color(Color::Shadow));
    m_sheet->setGraphicsEffect(shadow);
    body()->addWidget(m_sheet, 0, Qt::AlignHCenter);
    body()->addStretch(1);

    // Comes last because the job's result is handed to m_sheet; until then the sheet stands
    // without the picture.
    readSignature(record);
}

// Starts no job when the quote has no signature or no image path, when the store doesn't know the
// case, or when it has no case files. m_reading is true only between the start of a job and its
// result or error.
void QuotePrintOverlay::readSignature(const CaseRecord &record)
{
    const std::optional<QuoteSignature> &signature = m_data.quote.signature;
    AppStore *store = m_context.store;
    const CaseEntry *entry = store->findCase(qs(record.id));
    const std::optional<CaseFiles> files = store->caseFiles();
    if (!signature || signature->imagePath.empty() || !entry || !files)
        return;
    m_reading = true;
    // The folder and path are copied so that the job does not depend on the store's entry or on
    // m_data while it runs.
    const QString folder = entry->folder;
    const QString path = qs(signature->imagePath);
    // The job belongs to the overlay: closing it drops a late picture.
    Job::start<QImage>(
        this,
        [files = *files, folder, path](JobControl &) {
            // A file that can't be read and bytes that are not a PNG both give a null image, which
            // arrives through the normal result below. Only an exception takes the last handler.
            const std::optional<QByteArray> bytes = files.read(folder, path);
            return bytes ? QImage::fromData(*bytes, "PNG") : QImage();
        },
        [this](QImage image) {
            m_reading = false;
            m_data.signature = std::move(image);
            m_sheet->setData(m_data);
        },
        [this](std::exception_ptr) { m_reading = false; }); // a blank signature space
}

void QuotePrintOverlay::print()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    printer.setFullPage(true);
    printer.setDocName(QStringLiteral("報價單 ") + qs(m_data.quote.number));
    printer.setOutputFileName({});
    // When no printer is chosen, nothing is printed and no message appears; the notice below is
    // kept for a print that was started and failed.
    if (!m_context.services->choosePrinter(this, &printer))
        return;
    if (!printQuoteDocument(m_data, &printer))
        m_context.store->notify(QStringLiteral("無法列印報價單，請確認印表機或 PDF 的儲存位置。"), QStringLiteral("error"));
}

} // namespace corvane::ui
