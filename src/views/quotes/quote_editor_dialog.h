#pragma once

#include "model/clock.h"
#include "model/records.h"
#include "views/kit/modal_dialog.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QBoxLayout;
class QComboBox;
class QGridLayout;
class QLabel;
class QPlainTextEdit;
class QVBoxLayout;

namespace corvane::ui {

class CatalogPicker;
class DateField;
class NumberField;
class TextInput;

// A quote's lines, totals and terms, on a copy of the quote: only "儲存報價" hands it
// back, and only while no line from the order library still lacks what it is billed by.
class QuoteEditorDialog : public ModalDialog {
    Q_OBJECT
public:
    // `library`: the order library as the store offers it, for the picker.
    QuoteEditorDialog(const Quote &quote, std::vector<OrderLibraryItem> library, const Clock &clock, QWidget *opener);

    // The case's windows, for lines that compute their quantity from their window, and the
    // rounding the quote defaults ask for.
    void setBillingContext(std::vector<WindowItem> windows, std::string rounding);

    const Quote &edited() const { return m_quote; }
    bool blocked() const;
    // The picker for a line (its id), or for a new line.
    void openPicker(const std::optional<std::string> &lineId = std::nullopt);
    void closePicker();
    CatalogPicker *picker() const { return m_picker; }
    // What choosing an item in the picker does.
    void pick(const OrderLibraryItem &item);
    void addLine();
    void removeLine(const std::string &lineId);
    // Saves when not blocked.
    void save();

signals:
    void saved(const Quote &quote);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildTitleRow(QWidget *content);
    void buildLinesArea(QWidget *content);
    QLayout *buildTermsAndNotes(QWidget *content);
    QWidget *buildTotals(QWidget *content);
    struct LineFields {
        std::string id;
        QList<QWidget *> tabStops; // in reading order, the name first
        NumberField *quantity;
        NumberField *price;
        QLabel *total;
        QLabel *unusual; // ⚠ beside a figure far beyond the usual
        QLabel *billing = nullptr; // how the quantity was computed from the window
        Button *recompute = nullptr;
    };
    TextInput *lineTextField(QWidget *parent, LineFields &fields, const char *name, const QString &label,
                             const std::string &value, std::string QuoteLine::*member);
    QWidget *lineNameCell(const QuoteLine &line, LineFields &fields);
    void addLineExtras(QBoxLayout *into, QWidget *parent, const QuoteLine &line, LineFields &fields);
    QWidget *lineDetails(const QuoteLine &line, LineFields &fields, QWidget *spec);
    void lineNumberFields(const QuoteLine &line, LineFields &fields);
    void lineBillingFields(const QuoteLine &line, LineFields &fields, QBoxLayout *cell);
    void recomputeLine(const std::string &lineId);
    QWidget *lineCell(QWidget *w, double width);
    // Every change: into the copy, stamped, totals applied.
    void change(const std::function<void(Quote &)> &edit);
    void changeLine(const std::string &lineId, const std::function<void(QuoteLine &)> &edit);
    void rebuildLines();
    void refresh();
    // Places a line's fields from grid row `row`; gives the next free row.
    int addLineRow(int row, const QuoteLine &line);
    // One row per line, 規格 and the choice of material behind the line's ▸: for a
    // panel too narrow for seven columns or too short for five two-row lines.
    bool compactLines() const;
    void fixTabOrder();
    void focusLater(QWidget *widget);

    Quote m_quote;
    const Clock &m_clock;
    std::vector<OrderLibraryItem> m_library;
    std::vector<WindowItem> m_windows;
    std::string m_rounding = kRoundTenth;
    std::optional<std::optional<std::string>> m_pickerTarget; // open: a line's id, or a new line
    TextInput *m_title;
    DateField *m_validUntil;
    QLabel *m_blockedText;
    Button *m_fromCatalog;
    Button *m_addLine;
    bool m_compact = false;
    std::set<std::string> m_openDetails; // lines whose ▸ is open, kept across rebuilds
    QWidget *m_pickerArea;
    CatalogPicker *m_picker = nullptr;
    QWidget *m_linesBox;
    QGridLayout *m_lines;
    std::vector<LineFields> m_lineFields;
    QPlainTextEdit *m_terms;
    QPlainTextEdit *m_notes;
    QLabel *m_subtotal;
    NumberField *m_discount;
    QComboBox *m_tax;
    QLabel *m_taxAmount;
    QLabel *m_total;
    Button *m_save;
};

} // namespace corvane::ui
