// Answers of the signing service: any status and body gives either an object or a
// message, never both and never neither; any signature picture text decodes or is
// refused with a message.
#include "fuzz_support.h"
#include "model/errors.h"
#include "model/signing.h"

using namespace corvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    if (size < 2)
        return 0;
    const int status = 100 + (data[0] << 8 | data[1]) % 500;
    const QByteArray body(reinterpret_cast<const char *>(data + 2), static_cast<qsizetype>(size - 2));
    const SigningReply reply = signingReplyFromResponse(status, body);
    if (reply.result.has_value() == !reply.error.isEmpty())
        fuzz::broken("a reply that is both or neither an answer and a failure");
    if (reply.result && !reply.result->is_object())
        fuzz::broken("an answer that is no object");
    try {
        const QByteArray png = decodeImageDataUrl(body.toStdString());
        if (png.isEmpty())
            fuzz::broken("an empty picture accepted");
    } catch (const AppError &e) {
        if (e.message().isEmpty())
            fuzz::broken("a refusal without a message");
    }
    return 0;
}
