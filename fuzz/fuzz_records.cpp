// Record files as another computer or a half-finished sync may leave them: reading never
// crashes, and what is read saves to text that reads back to the same text.
#include "fuzz_support.h"
#include "model/records.h"
#include "storage/data_folder_repository.h"

using namespace corvane;

namespace {

template <typename R> void roundTrip(const Json &json)
{
    const std::string first = serializeRecord(recordToJson(recordFromJson<R>(Json(json))));
    const Json again = parseStoredJson(first, QStringLiteral("x"));
    const std::string second = serializeRecord(recordToJson(recordFromJson<R>(Json(again))));
    if (first != second)
        fuzz::broken("a saved record does not read back as itself");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::ensureApplication();
    Json json;
    try {
        json = parseStoredJson(fuzz::textOf(data, size), QStringLiteral("case.json"));
    } catch (const StorageError &) {
        return 0; // refused as damaged: that is the promise
    }
    roundTrip<CaseRecord>(json);
    roundTrip<Settings>(json);
    roundTrip<CustomerEnvelope>(json);
    roundTrip<OrderLibraryEnvelope>(json);
    return 0;
}
