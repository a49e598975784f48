#pragma once

#include "model/signing.h"

#include <QByteArray>
#include <QString>

namespace corvane::service {

// Text for HTML: every character that could end a text or an attribute is escaped.
QString escapeHtml(const QString &text);

// The customer's page for a pending request: the quote, the terms to tick, a name, the
// signature pad and the submit button. Everything from the quote is escaped; the page
// loads only the service's own script and style sheet.
QByteArray pendingSignPage(const SignDocument &document, qint64 expiresAtMs);

// The page once nothing can be signed any more: signed, revoked, expired or unknown.
QByteArray signedSignPage(const SignDocument &document, const OnlineSignature &signature);
QByteArray closedSignPage(const QString &heading, const QString &text);

// The script and style sheet the pages load, by their name under static/.
std::optional<std::pair<QByteArray, QByteArray>> signPageAsset(const QString &name);

} // namespace corvane::service
