#pragma once

#include "model/records.h"
#include "views/quotes/quote_sheet.h"
#include "views/kit/modal_dialog.h"
#include "views/kit/page.h"

namespace corvane {
class Job;
}

namespace corvane::ui {

// The quote as its A4 document over the whole window, with "列印／另存 PDF" handing it
// to the system's print dialog (which also saves PDFs).
class QuotePrintOverlay : public ModalDialog {
    Q_OBJECT
public:
    // `record`: the case as edited (its working copy).
    QuotePrintOverlay(const PageContext &context, const CaseRecord &record, const Quote &quote, QWidget *opener);

    QuoteSheetView *sheet() const { return m_sheet; }
    const QuoteSheetData &data() const { return m_data; }
    // Whether the signature picture has been read (or there is none to read).
    bool settled() const { return !m_reading; }
    void print();

private:
    void readSignature(const CaseRecord &record);

    PageContext m_context;
    QuoteSheetData m_data;
    QuoteSheetView *m_sheet;
    bool m_reading = false;
};

} // namespace corvane::ui
