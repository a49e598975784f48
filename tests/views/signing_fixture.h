/*
 * Prepares one saved case with a priced quote, opens the quote tab on it and drives its buttons
 * against a fake signing server. The constructor writes settings and case to the repository, so
 * both are in place before openQuotes() loads them. openQuotes() has to come before the helpers
 * that press buttons, read the quote or plant a link, because they go through the view and tab it
 * stores. Tests compare two sides: quote() shows the open draft and stored() the file on disk.
 */
#pragma once
// The quote tab's online signing over a prepared case, for the signing tests.

#include "model/quotes.h"
#include "model/signing.h"
#include "model/utf8.h"
#include "store/app_store.h"
#include "store/case_draft.h"
#include "support/app_fixture.h"
#include "support/fake_signing_server.h"
#include "views/case/case_detail_view.h"
#include "views/quotes/quote_tab.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace corvane::test {

// It has the length and alphabet that the tests expect of a generated key.
inline constexpr const char *kKey = "k3y-abcdefghijklmnopqrstuvwxyz0123456789ABC";

// A 1 × 1 PNG with one dark pixel.
inline QByteArray dotPng()
{
    // Tests compare a stored attachment with a fresh call of this function, so the same pixel must
    // give the same bytes each time.
    QImage image(1, 1, QImage::Format_ARGB32);
    image.fill(QColor(0x11, 0x18, 0x27));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// The service's answer for a signed request. Both values go in with one arg() call, so text from
// the first is not searched for placeholders. The name is not escaped and must not hold quotes or
// backslashes.
inline QByteArray signedBody(const char *name = "王小明")
{
    return QStringLiteral(R"({"status":"signed","signature":{"imageDataUrl":"data:image/png;base64,%1","signerName":"%2",)"
                          R"("signedAt":"2026-09-10T07:04:05.000Z","acceptedTerms":["我已詳閱"]}})")
        .arg(QString::fromLatin1(dotPng().toBase64()), QString::fromUtf8(name))
        .toUtf8();
}

struct Signing : AppFixture {
    FakeSigningServer server;

    // Signing on at the fake server (with `suffix` after its address), or at `service`.
    explicit Signing(bool signingOn = true, const QString &suffix = {}, const QString &service = {})
    {
        Settings s = initialize("curtain");
        if (signingOn)
            s.signing = signingJson({u8s(service.isEmpty() ? server.base() + suffix : service), kKey});
        // Settings are saved before any view opens, so the store finds the signing choice when it
        // loads.
        repo.saveSettings(s);
        WindowItem w = makeWindowItem();
        w.code = "W01";
        const Customer c = addCustomer("王小明", "0912-345-678");
        CaseRecord r = makeCaseRecord({.id = "CVC-1", .customerId = c.id, .title = "王宅", .windows = {w}},
                                      "2026-09-01T00:00:00.000Z");
        Quote q = createQuoteFromItems(r, defaultQuoteDefaults(), true, QDateTime::currentDateTimeUtc());
        q.items[0].unitPrice = 10000;
        // The totals are worked out again after the price is set. Without this the quote and
        // quotedAmount below would keep the sums from before.
        q = applyQuoteTotals(q);
        r.quotes = std::vector<Quote>{q};
        r.quotedAmount = q.total;
        repo.saveCase(r, "王小明", std::nullopt);
    }
    ui::QuoteTab *openQuotes()
    {
        m_view = openCase("CVC-1", QStringLiteral("報價"));
        m_tab = m_view->findChild<ui::QuoteTab *>();
        return m_tab;
    }
    const Quote &quote() { return m_view->draft()->working().quotes->at(0); }
    Json stored()
    {
        return Json::parse(data.read(QStringLiteral("cases/CVC-1_王小明/case.json")).toStdString());
    }
    // Presses the quote's button and waits until the request has ended.
    void press(const char *name)
    {
        // Lets pending events run first, so the lookup meets the buttons as they are after the
        // last change.
        QApplication::processEvents();
        QPushButton *button = m_tab->findChild<QPushButton *>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr) << name;
        ASSERT_TRUE(button->isEnabled()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
        // An ASSERT here ends press() but not the calling test, which goes on to its own checks.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_tab->busyQuote().empty(); }, 20000));
    }
    bool shown(const char *name)
    {
        QApplication::processEvents();
        // Tells whether the button exists, not whether it is enabled.
        return m_tab->findChild<QPushButton *>(QString::fromLatin1(name)) != nullptr;
    }
    void givePendingLink(const std::string &id = "req_1-A")
    {
        // Saving through the draft puts the link into both the open quote and the file, without
        // asking the server.
        m_view->draft()->saveNow([&](CaseRecord &r) {
            SignRequest request;
            request.id = id;
            request.url = "https://sign.example/s/req1";
            request.expiresAt = "2026-09-24T00:00:00.000Z";
            request.createdAt = "2026-09-10T00:00:00.000Z";
            (*r.quotes)[0].signRequest = request;
            (*r.quotes)[0].status = "sent";
        });
    }
    QString lastNotice() { return store().toasts().empty() ? QString() : store().toasts().back().text; }
    ui::CaseDetailView *m_view = nullptr;
    ui::QuoteTab *m_tab = nullptr;
};


} // namespace corvane::test
