/*
 * Maps each record type to its stored JSON keys and builds new records from values the caller
 * supplies. Loading and saving both go through the tables returned by `fields()`, and nested
 * records such as a case's windows and their photos recurse into their own tables. A new case also
 * gets its order lines derived from its windows, so windows need their ids before the case is
 * made. Later status moves pull the measurement, factory and installation states along. Times are
 * passed in as text, so the factories and the status change never read the clock themselves.
 */
#include "model/records.h"

#include "model/vocabulary.h"

#include <QUuid>

#include <algorithm>

namespace corvane {

// --- identity and time ---

std::string formatTimestamp(const QDateTime &time)
{
    // The Z in the pattern is a plain letter, not a conversion, so `toUTC()` has to come first:
    // 11:04:05.678 at UTC+8 becomes 03:04:05.678Z. Every part is zero-padded to a fixed width,
    // which is what lets the texts sort by time. An invalid `QDateTime` gives an empty string.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")).toStdString();
}

std::string nowTimestamp()
{
    return formatTimestamp(QDateTime::currentDateTimeUtc());
}

std::string createId()
{
    // Qt puts braces around the text by default; without them the id is 36 characters.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString();
}

// --- field tables, in the order the factories write them ---

const RecordFields<CaseAttachment> &CaseAttachment::fields()
{
    using A = CaseAttachment;
    // Built once, on the first call, and shared from then on. The table's index points into its
    // own rows and the names are views of string literals, so hand it out by reference and keep
    // the names literal. A name is the stored key: after a rename, values saved under the old key
    // land in `extra` instead of the member. The last three keys are left out for a file that is
    // no photo; a stored null width reads as 0, not as absent.
    static const RecordFields<A> f{
        field<&A::id>("id"),
        field<&A::relativePath>("relativePath"),
        field<&A::fileName>("fileName"),
        field<&A::mimeType>("mimeType"),
        field<&A::size>("size"),
        field<&A::note>("note"),
        field<&A::createdAt>("createdAt"),
        absentable<&A::category>("category"),
        absentable<&A::width>("width"),
        absentable<&A::height>("height"),
    };
    return f;
}

const RecordFields<WindowItem> &WindowItem::fields()
{
    using W = WindowItem;
    // `curtainType` is an optional under `field`, so the key is always written, with null for a
    // window whose type is not chosen. Entries of `photos` that are not objects are dropped on
    // reading.
    static const RecordFields<W> f{
        field<&W::id>("id"),
        field<&W::code>("code"),
        field<&W::name>("name"),
        field<&W::room>("room"),
        field<&W::windowType>("windowType"),
        field<&W::curtainType>("curtainType"),
        field<&W::widthCm>("widthCm"),
        field<&W::heightCm>("heightCm"),
        field<&W::quantity>("quantity"),
        field<&W::installMethod>("installMethod"),
        field<&W::operation>("operation"),
        field<&W::isFloorToCeiling>("isFloorToCeiling"),
        field<&W::hasCurtainBox>("hasCurtainBox"),
        field<&W::boxWidthCm>("boxWidthCm"),
        field<&W::boxDepthCm>("boxDepthCm"),
        field<&W::hasInterference>("hasInterference"),
        field<&W::needsMotorControl>("needsMotorControl"),
        field<&W::note>("note"),
        field<&W::photos>("photos"),
    };
    return f;
}

const RecordFields<WindowOrderItem> &WindowOrderItem::fields()
{
    using O = WindowOrderItem;
    // `libraryItemId` and `quantity` have three states: no key, null, and a value. A stored null
    // fills the outer optional and leaves the inner one empty, so it is written back as null. The
    // texts from `productName` to `unit` have no null state: a stored null reads as an empty text
    // that is present.
    static const RecordFields<O> f{
        field<&O::id>("id"),
        field<&O::windowId>("windowId"),
        field<&O::type>("type"),
        field<&O::label>("label"),
        field<&O::supplierName>("supplierName"),
        field<&O::supplierNote>("supplierNote"),
        field<&O::orderNumber>("orderNumber"),
        field<&O::ordered>("ordered"),
        field<&O::orderedAt>("orderedAt"),
        field<&O::received>("received"),
        field<&O::receivedAt>("receivedAt"),
        absentable<&O::libraryItemId>("libraryItemId"),
        absentable<&O::productName>("productName"),
        absentable<&O::brand>("brand"),
        absentable<&O::series>("series"),
        absentable<&O::productCode>("productCode"),
        absentable<&O::colorCode>("colorCode"),
        absentable<&O::unit>("unit"),
        absentable<&O::quantity>("quantity"),
    };
    return f;
}

const RecordFields<CaseRecord> &CaseRecord::fields()
{
    using C = CaseRecord;
    // The optionals under `field`, such as `budget`, are written as null when unset, while
    // `quotes` and `previousIds` drop their key. An empty `quotes` array stays present and is
    // saved as an empty array; a value that is not an array leaves the member absent.
    static const RecordFields<C> f{
        field<&C::schemaVersion>("schemaVersion"),
        field<&C::id>("id"),
        field<&C::customerId>("customerId"),
        field<&C::estimateId>("estimateId"),
        field<&C::title>("title"),
        field<&C::address>("address"),
        field<&C::status>("status"),
        field<&C::assignedTo>("assignedTo"),
        field<&C::budget>("budget"),
        field<&C::quotedAmount>("quotedAmount"),
        field<&C::factoryOrderStatus>("factoryOrderStatus"),
        field<&C::factoryName>("factoryName"),
        field<&C::factoryOrderNumber>("factoryOrderNumber"),
        field<&C::factoryOrderDate>("factoryOrderDate"),
        field<&C::measurementStatus>("measurementStatus"),
        field<&C::measurementDate>("measurementDate"),
        field<&C::measurementNote>("measurementNote"),
        field<&C::installationStatus>("installationStatus"),
        field<&C::installationDate>("installationDate"),
        field<&C::installationTime>("installationTime"),
        field<&C::nextAction>("nextAction"),
        field<&C::internalNote>("internalNote"),
        field<&C::windows>("windows"),
        field<&C::windowOrderItems>("windowOrderItems"),
        field<&C::attachments>("attachments"),
        field<&C::createdAt>("createdAt"),
        field<&C::updatedAt>("updatedAt"),
        absentable<&C::quotes>("quotes"),
        absentable<&C::previousIds>("previousIds"),
    };
    return f;
}

const RecordFields<Customer> &Customer::fields()
{
    using C = Customer;
    static const RecordFields<C> f{
        field<&C::id>("id"),           field<&C::name>("name"),
        field<&C::phone>("phone"),     field<&C::lineName>("lineName"),
        field<&C::email>("email"),     field<&C::address>("address"),
        field<&C::source>("source"),   field<&C::note>("note"),
        field<&C::createdAt>("createdAt"), field<&C::updatedAt>("updatedAt"),
    };
    return f;
}

const RecordFields<Settings> &Settings::fields()
{
    using S = Settings;
    // `quoteDefaults` stays absent unless the stored value is an object, so a malformed one does
    // not pass for saved defaults. `signing` is raw JSON taken over unchecked, and even a stored
    // null counts as present. Labels in `statusLabels` that are not text are skipped.
    static const RecordFields<S> f{
        field<&S::schemaVersion>("schemaVersion"),
        field<&S::companyName>("companyName"),
        field<&S::industry>("industry"),
        field<&S::logoPath>("logoPath"),
        field<&S::caseNumberPrefix>("caseNumberPrefix"),
        field<&S::statusLabels>("statusLabels"),
        field<&S::hiddenStatuses>("hiddenStatuses"),
        field<&S::assignees>("assignees"),
        field<&S::factories>("factories"),
        absentable<&S::quoteDefaults>("quoteDefaults"),
        absentable<&S::signing>("signing"),
        absentable<&S::orderSheetShowsCustomer>("orderSheetShowsCustomer"),
        field<&S::createdAt>("createdAt"),
        field<&S::updatedAt>("updatedAt"),
    };
    return f;
}

const RecordFields<OrderLibraryItem> &OrderLibraryItem::fields()
{
    using I = OrderLibraryItem;
    // `billing` is filled only from an object, so another kind of value leaves the item without a
    // rule instead of giving it one made of defaults. `publicListPrice` keeps a missing key apart
    // from a stored null, so each is saved as it was read.
    static const RecordFields<I> f{
        field<&I::id>("id"),
        field<&I::type>("type"),
        field<&I::supplierName>("supplierName"),
        field<&I::brand>("brand"),
        field<&I::series>("series"),
        field<&I::productName>("productName"),
        field<&I::productCode>("productCode"),
        field<&I::colorCode>("colorCode"),
        field<&I::unit>("unit"),
        field<&I::orderSpec>("orderSpec"),
        field<&I::note>("note"),
        absentable<&I::publicListPrice>("publicListPrice"),
        absentable<&I::publicListPriceUnit>("publicListPriceUnit"),
        absentable<&I::billing>("billing"),
        field<&I::active>("active"),
        field<&I::createdAt>("createdAt"),
        field<&I::updatedAt>("updatedAt"),
    };
    return f;
}

const RecordFields<CustomerEnvelope> &CustomerEnvelope::fields()
{
    using E = CustomerEnvelope;
    static const RecordFields<E> f{
        field<&E::schemaVersion>("schemaVersion"),
        field<&E::customers>("customers"),
        field<&E::updatedAt>("updatedAt"),
    };
    return f;
}

const RecordFields<OrderLibraryEnvelope> &OrderLibraryEnvelope::fields()
{
    using E = OrderLibraryEnvelope;
    static const RecordFields<E> f{
        field<&E::schemaVersion>("schemaVersion"),
        field<&E::items>("items"),
        field<&E::updatedAt>("updatedAt"),
    };
    return f;
}

// --- factories and rules ---

CaseRecord makeCaseRecord(CaseRecordInit init, const std::string &time)
{
    const std::string &at = time;
    // Members not set here, such as the budget and the factory state, keep the defaults of
    // `CaseRecord`. The id is taken as given, with none generated when it is empty.
    CaseRecord record;
    record.id = std::move(init.id);
    record.customerId = std::move(init.customerId);
    record.estimateId = std::move(init.estimateId);
    record.title = std::move(init.title);
    record.address = std::move(init.address);
    record.status = std::move(init.status);
    record.assignedTo = std::move(init.assignedTo);
    record.windows = std::move(init.windows);
    // Reads `record.windows`, not `init.windows`, which was moved from just above.
    record.windowOrderItems = expandCurtainOrderItems(record.windows);
    record.createdAt = at;
    record.updatedAt = at;
    return record;
}

WindowItem makeWindowItem()
{
    WindowItem window;
    window.id = createId();
    return window;
}

CaseAttachment makeAttachment(const std::string &relativePath, const std::string &fileName,
                              const std::string &mimeType, long long size, const std::string &time)
{
    CaseAttachment file;
    file.id = createId();
    file.relativePath = relativePath;
    file.fileName = fileName;
    if (!mimeType.empty())
        file.mimeType = mimeType;
    file.size = size;
    file.createdAt = time;
    return file;
}

Customer makeCustomer(const std::string &name, const std::string &time)
{
    Customer customer;
    customer.id = createId();
    customer.name = name;
    customer.createdAt = time;
    customer.updatedAt = customer.createdAt;
    return customer;
}

WindowOrderItem makeOrderItem(const WindowItem &window, const std::string &type,
                              const std::string &label)
{
    WindowOrderItem item;
    item.id = createId();
    // The line refers to its window by id, so the window must already have its final one.
    item.windowId = window.id;
    item.type = type;
    item.label = label;
    return item;
}

// Each call makes new lines with new ids and nothing ordered, so a second call does not carry over
// suppliers or order marks from earlier lines. A window gets one set of lines whatever its
// `quantity`. For example, a sewn window with code W1, name 一般窗 and motor control gives four
// lines: W1 一般窗｜軌道, ｜布料, ｜車縫 and ｜馬達, each with the same prefix.
std::vector<WindowOrderItem> expandCurtainOrderItems(const std::vector<WindowItem> &windows)
{
    std::vector<WindowOrderItem> lines;
    for (const WindowItem &w : windows) {
        // Copied into the label as text; renaming the window later does not change lines already
        // made.
        const std::string prefix = w.code + " " + w.name;
        // Null and "undecided" mean the same here: both lead to the single placeholder line 待確認品項.
        const bool chosen = w.curtainType && *w.curtainType != "undecided";
        if (chosen && isSewnCurtainType(*w.curtainType)) {
            lines.push_back(makeOrderItem(w, "track", prefix + "｜軌道"));
            lines.push_back(makeOrderItem(w, "fabric", prefix + "｜布料"));
            lines.push_back(makeOrderItem(w, "sewing", prefix + "｜車縫"));
        } else if (chosen) {
            lines.push_back(makeOrderItem(w, "system", prefix + "｜系統簾"));
        } else {
            lines.push_back(makeOrderItem(w, "system", prefix + "｜待確認品項"));
        }
        // One condition covers both reasons for a motor, so a "motorized" window that also has
        // `needsMotorControl` set gets one motor line, not two.
        if (w.needsMotorControl || (w.curtainType && *w.curtainType == "motorized"))
            lines.push_back(makeOrderItem(w, "motor", prefix + "｜馬達"));
    }
    return lines;
}

// Works on a copy, so the caller has to keep the returned record. The three partial states are
// only moved forward: going back from "installed" to "measured" leaves factory and installation as
// they were. A new case set straight to "installation-scheduled" ends with measurement
// "completed", factory "confirmed" and installation "scheduled". A status not named below is
// stored and changes none of them.
CaseRecord changeStatus(CaseRecord record, const std::string &s, const std::string &time)
{
    auto among = [&](std::initializer_list<const char *> keys) {
        return std::any_of(keys.begin(), keys.end(), [&](const char *k) { return s == k; });
    };
    record.status = s;
    // The check for "pending" keeps a measurement already completed from dropping back to
    // "scheduled"; the factory and installation checks below work the same way.
    if (s == "measurement-scheduled" && record.measurementStatus == "pending")
        record.measurementStatus = "scheduled";
    // These statuses all come after the measuring, so whatever was there before is overwritten,
    // even when the steps between were skipped.
    if (among({"measured", "factory-pending", "factory-ordered", "in-production",
               "installation-scheduled", "installed", "closed"}))
        record.measurementStatus = "completed";
    if (s == "factory-ordered" && record.factoryOrderStatus == "not-ordered")
        record.factoryOrderStatus = "ordered";
    // "factory-ordered" is not in this list, so an order just placed stays "ordered" until
    // production or a later status confirms it.
    if (among({"in-production", "installation-scheduled", "installed", "closed"}))
        record.factoryOrderStatus = "confirmed";
    if (s == "installation-scheduled" && record.installationStatus == "pending")
        record.installationStatus = "scheduled";
    if (s == "installed" || s == "closed")
        record.installationStatus = "completed";
    // Stamped even when the status is the one the case already had.
    record.updatedAt = time;
    return record;
}

} // namespace corvane
