/*
 * Prepares and interprets what the program exchanges with the online signing service; nothing here
 * sends anything, the functions only turn values into other values. Settings yield a configuration
 * or none, and from its URL and a path comes the address of a request. A quote becomes the body of
 * a create request, and status and body of a response come back as one SigningReply, so callers
 * need not look at HTTP codes. The functions share no state and can be called in any order.
 * Messages for the user are Chinese texts made here.
 */
#include "model/signing.h"

#include "model/errors.h"
#include "model/quotes.h"
#include "model/utf8.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTimeZone>

namespace corvane {

std::optional<SigningConfig> signingConfig(const Settings *settings)
{
    if (!settings || !settings->signing || !settings->signing->is_object())
        return std::nullopt;
    const Json &s = *settings->signing;
    // A key that is missing or holds something other than a string reads as empty. The check below
    // then treats it as signing being off, where a plain get would throw on a number or null.
    const auto text = [&](const char *key) {
        const auto it = s.find(key);
        return it != s.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    SigningConfig config{text("serviceUrl"), text("apiKey")};
    if (config.serviceUrl.empty() || config.apiKey.empty())
        return std::nullopt;
    return config;
}

Json signingJson(const SigningConfig &config, const std::optional<Json> &stored)
{
    // Starting from the stored object is what keeps its other keys; a stored value that is no
    // object is dropped, since keys could not be set on it.
    Json json = stored && stored->is_object() ? *stored : Json::object();
    json["serviceUrl"] = config.serviceUrl;
    json["apiKey"] = config.apiKey;
    return json;
}

std::string newSigningKey()
{
    // The buffer may start uninitialized because the fill writes all of it: 32 / 4 = 8 words of 32
    // bits. Keep the size a multiple of 4, or the last bytes would stay unset.
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    // 32 bytes encode to 44 Base64 characters, the last being the "=" that is omitted, hence 43.
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString();
}

QString signingRequestUrl(const std::string &serviceUrl, const QString &path)
{
    // No separator is added, so `path` must bring its own leading "/", as the result of
    // signRequestPath does. Without the chop, a base ending in "/" would give a double slash.
    QString base = qs(serviceUrl);
    if (base.endsWith(u'/'))
        base.chop(1);
    return base + path;
}

// Amounts are copied from the quote as stored; nothing is recalculated here, so the quote must
// have its line totals, subtotal, tax and total filled in beforehand.
QByteArray createSignRequest(const Settings *settings, const std::string &customerName, const CaseRecord &record,
                             const Quote &quote)
{
    Json company = Json::object();
    // The name is present even without settings, then as an empty string; the other company fields
    // appear only when the settings hold quote defaults.
    company["name"] = settings ? settings->companyName : std::string();
    if (settings && settings->quoteDefaults) {
        company["phone"] = settings->quoteDefaults->phone;
        company["address"] = settings->quoteDefaults->address;
        company["taxId"] = settings->quoteDefaults->taxId;
        company["bankInfo"] = settings->quoteDefaults->bankInfo;
    }
    Json items = Json::array();
    for (const QuoteLine &line : quote.items) {
        Json item = Json::object();
        item["name"] = line.name;
        item["spec"] = line.spec;
        item["unit"] = line.unit;
        item["quantity"] = line.quantity;
        item["unitPrice"] = line.unitPrice;
        item["lineTotal"] = line.lineTotal;
        items.push_back(std::move(item));
    }
    Json q = Json::object();
    q["number"] = quote.number;
    q["title"] = quote.title;
    q["items"] = std::move(items);
    q["discount"] = quote.discount;
    q["taxRateBasisPoints"] = quote.taxRateBasisPoints;
    q["subtotal"] = quote.subtotal;
    q["taxAmount"] = quote.taxAmount;
    q["total"] = quote.total;
    // The key is written either way, with null for a quote without an end date. Both branches are
    // wrapped in Json because the conditional needs one common type.
    q["validUntil"] = quote.validUntil ? Json(*quote.validUntil) : Json(nullptr);
    q["paymentTerms"] = quote.paymentTerms;
    q["notes"] = quote.notes;
    Json terms = Json::array();
    for (const std::string &t : quoteAcknowledgements())
        terms.push_back(t);
    Json body = Json::object();
    body["company"] = std::move(company);
    body["customerName"] = customerName;
    body["caseId"] = record.id;
    body["quote"] = std::move(q);
    body["terms"] = std::move(terms);
    return QByteArray::fromStdString(serializeCompact(body));
}

// The status alone decides between success and failure. A 200 with an unreadable body is therefore
// a success with an empty object, and the caller has to check that the fields it needs are there.
SigningReply signingReplyFromResponse(int status, const QByteArray &body)
{
    Json parsed = Json::object();
    try {
        Json value = parseJson(std::string_view(body.constData(), static_cast<size_t>(body.size())));
        if (value.is_object())
            parsed = std::move(value);
    } catch (const std::exception &) {
        // Not JSON: an empty object.
    }
    if (status >= 200 && status <= 299)
        return {std::move(parsed), {}};
    const auto error = parsed.find("error");
    // A missing or non-string "error" gives an empty code, which ends in the general message with
    // the status, such as 簽署服務錯誤（500）.
    const std::string code = error != parsed.end() && error->is_string() ? error->get<std::string>() : std::string();
    QString message;
    if (code == "unauthorized")
        message = QStringLiteral("簽署服務拒絕金鑰");
    else if (code == "not_found")
        message = QStringLiteral("找不到簽署請求");
    else if (code == "already_signed")
        message = QStringLiteral("已簽署，無法撤銷");
    else
        message = QStringLiteral("簽署服務錯誤（%1）").arg(status);
    return {std::nullopt, message};
}

QString signingProtocolError()
{
    return QStringLiteral("簽署服務的回應格式有誤");
}

std::optional<QString> signRequestPath(const std::string &id)
{
    if (id.empty() || id.size() > 200)
        return std::nullopt;
    // The ranges are spelled out so that the result depends on no locale. Characters such as "/",
    // "?", "%" and "." are refused, so the id stays a single path segment; what passes is ASCII,
    // which fromLatin1 converts unchanged.
    for (const char c : id)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return std::nullopt;
    return QStringLiteral("/v1/requests/") + QString::fromLatin1(id.data(), static_cast<qsizetype>(id.size()));
}

QByteArray decodeImageDataUrl(const std::string &dataUrl)
{
    // "data:image/png;base64,iVBO" leaves "iVBO".
    const size_t comma = dataUrl.find(',');
    const std::string text = comma == std::string::npos ? dataUrl : dataUrl.substr(comma + 1);
    // By default Qt skips characters outside the alphabet and would return altered bytes; the
    // abort flag turns them into an error instead. Empty data decodes without an error, so the
    // check below tests for it separately.
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        throw AppError(QStringLiteral("簽名圖資料有誤，無法解碼"));
    return decoded.decoded;
}

QString zhTwDateTimeText(const std::string &timestamp, bool local)
{
    QDateTime moment = QDateTime::fromString(qs(timestamp), Qt::ISODateWithMs);
    // A second try with the other ISO format; only a text that neither accepts is handed back
    // unchanged.
    if (!moment.isValid())
        moment = QDateTime::fromString(qs(timestamp), Qt::ISODate);
    if (!moment.isValid())
        return qs(timestamp);
    // Taiwan has kept UTC+8 without summer time since 1979.
    moment = local ? moment.toLocalTime() : moment.toTimeZone(QTimeZone(8 * 3600));
    // Date and time are both read after the zone conversion, so the day can change:
    // 2026-09-10T16:00:00Z shown in Taiwan's time is 2026/9/11 上午12:00:00.
    const QTime t = moment.time();
    // The 12-hour clock has no 0: hours 0 and 12 both show as 12, told apart by 上午 and 下午, and 15
    // shows as 3.
    const int hour = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    return QStringLiteral("%1/%2/%3 %4%5:%6:%7")
        .arg(moment.date().year())
        .arg(moment.date().month())
        .arg(moment.date().day())
        .arg(t.hour() < 12 ? QStringLiteral("上午") : QStringLiteral("下午"))
        .arg(hour)
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'));
}

} // namespace corvane
