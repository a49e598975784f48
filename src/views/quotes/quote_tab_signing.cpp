// The quote tab's signing: in person on the drawing pad, online through a link.
#include "views/quotes/quote_tab.h"

#include "model/errors.h"
#include "model/quotes.h"
#include "model/signing.h"
#include "model/utf8.h"
#include "store/app_store.h"
#include "store/case_draft.h"
#include "store/job.h"
#include "views/kit/services.h"

#include <QBuffer>
#include <QImageReader>
#include <QUrl>

namespace corvane::ui {

namespace {

// Where a signing step's change goes: the case editor's working copy, saved at once with
// everything else unsaved in it; or, when the editor has gone meanwhile, the stored case.
void saveAtOnce(AppStore *store, const QPointer<CaseDraft> &draft, const QString &caseId,
                const std::function<void(CaseRecord &)> &change)
{
    // The draft pointer is null once the editor has been closed, which is why the case's id is
    // passed along with it.
    saveCaseChange(*store, draft.data(), caseId, change);
}

// Replaces the quote of that id in the record; false when it is gone.
bool changeQuote(CaseRecord &record, const std::string &quoteId, const std::function<void(Quote &)> &change)
{
    // A case without quotes counts as the quote being gone. The change works on the quote in place
    // and stops at the first match, so the rest of the list and its order stay untouched.
    if (!record.quotes)
        return false;
    for (Quote &q : *record.quotes)
        if (q.id == quoteId) {
            change(q);
            return true;
        }
    return false;
}

// A PNG that decodes whole, within the service's own bound on its sides.
bool decodesAsSignaturePicture(const QByteArray &png)
{
    QBuffer buffer;
    buffer.setData(png);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    reader.setDecideFormatFromContent(false);
    // The size is asked before the picture is decoded, so an oversized one is turned away without
    // taking up its memory. A side of 4096 still passes, 4097 does not.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > 4096 || size.height() > 4096)
        return false;
    // The full read finds pictures whose header is intact but whose data is broken or cut short.
    return !reader.read().isNull();
}

// The service reports a signature: its picture goes into the case's attachments, the
// quote becomes accepted and the case's quoted amount its total, saved at once. Gives
// the notice to show.
QString recordOnlineSignature(AppStore *appStore, const QPointer<CaseDraft> &caseDraft, const QString &caseId,
                              const std::string &quoteId, const std::string &number, const Json &s)
{
    const OnlineSignature online = onlineSignatureFromJson(s);
    const QByteArray png = decodeImageDataUrl(online.imageDataUrl);
    // Looked at before anything is written: a picture that does not decode is no signature.
    if (!decodesAsSignaturePicture(png))
        throw AppError(QStringLiteral("線上簽名圖已損壞，無法讀取；報價維持未簽署"));
    // Both are needed to write the picture: the open folder's files and the case's place in it.
    // Throwing here leaves the quote unsigned, and the caller shows the message.
    const std::optional<CaseFiles> files = appStore->caseFiles();
    const CaseEntry *entry = appStore->findCase(caseId);
    if (!files || !entry)
        throw AppError(QStringLiteral("無法查詢簽署狀態"));
    // The path that write returns is the one recorded, in the signature and in the attachment
    // alike, so both lead to the same file.
    const QString stored =
        files->write(entry->folder, QStringLiteral("attachments"),
                     qs(number) + QStringLiteral("_線上簽名_") + qs(online.signerName) + QStringLiteral(".png"), png);
    QuoteSignature signature;
    signature.method = "line";
    signature.signerName = online.signerName;
    signature.signedAt = online.signedAt;
    signature.imagePath = u8s(stored);
    signature.acceptedTerms = online.acceptedTerms;
    // One timestamp for attachment and quote, so the two agree; the time of signing is the
    // service's own and is kept apart from it.
    const std::string now = appStore->clock().timestamp();
    // The attachment's display name is the part after the last slash: "attachments/a.png" gives
    // "a.png".
    CaseAttachment attachment =
        makeAttachment(u8s(stored), u8s(stored.section(u'/', -1)), "image/png", png.size(), now);
    attachment.note = number + " 線上簽名";
    const QString folder = entry->folder; // the entry goes with the store's next change
    // The new file is named along with the change that refers to it, so picture and record are
    // handled as one save.
    saveCaseFilesChange(*appStore, caseDraft.data(), caseId, folder, {stored}, [&](CaseRecord &record) {
        double total = 0;
        // When the quote has been deleted meanwhile, the throw leaves the change before the quoted
        // amount and the attachments are touched.
        if (!changeQuote(record, quoteId, [&](Quote &q) {
                q.status = "accepted";
                q.signature = signature;
                // No longer pending, so the buttons for checking and revoking the link go away.
                if (q.signRequest)
                    q.signRequest->status = "signed";
                q.updatedAt = now;
                // Taken from the quote as it stands in the record being saved, not from when the
                // request was sent.
                total = q.total;
            }))
            throw AppError(QStringLiteral("無法查詢簽署狀態"));
        record.quotedAmount = total;
        record.attachments.push_back(attachment);
    });
    return QStringLiteral("%1 客戶已於 %2 線上簽署").arg(qs(number), zhTwDateTimeText(signature.signedAt, true));
}

// Any other status: the request takes it and the case is saved at once. Gives the notice.
QString recordRequestStatus(AppStore *appStore, const QPointer<CaseDraft> &caseDraft, const QString &caseId,
                            const std::string &quoteId, const std::string &status)
{
    // A quote that is gone, or has no request any more, is passed over without an error.
    saveAtOnce(appStore, caseDraft, caseId, [&](CaseRecord &record) {
        changeQuote(record, quoteId, [&](Quote &q) {
            if (q.signRequest)
                q.signRequest->status = status;
        });
    });
    // A status without a text of its own below is shown as the service sent it.
    QString notice = qs(status);
    if (status == "pending")
        notice = QStringLiteral("客戶尚未簽署");
    else if (status == "expired")
        notice = QStringLiteral("簽署連結已過期，請重新產生");
    else if (status == "revoked")
        notice = QStringLiteral("簽署連結已撤銷");
    return notice;
}

} // namespace

// Marks the quote before its request goes out; load then rebuilds the buttons, with this quote's
// request buttons disabled.
void QuoteTab::setBusy(const std::string &quoteId)
{
    m_busyQuote = quoteId;
    load();
}

// The counterpart of setBusy, called from each reply, whether it succeeded or failed; otherwise
// the buttons would stay disabled.
void QuoteTab::endBusy()
{
    m_busyQuote.clear();
    load();
}

void QuoteTab::signInPerson(const std::string &quoteId)
{
    const Quote *quote = find(quoteId);
    if (!quote)
        return;
    // The dialog shows the quote as it is now, whatever happens to the working copy while it is
    // open.
    const Quote copy = *quote;
    openOnce(m_signature, [&] {
        auto *dialog = new InPersonSignatureDialog(copy, tab().opener);
        // With the tab as the receiver, the connection ends with it and the handler cannot run on
        // a deleted tab.
        connect(dialog, &InPersonSignatureDialog::confirmed, this,
                [this, dialog](const QString &name, const QByteArray &png) { recordInPersonSignature(dialog, name, png); });
        return dialog;
    });
}

// Turns a confirmed drawing into a signed quote: the picture is written first, then quote, quoted
// amount and attachment are saved together. Failures before the save keep the dialog open for
// another try; once the save has been attempted it closes either way.
void QuoteTab::recordInPersonSignature(InPersonSignatureDialog *dialog, const QString &signerName, const QByteArray &png)
{
    // Looked up again by id, since the working copy may have changed while the customer was
    // signing.
    const Quote *found = find(dialog->quoteId());
    if (!found)
        return;
    const Quote quote = *found;
    // Every early return below has to set this back to false, or the dialog would stay in its
    // confirming state.
    dialog->setConfirming(true);
    if (png.isEmpty()) {
        store()->notify(QStringLiteral("無法產生簽名圖"), QStringLiteral("error"));
        dialog->setConfirming(false);
        return;
    }
    // Without an open folder nothing is recorded and the dialog stays.
    const std::optional<CaseFiles> files = store()->caseFiles();
    const CaseEntry *entry = draft()->entry();
    if (!files || !entry) {
        dialog->setConfirming(false);
        return;
    }
    QString stored;
    try {
        stored = files->write(entry->folder, QStringLiteral("attachments"),
                              qs(quote.number) + QStringLiteral("_簽名_") + signerName + QStringLiteral(".png"), png);
    } catch (const AppError &e) {
        store()->notify(e.message(), QStringLiteral("error"));
        dialog->setConfirming(false);
        return;
    }
    // The same moment serves as signing time, attachment time and the quote's last change.
    const std::string now = store()->clock().timestamp();
    QuoteSignature signature;
    signature.method = "in-person";
    signature.signerName = u8s(signerName);
    signature.signedAt = now;
    signature.imagePath = u8s(stored);
    const auto &terms = quoteAcknowledgements();
    // The terms are copied as they read now, so the signature keeps the wording the customer
    // accepted.
    signature.acceptedTerms.assign(terms.begin(), terms.end());
    const std::string quoteId = quote.id;
    const double total = quote.total;
    CaseAttachment attachment = makeAttachment(u8s(stored), u8s(stored.section(u'/', -1)), "image/png", png.size(), now);
    attachment.note = quote.number + " 簽名";
    // The dialog may be gone by the time the save returns, so it is reached through a guarded
    // pointer afterwards.
    QPointer<InPersonSignatureDialog> alive(dialog);
    const QString folder = entry->folder;
    try {
        // Passing the stored path lets the save take the new picture back when the record cannot
        // be saved.
        saveCaseFilesChange(*store(), draft(), draft()->caseId(), folder, {stored}, [&](CaseRecord &r) {
            changeQuote(r, quoteId, [&](Quote &q) {
                q.status = "accepted";
                q.signature = signature;
                q.updatedAt = now;
            });
            r.quotedAmount = total;
            r.attachments.push_back(attachment);
        });
        store()->notify(QStringLiteral("%1 已簽認並存檔").arg(qs(quote.number)));
    } catch (const std::exception &) {
        // The store has said why; the picture is gone again and the quote stays unsigned.
    }
    if (alive)
        alive->dismiss();
}

// Asks the service for a signing link, stores it with the quote and then hands it to the user. The
// reply may arrive after the tab or the whole case editor has closed, so the callback works from
// copies and guarded pointers and can still save to the stored case.
void QuoteTab::createLink(const std::string &quoteId)
{
    const Settings *settings = store()->settings() ? &*store()->settings() : nullptr;
    const std::optional<SigningConfig> config = signingConfig(settings);
    if (!config) {
        store()->notify(QStringLiteral("請先到設定頁啟用線上簽署"), QStringLiteral("error"));
        return;
    }
    const Quote *quote = find(quoteId);
    if (!quote)
        return;
    const Customer *customer = store()->findCustomer(working().customerId);
    // Built before setBusy, while the pointers to customer and quote are fresh.
    const QByteArray body = createSignRequest(settings, customer ? customer->name : std::string(), working(), *quote);
    setBusy(quoteId);
    // Needed for endBusy alone. Store and services are captured as plain pointers and have to
    // outlive the request.
    QPointer<QuoteTab> self(this);
    QPointer<CaseDraft> caseDraft(draft());
    AppStore *appStore = store();
    Services *services = tab().page.services;
    QPointer<QWidget> opener(tab().opener);
    const QString caseId = draft()->caseId();
    // The callback must not use members of the tab directly: that would capture the bare pointer
    // to it, which may be dangling when the reply comes.
    services->callSigningService(*config, QStringLiteral("/v1/requests"), "POST", body, [=](SigningReply reply) {
        QString url;
        try {
            if (!reply.result)
                throw AppError(reply.error);
            const Json &r = *reply.result;
            // A missing key and a value that is not a string both give an empty text, which the
            // check below turns into an error for id and url.
            const auto text = [&](const char *key) {
                const auto it = r.find(key);
                return it != r.end() && it->is_string() ? it->get<std::string>() : std::string();
            };
            SignRequest request;
            request.id = text("id");
            request.url = text("url");
            request.expiresAt = text("expiresAt");
            // Set here and not taken from the reply. It makes actions() offer checking, copying
            // and revoking in place of a new link.
            request.status = "pending";
            request.createdAt = appStore->clock().timestamp();
            if (request.id.empty() || request.url.empty())
                throw AppError(QStringLiteral("無法建立簽署連結"));
            // Kept only when it can never change the path of a later fetch or revoke.
            if (!signRequestPath(request.id))
                throw AppError(signingProtocolError());
            saveAtOnce(appStore, caseDraft, caseId, [&](CaseRecord &record) {
                if (!changeQuote(record, quoteId, [&](Quote &q) {
                        // Making a link counts as sending a draft; a quote with any other status
                        // keeps it.
                        if (q.status == "draft")
                            q.status = "sent";
                        q.signRequest = request;
                        q.updatedAt = appStore->clock().timestamp();
                    }))
                    throw AppError(QStringLiteral("無法建立簽署連結"));
            });
            // Set only once the save has gone through, so a link the case does not know of never
            // reaches the clipboard.
            url = qs(request.url);
        } catch (...) {
            // Everything thrown above ends here as a notice, so no exception leaves the callback.
            appStore->notify(failureMessage(std::current_exception(), QStringLiteral("無法建立簽署連結")), QStringLiteral("error"));
        }
        if (!url.isEmpty()) {
            services->setClipboardText(url);
            services->showCopyableText(opener, QStringLiteral("簽署連結已建立並複製，請貼到 LINE 傳給客戶："), url);
        }
        if (self)
            self->endBusy();
    });
}

void QuoteTab::fetchResult(const std::string &quoteId)
{
    const Settings *settings = store()->settings() ? &*store()->settings() : nullptr;
    const std::optional<SigningConfig> config = signingConfig(settings);
    const Quote *quote = find(quoteId);
    // With signing off, no request of any kind.
    if (!config || !quote || !quote->signRequest || !store()->root())
        return;
    // The id as the service gave it, but never able to change the path it goes to.
    const std::optional<QString> path = signRequestPath(quote->signRequest->id);
    if (!path) {
        store()->notify(signingProtocolError(), QStringLiteral("error"));
        return;
    }
    // Copied for the callback, which cannot rely on the quote pointer by then.
    const std::string number = quote->number;
    setBusy(quoteId);
    QPointer<QuoteTab> self(this);
    QPointer<CaseDraft> caseDraft(draft());
    AppStore *appStore = store();
    const QString caseId = draft()->caseId();
    tab().page.services->callSigningService(*config, *path, "GET", std::nullopt, [=](SigningReply reply) {
        try {
            if (!reply.result)
                throw AppError(reply.error);
            const Json &r = *reply.result;
            const auto text = [](const Json &object, const char *key) {
                const auto it = object.find(key);
                return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
            };
            const std::string status = text(r, "status");
            const auto signatureIt = r.find("signature");
            // Counts as signed only when the reply brings the signature along. If recording it
            // throws because the picture is broken, nothing has been saved and the request stays
            // pending, so the check can be repeated.
            if (status == "signed" && signatureIt != r.end() && signatureIt->is_object())
                appStore->notify(recordOnlineSignature(appStore, caseDraft, caseId, quoteId, number, *signatureIt));
            else
                appStore->notify(recordRequestStatus(appStore, caseDraft, caseId, quoteId, status));
        } catch (...) {
            appStore->notify(failureMessage(std::current_exception(), QStringLiteral("無法查詢簽署狀態")), QStringLiteral("error"));
        }
        if (self)
            self->endBusy();
    });
}

// Uses the link as stored with the quote and sends no request, so it works with signing switched
// off too.
void QuoteTab::copyLink(const std::string &quoteId)
{
    const Quote *quote = find(quoteId);
    if (!quote || !quote->signRequest)
        return;
    const QString url = qs(quote->signRequest->url);
    Services *services = tab().page.services;
    services->setClipboardText(url);
    services->showCopyableText(tab().opener, QStringLiteral("簽署連結："), url);
}

void QuoteTab::revokeLink(const std::string &quoteId)
{
    const Settings *settings = store()->settings() ? &*store()->settings() : nullptr;
    const std::optional<SigningConfig> config = signingConfig(settings);
    const Quote *quote = find(quoteId);
    if (!config || !quote || !quote->signRequest)
        return;
    // Checked before the question, so the user is not asked about something that cannot be sent.
    std::optional<QString> path = signRequestPath(quote->signRequest->id);
    if (!path) {
        store()->notify(signingProtocolError(), QStringLiteral("error"));
        return;
    }
    Services *services = tab().page.services;
    if (!services->askYesNo(tab().opener, QStringLiteral("撤銷後客戶打開連結會看到「連結已撤銷」。確定？")))
        return;
    // The old pointer may be dangling by now, and the quote may carry another request; the path is
    // therefore made again from what is there after the answer.
    quote = find(quoteId); // the question let the event loop run
    if (!quote || !quote->signRequest || !(path = signRequestPath(quote->signRequest->id)))
        return;
    setBusy(quoteId);
    QPointer<QuoteTab> self(this);
    QPointer<CaseDraft> caseDraft(draft());
    AppStore *appStore = store();
    const QString caseId = draft()->caseId();
    services->callSigningService(*config, *path, "DELETE", std::nullopt, [=](SigningReply reply) {
        try {
            if (!reply.result)
                throw AppError(reply.error);
            // Marked as revoked only after the service has agreed; when the call fails the request
            // stays pending and can be revoked again. Once it is revoked, an open quote can get a
            // new link.
            saveAtOnce(appStore, caseDraft, caseId, [&](CaseRecord &record) {
                changeQuote(record, quoteId, [&](Quote &q) {
                    if (q.signRequest)
                        q.signRequest->status = "revoked";
                });
            });
            appStore->notify(QStringLiteral("已撤銷簽署連結"));
        } catch (...) {
            appStore->notify(failureMessage(std::current_exception(), QStringLiteral("無法撤銷")), QStringLiteral("error"));
        }
        // Runs after a failure too, so that the buttons come back for another try.
        if (self)
            self->endBusy();
    });
}

} // namespace corvane::ui
