/*
 * Carries a quote to an online signing service as JSON, reads such documents and the service's
 * replies back, and handles the settings and key for it. Outgoing data runs from settings, case
 * and quote through signDocument and signDocumentJson to the bytes of createSignRequest. Incoming
 * documents go through StrictReader, which throws at the first wrong field, while settings,
 * replies and signatures are read leniently and turn bad values into empty ones. Nothing is kept
 * between calls, so the only order is that one function's result feeds the next.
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
    // A missing key and a value that is no string both read as "", so the one emptiness test below
    // covers missing, mistyped and blank alike.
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
    // Works on a copy, so `stored` stays as it was. A stored value that is no object gives way to
    // a new one, since named keys cannot be set on it.
    Json json = stored && stored->is_object() ? *stored : Json::object();
    json["serviceUrl"] = config.serviceUrl;
    json["apiKey"] = config.apiKey;
    return json;
}

std::string newSigningKey()
{
    // The buffer starts uninitialized, so its size must stay a multiple of 4: 32 / 4 = 8 words
    // fill it exactly, while a remainder would leave its last bytes unset.
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    // Ten groups of 3 bytes give 40 characters and the last 2 bytes give 3 more, with the padding
    // dropped.
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString();
}

QString signingRequestUrl(const std::string &serviceUrl, const QString &path)
{
    // `path` brings its own leading "/", as signRequestPath's does; taking one off the base avoids
    // a double slash where they join.
    QString base = qs(serviceUrl);
    if (base.endsWith(u'/'))
        base.chop(1);
    return base + path;
}

SignDocument signDocument(const Settings *settings, const std::string &customerName, const CaseRecord &record,
                          const Quote &quote)
{
    SignDocument d;
    // Null settings are allowed: the company name is then empty and the contact absent.
    d.companyName = settings ? settings->companyName : std::string();
    if (settings && settings->quoteDefaults)
        d.contact = *settings->quoteDefaults;
    d.customerName = customerName;
    d.caseId = record.id;
    d.quote = quote;
    // Both calls must return the same container, as iterators of two different ones make no range.
    d.terms.assign(quoteAcknowledgements().begin(), quoteAcknowledgements().end());
    return d;
}

Json signDocumentJson(const SignDocument &d)
{
    Json company = Json::object();
    company["name"] = d.companyName;
    // Without a contact the four keys are left out, not written as null: signDocumentFromJson
    // takes a missing key as absent but refuses null.
    if (d.contact) {
        company["phone"] = d.contact->phone;
        company["address"] = d.contact->address;
        company["taxId"] = d.contact->taxId;
        company["bankInfo"] = d.contact->bankInfo;
    }
    // Made even for a quote without lines, which then sends [] and passes the reader's array
    // check.
    Json items = Json::array();
    for (const QuoteLine &line : d.quote.items) {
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
    q["number"] = d.quote.number;
    q["title"] = d.quote.title;
    q["items"] = std::move(items);
    q["discount"] = d.quote.discount;
    q["taxRateBasisPoints"] = d.quote.taxRateBasisPoints;
    q["subtotal"] = d.quote.subtotal;
    q["taxAmount"] = d.quote.taxAmount;
    q["total"] = d.quote.total;
    // Written as null when unset, because the reader demands the key itself and takes null for "no
    // date".
    q["validUntil"] = d.quote.validUntil ? Json(*d.quote.validUntil) : Json(nullptr);
    q["paymentTerms"] = d.quote.paymentTerms;
    q["notes"] = d.quote.notes;
    Json body = Json::object();
    body["company"] = std::move(company);
    body["customerName"] = d.customerName;
    body["caseId"] = d.caseId;
    body["quote"] = std::move(q);
    body["terms"] = d.terms;
    return body;
}

namespace {

// Strict reading of a received document: each field must be there with its type.
class StrictReader {
public:
    // Holds a reference, so the JSON must outlive the reader. `where` is the path put before field
    // names in errors and must end in one separator: "company." names a field "company.name", and
    // the object itself "company" once the last character is cut. An empty prefix means the whole
    // body and is tested first, as there is nothing to cut.
    StrictReader(const Json &object, std::string where) : m_object(object), m_where(std::move(where))
    {
        if (!object.is_object())
            fail(m_where.empty() ? "body" : m_where.substr(0, m_where.size() - 1));
    }
    // Checks presence only, so a null value passes here and the type check is left to the caller.
    // The reference points into the document being read.
    const Json &field(const char *key) const
    {
        const auto it = m_object.find(key);
        if (it == m_object.end())
            fail(m_where + key);
        return *it;
    }
    std::string text(const char *key) const
    {
        const Json &v = field(key);
        if (!v.is_string())
            fail(m_where + key);
        return v.get<std::string>();
    }
    // Only absence is optional: a key that is there with null or another type still fails.
    std::optional<std::string> optionalText(const char *key) const
    {
        const auto it = m_object.find(key);
        if (it == m_object.end())
            return std::nullopt;
        if (!it->is_string())
            fail(m_where + key);
        return it->get<std::string>();
    }
    // Takes whole and fractional JSON numbers alike, so a price may come as 100 or 100.5.
    double number(const char *key) const
    {
        const Json &v = field(key);
        if (!v.is_number())
            fail(m_where + key);
        return v.get<double>();
    }
    // Static, so that code checking a value without a reader raises the same error. As it never
    // returns, callers go on to use the value without an else.
    [[noreturn]] static void fail(const std::string &field)
    {
        throw AppError(QStringLiteral("欄位有誤：%1").arg(qs(field)));
    }

private:
    const Json &m_object;
    std::string m_where;
};

// An empty list is accepted. A bad element is reported under the list's name, without its
// position.
std::vector<std::string> textList(const Json &list, const std::string &field)
{
    if (!list.is_array())
        StrictReader::fail(field);
    std::vector<std::string> out;
    for (const Json &t : list) {
        if (!t.is_string())
            StrictReader::fail(field);
        out.push_back(t.get<std::string>());
    }
    return out;
}

} // namespace

// Hands back a whole document or throws, never a half-filled one. Fields are checked in the order
// they are read here, which decides the one an error names when several are wrong.
SignDocument signDocumentFromJson(const Json &json)
{
    const StrictReader body(json, "");
    SignDocument d;
    const StrictReader company(body.field("company"), "company.");
    d.companyName = company.text("name");
    const auto phone = company.optionalText("phone");
    const auto address = company.optionalText("address");
    const auto taxId = company.optionalText("taxId");
    const auto bankInfo = company.optionalText("bankInfo");
    // One of the four is enough to make a contact, and the others become "": a body with only
    // "phone" gets an empty address, tax id and bank details.
    if (phone || address || taxId || bankInfo) {
        d.contact = QuoteDefaults{};
        d.contact->phone = phone.value_or("");
        d.contact->address = address.value_or("");
        d.contact->taxId = taxId.value_or("");
        d.contact->bankInfo = bankInfo.value_or("");
    }
    d.customerName = body.text("customerName");
    d.caseId = body.text("caseId");
    const StrictReader q(body.field("quote"), "quote.");
    d.quote.number = q.text("number");
    d.quote.title = q.text("title");
    const Json &items = q.field("items");
    if (!items.is_array())
        StrictReader::fail("quote.items");
    for (const Json &item : items) {
        // The prefix has no index, so a bad price in whichever line reads
        // "quote.items[].unitPrice".
        const StrictReader read(item, "quote.items[].");
        QuoteLine line;
        line.name = read.text("name");
        line.spec = read.text("spec");
        line.unit = read.text("unit");
        line.quantity = read.number("quantity");
        line.unitPrice = read.number("unitPrice");
        line.lineTotal = read.number("lineTotal");
        d.quote.items.push_back(std::move(line));
    }
    d.quote.discount = q.number("discount");
    // Read apart from number(), because the rate is kept as an integer: 500 passes, while 500.5
    // fails here instead of being cut to 500 by the conversion.
    const Json &rate = q.field("taxRateBasisPoints");
    if (!rate.is_number_integer())
        StrictReader::fail("quote.taxRateBasisPoints");
    d.quote.taxRateBasisPoints = rate.get<long long>();
    d.quote.subtotal = q.number("subtotal");
    d.quote.taxAmount = q.number("taxAmount");
    d.quote.total = q.number("total");
    const Json &valid = q.field("validUntil");
    if (valid.is_string())
        d.quote.validUntil = valid.get<std::string>();
    else if (!valid.is_null())
        StrictReader::fail("quote.validUntil");
    d.quote.paymentTerms = q.text("paymentTerms");
    d.quote.notes = q.text("notes");
    d.terms = textList(body.field("terms"), "terms");
    return d;
}

QByteArray createSignRequest(const Settings *settings, const std::string &customerName, const CaseRecord &record,
                             const Quote &quote)
{
    return QByteArray::fromStdString(serializeCompact(signDocumentJson(signDocument(settings, customerName, record, quote))));
}

Json onlineSignatureJson(const OnlineSignature &signature)
{
    Json json = Json::object();
    json["imageDataUrl"] = signature.imageDataUrl;
    json["signerName"] = signature.signerName;
    json["signedAt"] = signature.signedAt;
    json["acceptedTerms"] = signature.acceptedTerms;
    return json;
}

OnlineSignature onlineSignatureFromJson(const Json &json)
{
    // On JSON that is no object, find gives end(), so such a value yields a signature with every
    // field empty instead of an exception.
    const auto text = [&](const char *key) {
        const auto it = json.find(key);
        return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    OnlineSignature s{text("imageDataUrl"), text("signerName"), text("signedAt"), {}};
    // Entries that are not strings are skipped, so the list can come out shorter than the one
    // received.
    if (const auto terms = json.find("acceptedTerms"); terms != json.end() && terms->is_array())
        for (const Json &t : *terms)
            if (t.is_string())
                s.acceptedTerms.push_back(t.get<std::string>());
    return s;
}

SigningReply signingReplyFromResponse(int status, const QByteArray &body)
{
    Json parsed = Json::object();
    try {
        // The view carries its length, so the body needs no terminating zero. A parse failure is
        // swallowed because the status alone decides success: an HTML page with status 502 still
        // ends in the general message below.
        Json value = parseJson(std::string_view(body.constData(), static_cast<size_t>(body.size())));
        if (value.is_object())
            parsed = std::move(value);
    } catch (const std::exception &) {
        // Not JSON: an empty object.
    }
    // An "error" key is not looked at here, and the result may be {}, so callers must check for
    // the fields they need.
    if (status >= 200 && status <= 299)
        return {std::move(parsed), {}};
    // A missing or mistyped code becomes "", matches no known code and falls to the message that
    // shows the status number.
    const auto error = parsed.find("error");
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

// The allowed characters are all ASCII and need no percent-encoding, so the id can be appended as
// it is. "a/b", "a?b" and "a%2Fb" give none, as does an id over 200 bytes.
std::optional<QString> signRequestPath(const std::string &id)
{
    if (id.empty() || id.size() > 200)
        return std::nullopt;
    for (const char c : id)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            return std::nullopt;
    return QStringLiteral("/v1/requests/") + QString::fromLatin1(id.data(), static_cast<qsizetype>(id.size()));
}

QByteArray decodeImageDataUrl(const std::string &dataUrl)
{
    // Base64 has no comma, so the first one ends the data URL's header. If nothing follows it, the
    // text is empty and is refused below.
    const size_t comma = dataUrl.find(',');
    const std::string text = comma == std::string::npos ? dataUrl : dataUrl.substr(comma + 1);
    // Without the abort option Qt skips invalid characters and returns damaged bytes. Empty input
    // decodes without an error, hence the separate test for it.
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        throw AppError(QStringLiteral("簽名圖資料有誤，無法解碼"));
    return decoded.decoded;
}

QString zhTwDateTimeText(const std::string &timestamp, bool local)
{
    // Text that does not parse with milliseconds gets a second try as plain ISO; if both fail it
    // is shown unchanged, so this function never reports an error.
    QDateTime moment = QDateTime::fromString(qs(timestamp), Qt::ISODateWithMs);
    if (!moment.isValid())
        moment = QDateTime::fromString(qs(timestamp), Qt::ISODate);
    if (!moment.isValid())
        return qs(timestamp);
    // Taiwan has kept UTC+8 without summer time since 1979.
    moment = local ? moment.toLocalTime() : moment.toTimeZone(QTimeZone(8 * 3600));
    // Taken after the zone shift, which can move the day: 16:30 UTC on the 9th shows in Taiwan as
    // the 10th, 上午12:30:00.
    const QTime t = moment.time();
    // Hours 0 and 12 both show as 12, told apart by 上午 and 下午; 15 shows as 3.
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
