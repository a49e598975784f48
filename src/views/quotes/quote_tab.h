#pragma once

#include "views/kit/case_tab.h"
#include "views/quotes/quote_editor_dialog.h"
#include "views/quotes/quote_print_overlay.h"
#include "views/quotes/signature_dialog.h"

#include <QPointer>

#include <string>

class QLabel;
class QVBoxLayout;

namespace corvane {
struct Quote;
}

namespace corvane::ui {

class Button;
class EmptyState;

// The case's quotes: totals, status and what each status allows. Every change goes
// into the working copy; the case editor's save writes it.
class QuoteTab : public CaseTab {
    Q_OBJECT
public:
    explicit QuoteTab(const TabContext &context, QWidget *parent = nullptr);

    // A new quote prefilled from the case's items, in the editor; it joins the case
    // only when saved there.
    void newQuote();
    void editQuote(const std::string &quoteId);
    // Leads to one quote: a draft opens in the editor, any other gets the keyboard on its
    // row's first button.
    void showQuote(const std::string &quoteId);
    void printQuote(const std::string &quoteId);
    // Sets the status, stamps the quote and passes it through the case's quotes.
    void setStatus(const std::string &quoteId, const std::string &status);
    // Signing: in person on the drawing pad, or online through a link.
    void signInPerson(const std::string &quoteId);
    void createLink(const std::string &quoteId);
    void fetchResult(const std::string &quoteId);
    void copyLink(const std::string &quoteId);
    void revokeLink(const std::string &quoteId);
    // The quote whose signing request is running, if any.
    const std::string &busyQuote() const { return m_busyQuote; }
    InPersonSignatureDialog *signatureDialog() const { return m_signature; }
    QuoteEditorDialog *editor() const { return m_editor; }
    QuotePrintOverlay *overlay() const { return m_overlay; }
    bool settled() const override;

    // Below 40 font heights of width each quote is a card instead of a table row.
    bool narrow() const { return m_narrow; }

protected:
    void load() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void openEditor(const Quote &quote);
    void apply(const Quote &quote);
    void recordInPersonSignature(InPersonSignatureDialog *dialog, const QString &signerName, const QByteArray &png);
    void setBusy(const std::string &quoteId);
    void endBusy();
    QWidget *row(const Quote &quote, bool last);
    QWidget *card(const Quote &quote);
    QWidget *actions(const Quote &quote, QWidget *parent);
    const Quote *find(const std::string &quoteId) const;

    QLabel *m_count;
    QLabel *m_statusHeading;
    bool m_anySigned = false;
    EmptyState *m_empty;
    QWidget *m_table;
    QVBoxLayout *m_rows;
    QWidget *m_cards;
    QVBoxLayout *m_cardsLayout;
    bool m_narrow = false;
    int m_tableMinimum = 0; // the table's least width with the current quotes
    QPointer<QuoteEditorDialog> m_editor;
    QPointer<QuotePrintOverlay> m_overlay;
    QPointer<InPersonSignatureDialog> m_signature;
    std::string m_busyQuote;
};

} // namespace corvane::ui
