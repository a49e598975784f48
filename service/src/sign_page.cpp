#include "sign_page.h"

#include "model/quotes.h"
#include "model/utf8.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QTimeZone>

namespace corvane::service {

QString escapeHtml(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&#39;"); break;
        default: out += c;
        }
    }
    return out;
}

namespace {

QString e(const std::string &text)
{
    return escapeHtml(qs(text));
}

// Quantities as the quote prints them: whole numbers without decimals.
QString quantityText(double quantity)
{
    return QLocale(QLocale::Chinese, QLocale::Taiwan).toString(quantity, 'g', 12);
}

QString page(const QString &title, const QString &body)
{
    return QStringLiteral("<!doctype html>\n<html lang=\"zh-Hant-TW\"><head><meta charset=\"utf-8\">"
                          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                          "<meta name=\"robots\" content=\"noindex\"><link rel=\"icon\" href=\"data:,\">"
                          "<title>%1</title><link rel=\"stylesheet\" href=\"../static/sign.css\"></head>"
                          "<body><main>%2</main></body></html>\n")
        .arg(title, body);
}

QString companyBlock(const SignDocument &d)
{
    QString html = QStringLiteral("<header class=\"company\"><h1>%1</h1>").arg(e(d.companyName));
    if (d.contact) {
        QStringList parts;
        if (!d.contact->phone.empty())
            parts << QStringLiteral("電話 %1").arg(e(d.contact->phone));
        if (!d.contact->address.empty())
            parts << e(d.contact->address);
        if (!d.contact->taxId.empty())
            parts << QStringLiteral("統編 %1").arg(e(d.contact->taxId));
        if (!parts.isEmpty())
            html += QStringLiteral("<p class=\"muted\">%1</p>").arg(parts.join(QStringLiteral("・")));
    }
    return html + QStringLiteral("</header>");
}

QString dateText(qint64 ms)
{
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone(8 * 3600));
    return QStringLiteral("%1/%2/%3").arg(t.date().year()).arg(t.date().month()).arg(t.date().day());
}

QString quoteBlock(const SignDocument &d)
{
    QString html = QStringLiteral("<section class=\"card\"><p class=\"number\">報價單 %1</p><h2>%2</h2>")
                       .arg(e(d.quote.number), e(d.quote.title));
    if (!d.customerName.empty())
        html += QStringLiteral("<p>客戶：%1</p>").arg(e(d.customerName));
    html += QStringLiteral("<ul class=\"lines\">");
    for (const QuoteLine &line : d.quote.items) {
        html += QStringLiteral("<li><div class=\"line-head\"><span class=\"name\">%1</span><span class=\"amount\">%2</span></div>")
                    .arg(e(line.name), escapeHtml(formatMoney(line.lineTotal)));
        if (!line.spec.empty())
            html += QStringLiteral("<div class=\"muted\">%1</div>").arg(e(line.spec));
        html += QStringLiteral("<div class=\"muted\">%1 %2 × %3</div></li>")
                    .arg(quantityText(line.quantity), e(line.unit), escapeHtml(formatMoney(line.unitPrice)));
    }
    html += QStringLiteral("</ul><dl class=\"totals\"><dt>小計</dt><dd>%1</dd>").arg(escapeHtml(formatMoney(d.quote.subtotal)));
    if (d.quote.discount != 0)
        html += QStringLiteral("<dt>折扣</dt><dd>-%1</dd>").arg(escapeHtml(formatMoney(d.quote.discount)));
    html += QStringLiteral("<dt>營業稅 %1%</dt><dd>%2</dd><dt class=\"total\">含稅總額</dt><dd class=\"total\">%3</dd></dl>")
                .arg(QString::number(d.quote.taxRateBasisPoints / 100.0, 'g', 4), escapeHtml(formatMoney(d.quote.taxAmount)),
                     escapeHtml(formatMoney(d.quote.total)));
    html += QStringLiteral("<p>有效期限：%1</p>").arg(d.quote.validUntil ? e(*d.quote.validUntil) : QStringLiteral("—"));
    if (!d.quote.paymentTerms.empty())
        html += QStringLiteral("<h3>付款條件</h3><p class=\"text\">%1</p>").arg(e(d.quote.paymentTerms));
    if (d.contact && !d.contact->bankInfo.empty())
        html += QStringLiteral("<h3>匯款資訊</h3><p class=\"text\">%1</p>").arg(e(d.contact->bankInfo));
    if (!d.quote.notes.empty())
        html += QStringLiteral("<h3>備註</h3><p class=\"text\">%1</p>").arg(e(d.quote.notes));
    return html + QStringLiteral("</section>");
}

} // namespace

QByteArray pendingSignPage(const SignDocument &d, qint64 expiresAtMs)
{
    QString terms;
    for (size_t i = 0; i < d.terms.size(); ++i)
        terms += QStringLiteral("<label class=\"term\"><input type=\"checkbox\" class=\"ack\" value=\"%1\"><span>%2</span></label>")
                     .arg(i)
                     .arg(e(d.terms[i]));
    const QString form =
        QStringLiteral("<section class=\"card\" id=\"sign\"><h2>確認並簽署</h2>"
                       "<p class=\"muted\">此連結可簽署至 %1。</p>%2"
                       "<label class=\"field\">簽署人姓名<input id=\"signer\" type=\"text\" maxlength=\"80\" "
                       "autocomplete=\"name\" placeholder=\"請填寫本名\"></label>"
                       "<div class=\"pad\"><canvas id=\"pad\" aria-label=\"簽名區\"></canvas>"
                       "<span id=\"pad-hint\">請在此簽名</span></div>"
                       "<div class=\"row\"><button type=\"button\" id=\"clear\" class=\"plain\" disabled>清除重簽</button></div>"
                       "<p id=\"error\" class=\"error\" role=\"alert\" hidden></p>"
                       "<button type=\"button\" id=\"submit\" class=\"primary\" disabled>確認簽署</button></section>"
                       "<section class=\"card done\" id=\"done\" hidden><h2>已完成簽署</h2>"
                       "<p>謝謝您！簽名已送出，店家會收到這份已簽認的報價。</p></section>"
                       "<script src=\"../static/sign.js\"></script>")
            .arg(dateText(expiresAtMs), terms);
    return page(QStringLiteral("報價單 %1 簽署").arg(e(d.quote.number)), companyBlock(d) + quoteBlock(d) + form).toUtf8();
}

QByteArray signedSignPage(const SignDocument &d, const OnlineSignature &signature)
{
    const QString done = QStringLiteral("<section class=\"card done\"><h2>此報價已簽署</h2><p>%1 已於 %2 簽署。</p></section>")
                             .arg(e(signature.signerName), escapeHtml(zhTwDateTimeText(signature.signedAt, false)));
    return page(QStringLiteral("報價單 %1 已簽署").arg(e(d.quote.number)), companyBlock(d) + done + quoteBlock(d)).toUtf8();
}

QByteArray closedSignPage(const QString &heading, const QString &text)
{
    return page(escapeHtml(heading), QStringLiteral("<section class=\"card closed\"><h2>%1</h2><p>%2</p></section>")
                                         .arg(escapeHtml(heading), escapeHtml(text)))
        .toUtf8();
}

std::optional<std::pair<QByteArray, QByteArray>> signPageAsset(const QString &name)
{
    const char *type = name == QLatin1String("sign.js")    ? "text/javascript; charset=utf-8"
                       : name == QLatin1String("sign.css") ? "text/css; charset=utf-8"
                                                            : nullptr;
    if (!type)
        return std::nullopt;
    QFile file(QStringLiteral(":/signing-page/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return std::pair{file.readAll(), QByteArray(type)};
}

} // namespace corvane::service
