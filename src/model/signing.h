#pragma once

#include "model/json.h"
#include "model/quote.h"
#include "model/records.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace corvane {

// The folder's account at the online signing service, as settings.json keeps it under
// "signing". Its absence means online signing is off.
struct SigningConfig {
    std::string serviceUrl;
    std::string apiKey;
};

// The configuration in the settings, or none while signing is off (also when the stored
// value is no object or lacks a URL or key).
std::optional<SigningConfig> signingConfig(const Settings *settings);
// The settings' "signing" value for a configuration, keeping other keys of `stored`.
Json signingJson(const SigningConfig &config, const std::optional<Json> &stored = std::nullopt);

// 32 bytes from the system's secure random source in URL-safe Base64 without "=":
// 43 characters.
std::string newSigningKey();

// What the program says when the service answers outside the protocol.
QString signingProtocolError();
// "/v1/requests/{id}" for a request id the service gave, or none when the id could change
// the path it goes to: ids are letters, digits, "_" and "-" only (so never empty, "." or
// "..").
std::optional<QString> signRequestPath(const std::string &id);

// The service's base URL (one trailing "/" removed) followed by `path`.
QString signingRequestUrl(const std::string &serviceUrl, const QString &path);

// What a create request carries: the quote as the customer sees it on the signing page.
// The program sends it and the service keeps it, both through these functions.
struct SignDocument {
    std::string companyName;
    // Phone, address, tax id and bank details, absent when the folder has no quote defaults.
    std::optional<QuoteDefaults> contact;
    std::string customerName;
    std::string caseId;
    // Only the fields the protocol carries are sent and read: number, title, the lines'
    // name, spec, unit, quantity, unit price and total, discount, tax rate, the totals,
    // validity, payment terms and notes.
    Quote quote;
    std::vector<std::string> terms;
};
SignDocument signDocument(const Settings *settings, const std::string &customerName, const CaseRecord &record,
                          const Quote &quote);
// The protocol's JSON, fields in its order.
Json signDocumentJson(const SignDocument &document);
// A received body read strictly: every field present with its type. Throws AppError
// naming the first field that is not.
SignDocument signDocumentFromJson(const Json &json);

// The create request's body: compact JSON, fields in the protocol's order.
QByteArray createSignRequest(const Settings *settings, const std::string &customerName, const CaseRecord &record,
                             const Quote &quote);

// One answer of the service: its object, or the message of its failure.
struct SigningReply {
    std::optional<Json> result;
    QString error; // empty on success
};
// A response as the protocol reads it: a body that is no JSON object counts as {}; a
// status outside 200–299 is a failure named by the body's "error".
SigningReply signingReplyFromResponse(int status, const QByteArray &body);

// A customer's online signature, as a fetch answers it once signed.
struct OnlineSignature {
    std::string imageDataUrl;
    std::string signerName;
    std::string signedAt;
    std::vector<std::string> acceptedTerms;
};
Json onlineSignatureJson(const OnlineSignature &signature);
// Missing or mistyped fields read as empty.
OnlineSignature onlineSignatureFromJson(const Json &json);

// The PNG bytes of a data URL (the Base64 text after the first comma, or the whole
// text without one). Throws AppError when it is no Base64.
QByteArray decodeImageDataUrl(const std::string &dataUrl);

// A time for the user in the zh-TW way, "2026/9/10 下午3:04:05", in the computer's time
// zone (`local`) or in Taiwan's. The text itself when it is no timestamp.
QString zhTwDateTimeText(const std::string &timestamp, bool local);

} // namespace corvane
