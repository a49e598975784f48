#pragma once

#include "model/order_sheet.h"

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QDate;
class QPainter;
class QPaintDevice;
class QPagedPaintDevice;

namespace corvane {
class AppStore;
}

namespace corvane::ui {

// Everything the order sheets show: the sheets themselves and the shop's details from
// the settings at the time of printing.
struct OrderSheetPrintData {
    OrderSheets sheets;
    QString companyName;
    QString contact; // phone and tax number
    QString address;
    QImage logo;
    QString date; // the day the sheets are made
};

OrderSheetPrintData orderSheetPrintData(const AppStore &store, OrderSheets sheets, const QDate &today);

// The A4 portrait order sheets: each factory's sheet starts on a page of its own, and a
// line is never cut across pages; a page that goes on repeats the table's heading.
class OrderSheetDocument {
public:
    OrderSheetDocument(const OrderSheetPrintData &data, const QPaintDevice *device);
    ~OrderSheetDocument();

    // A4 in points.
    static QSizeF pageSize();
    int pageCount() const { return m_pageCount; }
    void paintPage(QPainter &painter, int page) const;

private:
    struct Block;
    struct Placed;
    class Pen;
    void layoutSheet(const Pen &pen, const OrderSheet &sheet, int sheetIndex);

    OrderSheetPrintData m_data;
    const QPaintDevice *m_device;
    double m_px; // device pixels per point
    std::vector<Block> m_blocks;
    std::vector<Placed> m_placed;
    std::vector<QString> m_pageFooters;
    int m_pageCount = 0;
};

// Draws the sheets onto `device` (a printer or a PDF writer), A4 without margins. False
// when the device could not be painted on.
bool printOrderSheets(const OrderSheetPrintData &data, QPagedPaintDevice *device);
// Writes the sheets as a PDF file; an empty text, or the reason it failed.
QString writeOrderSheetPdf(const OrderSheetPrintData &data, const QString &path);

// One page of the sheets on screen, A4 at the screen's resolution.
class OrderSheetPageView : public QWidget {
    Q_OBJECT
public:
    OrderSheetPageView(std::shared_ptr<const OrderSheetPrintData> data, int page, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::shared_ptr<const OrderSheetPrintData> m_data;
    int m_page;
};

} // namespace corvane::ui
