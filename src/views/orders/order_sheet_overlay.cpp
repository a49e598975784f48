/*
 * Shows the order sheets as a modal preview from which they can be printed and marked as ordered.
 * The constructor puts the print data behind one shared const pointer; the page views and print()
 * read that same data, so paper and screen show the same texts. A throwaway layout gives the
 * number of pages, and each view lays out its own page when it paints. Printing and marking are
 * independent: neither checks that the other has happened, and both buttons are disabled when
 * there is no sheet.
 */
#include "views/orders/order_sheet_overlay.h"

#include "model/utf8.h"
#include "store/app_store.h"
#include "views/kit/services.h"
#include "views/kit/theme.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPageLayout>
#include <QPrinter>
#include <QVBoxLayout>

namespace corvane::ui {

// Two lines without a factory give the count 2 and both items joined with 、. The list is filled in
// last, so a percent sign in a description is not taken for a placeholder.
QString withoutFactoryText(const OrderSheets &sheets)
{
    if (sheets.withoutFactory.empty())
        return {};
    QStringList items;
    for (const LineWithoutFactory &line : sheets.withoutFactory)
        items << QStringLiteral("%1 %2").arg(qs(line.caseId), qs(line.description));
    return QStringLiteral("%1 項沒有填工廠（供應商），不在下單單上，請先在「進度與下單」填好：%2")
        .arg(sheets.withoutFactory.size())
        .arg(items.join(QStringLiteral("、")));
}

OrderSheetOverlay::OrderSheetOverlay(const PageContext &context, OrderSheetPrintData data,
                                     std::function<bool()> markOrdered, QWidget *opener)
    : ModalDialog(opener, QStringLiteral("下單單")), m_context(context),
      m_data(std::make_shared<const OrderSheetPrintData>(std::move(data))), m_markOrdered(std::move(markOrdered))
{
    setObjectName(QStringLiteral("orderSheetPrint"));
    coverWindow();
    QWidget *content = body()->parentWidget();
    setEmMargins(body(), 1.5);
    setEmSpacing(body(), 1);
    // A document without sheets still counts one blank page, so this flag and not the page count
    // decides whether anything can be printed.
    const bool anySheet = !m_data->sheets.sheets.empty();
    const OrderSheetDocument document(*m_data, this);
    // The width of a page view, so toolbar and note line up with the pages.
    const int pageWidth = qCeil(OrderSheetDocument::pageSize().width() * logicalDpiY() / 72.0);

    auto *toolbar = new QWidget(content);
    toolbar->setObjectName(QStringLiteral("orderSheetToolbar"));
    toolbar->setMaximumWidth(pageWidth);
    auto *bar = new QHBoxLayout(toolbar);
    bar->setContentsMargins(0, 0, 0, 0);
    setEmSpacing(bar, 0.5);
    auto *hint = makeLabel(anySheet ? QStringLiteral("每間工廠一張；列印時可選「儲存為 PDF」。")
                                    : QStringLiteral("沒有可以印的下單單。"),
                           "muted", toolbar);
    hint->setWordWrap(true);
    hint->setMinimumHeight(hint->heightForWidth(em(10)));
    bar->addWidget(hint, 1);
    auto *close = new Button(QStringLiteral("關閉"), ButtonVariant::Secondary, toolbar);
    close->setObjectName(QStringLiteral("closeOrderSheet"));
    connect(close, &QPushButton::clicked, this, &ModalDialog::requestClose);
    bar->addWidget(close);
    m_print = new Button(QStringLiteral("列印／另存 PDF"), ButtonVariant::Secondary, toolbar);
    m_print->setObjectName(QStringLiteral("printOrderSheet"));
    m_print->setEnabled(anySheet);
    connect(m_print, &QPushButton::clicked, this, &OrderSheetOverlay::print);
    bar->addWidget(m_print);
    m_mark = new Button(QStringLiteral("標記為已下單"), ButtonVariant::Primary, toolbar);
    m_mark->setObjectName(QStringLiteral("markOrdered"));
    m_mark->setEnabled(anySheet);
    connect(m_mark, &QPushButton::clicked, this, &OrderSheetOverlay::markOrdered);
    bar->addWidget(m_mark);
    body()->addWidget(toolbar, 0, Qt::AlignHCenter);

    const QString missing = withoutFactoryText(m_data->sheets);
    if (!missing.isEmpty()) {
        auto *note = makeLabel(missing, "notice-amber", content);
        note->setObjectName(QStringLiteral("linesWithoutFactory"));
        note->setWordWrap(true);
        note->setMaximumWidth(pageWidth);
        // Lets the case numbers be selected and copied with mouse or keyboard.
        note->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        note->setFocusPolicy(Qt::StrongFocus);
        body()->addWidget(note, 0, Qt::AlignHCenter);
    }

    if (anySheet)
        for (int page = 0; page < document.pageCount(); ++page) {
            auto *view = new OrderSheetPageView(m_data, page, content);
            auto *shadow = new QGraphicsDropShadowEffect(view);
            shadow->setBlurRadius(em(1.5));
            shadow->setOffset(0, em(0.25));
            shadow->setColor(color(Color::Shadow));
            view->setGraphicsEffect(shadow);
            body()->addWidget(view, 0, Qt::AlignHCenter);
        }
    body()->addStretch(1);
}

// Cancelling the dialog ends quietly; just a failed print is reported. printOrderSheets sets A4
// portrait again, so that holds whatever was chosen in the dialog.
void OrderSheetOverlay::print()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    // Puts the origin at the paper's corner; the document brings its own margins.
    printer.setFullPage(true);
    printer.setDocName(QStringLiteral("下單單"));
    printer.setOutputFileName({});
    if (!m_context.services->choosePrinter(this, &printer))
        return;
    if (!printOrderSheets(*m_data, &printer))
        m_context.store->notify(QStringLiteral("無法列印下單單，請確認印表機或 PDF 的儲存位置。"), QStringLiteral("error"));
}

// A missing callback or a false result leaves the button usable for another try. After success the
// button is disabled, so it cannot store the marks twice.
void OrderSheetOverlay::markOrdered()
{
    if (!m_markOrdered || !m_markOrdered())
        return;
    m_mark->setText(QStringLiteral("已標記為已下單"));
    m_mark->setEnabled(false);
}

} // namespace corvane::ui
