#pragma once

#include "model/quote.h"
#include "model/records.h"

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QPainter;
class QPaintDevice;
class QPagedPaintDevice;

namespace corvane {
class AppStore;
}

namespace corvane::ui {

// Everything the quote document shows. The company's details are those of the settings
// at the time of printing, not of the quote.
struct QuoteSheetData {
    Quote quote;
    CaseRecord caseRecord;
    QString customerName;
    QString customerPhone;
    QString companyName;
    QuoteDefaults defaults;
    QImage logo;
    QImage signature;
};

// The document of `quote` of the case `record` (the working copy) with the open folder's
// settings, customer and logo; the signature picture is read apart (readSignatureImage).
QuoteSheetData quoteSheetData(const AppStore &store, const CaseRecord &record, const Quote &quote);
// The quote's signature picture kept in the case's folder, or a null image when the
// folder or the file is gone or unreadable. Reads the file: off the window's thread
// where it matters.
QImage readSignatureImage(const AppStore &store, const CaseRecord &record, const Quote &quote);

// The A4 quote document, laid out once for a paint device and drawn either as one
// continuous sheet (the screen) or as pages (printer and PDF), which never cut a line of
// the table in half. One drawing code for all three.
class QuoteDocument {
public:
    QuoteDocument(const QuoteSheetData &data, const QPaintDevice *device);
    ~QuoteDocument();

    // A4 in points.
    static QSizeF pageSize();
    // The continuous sheet's height in points: its content, at least one A4 page.
    double sheetHeight() const;
    void paintSheet(QPainter &painter) const;
    int pageCount() const;
    void paintPage(QPainter &painter, int page) const;

private:
    struct Block;
    struct Placed;
    class Pen;
    void layout();
    void layoutHeader(const Pen &pen, double left, double width);
    void layoutParties(const Pen &pen, double left, double width);
    void layoutLines(const Pen &pen, double left, double width);
    void layoutTotals(const Pen &pen, double left, double width);
    void layoutTermsAndNotes(const Pen &pen, double left, double width);
    void layoutSignatures(const Pen &pen, double left, double width);

    std::vector<Placed> paginate() const;

    QuoteSheetData m_data;
    const QPaintDevice *m_device;
    double m_px; // device pixels per point
    std::vector<Block> m_blocks;
    std::vector<Placed> m_pages;
};

// Draws the document onto `device` (a printer or a PDF writer set to A4 without margins),
// one page after the other. False when the device could not be painted on.
bool printQuoteDocument(const QuoteSheetData &data, QPagedPaintDevice *device);
// Writes the document as a PDF file; an empty text, or the reason it failed.
QString writeQuotePdf(const QuoteSheetData &data, const QString &path);

// The sheet on screen: 210 mm wide, at least 297 mm tall, white with a shadow.
class QuoteSheetView : public QWidget {
    Q_OBJECT
public:
    explicit QuoteSheetView(QWidget *parent = nullptr);
    void setData(const QuoteSheetData &data);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QuoteSheetData m_data;
    bool m_hasData = false;
};

// The signing time as printed: the zh-TW numeric date and 12-hour time with seconds, in
// Taiwan's time ("2026/9/10 下午3:04:05").
QString signingTimeText(const std::string &timestamp);

} // namespace corvane::ui
