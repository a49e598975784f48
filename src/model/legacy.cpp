/*
 * Converts an export of older records into customers and cases, in memory only. One function finds
 * the record array in the text; the other walks it, skips records it can't use with a reason,
 * gathers customers under a key of name and phone, and links each case to its customer's new id.
 * All fields are read through small helpers that give a fallback for a missing or wrongly typed
 * value, so one bad field doesn't stop the import. Only text without a usable array throws.
 */
#include "model/legacy.h"

#include <algorithm>
#include <cmath>

#include "model/errors.h"
#include "model/measurement.h"
#include "model/utf8.h"

#include <QString>

#include <map>

namespace corvane {

const char *const kLegacyExportSnippet =
    "copy(localStorage.getItem(\"corvane-curtain-case-records-v1:tenant:corvane-design\") ?? "
    "localStorage.getItem(\"corvane-curtain-case-records-v1\") ?? \"[]\")";

namespace {

// Has static lifetime because member() returns a reference to it. Lookups can therefore be
// chained: a missing "estimate" gives null, and so does every key asked of it.
const Json kNull;

// A member of an object, or null when the value is no object or has no such key.
const Json &member(const Json &object, const char *key)
{
    if (!object.is_object())
        return kNull;
    const auto it = object.find(key);
    return it == object.end() ? kNull : *it;
}

// The text of a field, or the fallback when the field is missing (absent or null). A value
// of another kind counts as missing too.
std::string text(const Json &object, const char *key, const std::string &fallback = {})
{
    const Json &v = member(object, key);
    if (v.is_string())
        return v.get<std::string>();
    // Fields such as a phone or case number may have been stored as numbers; 12 reads as "12".
    if (v.is_number())
        return formatJsNumber(v.get<double>());
    return fallback;
}

// Unlike text(), a number counts as missing here, and an empty string is kept as a present value.
std::optional<std::string> optionalText(const Json &object, const char *key)
{
    const Json &v = member(object, key);
    if (v.is_string())
        return v.get<std::string>();
    return std::nullopt;
}

double number(const Json &object, const char *key, double fallback)
{
    const Json &v = member(object, key);
    return v.is_number() ? v.get<double>() : fallback;
}

// Only a real JSON true counts; 1 and "true" read as false.
bool flag(const Json &object, const char *key)
{
    const Json &v = member(object, key);
    return v.is_boolean() && v.get<bool>();
}

// Goes through QString so that Unicode spaces, such as the full-width one, are stripped as well.
std::string trimmed(const std::string &s)
{
    return u8s(qs(s).trimmed());
}

// `earlier` holds the windows already converted for the same case, from which a window without a
// code gets its next one.
WindowItem convertWindow(const Json &w, const std::string &room, const std::vector<WindowItem> &earlier)
{
    WindowItem item;
    item.id = text(w, "id");
    item.code = text(w, "code");
    if (item.code.empty())
        item.code = nextItemCode(earlier, "W");
    item.name = text(w, "name", "一般窗");
    item.room = room;
    item.windowType = text(w, "windowType", "standard");
    item.curtainType = optionalText(w, "curtainType");
    item.widthCm = number(w, "widthCm", 0);
    item.heightCm = number(w, "heightCm", 0);
    // Only a whole number an integer can hold exactly counts; anything else (1e19) is 1.
    const double quantity = number(w, "quantity", 1);
    // 2.5 becomes 1 and 3 stays 3. The limit is 2^53, past which a double no longer holds every
    // whole number.
    item.quantity = std::isfinite(quantity) && std::abs(quantity) < 9007199254740992.0 && quantity == std::floor(quantity)
                        ? quantity : 1;
    const Json &requirement = member(w, "requirement");
    item.installMethod = text(requirement, "install", "unknown");
    item.operation = text(requirement, "operation", "undecided");
    item.isFloorToCeiling = flag(w, "isFloorToCeiling");
    item.hasCurtainBox = flag(w, "hasCurtainBox");
    item.hasInterference = flag(w, "hasInterference");
    item.needsMotorControl = flag(w, "needsMotorControl");
    item.boxWidthCm = number(w, "boxWidthCm", 0);
    item.boxDepthCm = number(w, "boxDepthCm", 0);
    item.note = text(w, "note");
    return item;
}

// A case number must be usable as one folder name.
bool usableCaseNumber(const std::string &id)
{
    // A control character (a line feed) would end up in a folder name and a calendar file.
    const bool control = std::any_of(id.begin(), id.end(), [](char c) {
        // The cast keeps the bytes of Chinese text, negative where char is signed, from counting
        // as control characters.
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
    return !id.empty() && id != "." && id != ".." && id.find_first_of("/\\") == std::string::npos && !control;
}

} // namespace

// Both parts are trimmed, so "Lee " and "Lee" with the same phone are one customer, while the same
// name with another phone is a second one.
std::string legacyCustomerKey(const std::string &name, const std::string &phone)
{
    return trimmed(name) + "|" + trimmed(phone);
}

Json legacyRecordArray(std::string_view textIn)
{
    Json parsed;
    try {
        parsed = parseJson(textIn);
    } catch (const nlohmann::json::exception &) {
        // Damaged and too deeply nested text give the user the same message.
        throw AppError(QStringLiteral("檔案不是合法的 JSON"));
    } catch (const JsonTooDeep &) {
        throw AppError(QStringLiteral("檔案不是合法的 JSON"));
    }
    if (parsed.is_array())
        return parsed;
    // The export may also wrap the array in an object. The first of these keys that holds an array
    // wins; one holding anything else is passed over.
    for (const char *key : {"records", "cases", "caseRecords"}) {
        const Json &v = member(parsed, key);
        if (v.is_array())
            return v;
    }
    throw AppError(QStringLiteral("找不到案件陣列；請用 README 裡的 Console 指令重新匯出"));
}

LegacyConversion convertLegacyRecords(const Json &records, const std::string &now)
{
    LegacyConversion out;
    // Maps a key to a position in out.customers. A position stays right as the vector grows, where
    // a pointer or reference could be left dangling.
    std::map<std::string, size_t> customerByKey;
    for (const Json &record : records) {
        const std::string id = text(record, "id");
        const Json &estimate = member(record, "estimate");
        const Json &customer = member(estimate, "customer");
        const std::string name = trimmed(text(customer, "name"));
        // The name is already trimmed, so one made of spaces counts as missing. An element that is
        // no object ends up here too, since all its fields read as empty.
        if (id.empty() || name.empty()) {
            out.skipped.push_back({id.empty() ? "(無案號)" : id, "缺少案號或客戶姓名"});
            continue;
        }
        if (!usableCaseNumber(id)) {
            out.skipped.push_back({id, "案號含有不能當資料夾名稱的字元"});
            continue;
        }
        const std::string createdAt = text(record, "createdAt", now);
        const std::string key = legacyCustomerKey(name, text(customer, "phone"));
        // Later records with the same key add no customer, and their differing email, note or
        // address is not merged in.
        if (!customerByKey.count(key)) {
            Customer c;
            c.id = createId();
            c.name = name;
            c.phone = text(customer, "phone");
            c.lineName = text(customer, "lineName");
            c.email = text(customer, "email");
            c.note = text(customer, "note");
            c.address = text(customer, "area");
            c.createdAt = createdAt;
            c.updatedAt = text(record, "updatedAt", createdAt);
            // Taken before the push_back, so the size is the index the new customer is about to
            // get. customerKeys grows in step with customers, so equal positions belong together.
            customerByKey[key] = out.customers.size();
            out.customers.push_back(c);
            out.customerKeys.push_back(key);
        }

        // Collected over all rooms of the case, so generated codes run on from one room to the
        // next.
        std::vector<WindowItem> windows;
        const Json &rooms = member(estimate, "rooms");
        if (rooms.is_array())
            for (const Json &room : rooms) {
                const Json &list = member(room, "windows");
                if (!list.is_array())
                    continue;
                const std::string roomName = text(room, "name");
                for (const Json &w : list)
                    if (w.is_object())
                        windows.push_back(convertWindow(w, roomName, windows));
            }

        const std::string project = trimmed(text(customer, "projectName"));
        // By now the key is in the map, from this record or an earlier one, so the lookup finds
        // the customer and never inserts an entry.
        CaseRecord c = makeCaseRecord({.id = id,
                                       .customerId = out.customers[customerByKey[key]].id,
                                       .title = project.empty() ? name + " 窗簾" : project,
                                       .address = text(customer, "area"),
                                       .status = text(record, "status", "new"),
                                       .assignedTo = text(record, "assignedTo"),
                                       .estimateId = optionalText(record, "estimateId"),
                                       .windows = windows},
                                      createdAt);
        // Statuses are copied as the export spells them; only missing ones get the starting value.
        c.factoryOrderStatus = text(record, "factoryOrderStatus", "not-ordered");
        c.measurementStatus = text(record, "measurementStatus", "pending");
        c.installationStatus = text(record, "installationStatus", "pending");
        c.factoryName = text(record, "factoryName");
        c.factoryOrderNumber = text(record, "factoryOrderNumber");
        c.measurementNote = text(record, "measurementNote");
        c.installationTime = text(record, "installationTime");
        c.internalNote = text(record, "internalNote");
        c.factoryOrderDate = optionalText(record, "factoryOrderDate");
        c.measurementDate = optionalText(record, "measurementDate");
        c.installationDate = optionalText(record, "installationDate");
        // Set last, from the export, so the case keeps its own time of change.
        c.updatedAt = text(record, "updatedAt", now);
        out.cases.push_back({std::move(c), key, name});
    }
    return out;
}

} // namespace corvane
