#pragma once

#include "model/quote.h"
#include "model/record_codec.h"
#include "model/value_box.h"

#include <QDateTime>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// --- identity and time ---

// A random UUID (version 4, lower case, with hyphens).
std::string createId();
// ISO 8601 UTC with milliseconds: 2026-09-10T03:04:05.678Z. Texts of this form sort in time.
std::string formatTimestamp(const QDateTime &time);
// The system's time in that form. The factories below take their time from the caller:
// the program's stamps come from its Clock (model/clock.h), which tests set.
std::string nowTimestamp();

// --- records (defaults are those of the factories) ---

// A file kept in the case folder. A window's photo carries the photo fields too.
struct CaseAttachment {
    std::string id;
    std::string relativePath;
    std::string fileName;
    std::string mimeType = "application/octet-stream";
    long long size = 0;
    std::string note;
    std::string createdAt;
    std::optional<std::string> category; // photos only: a photo kind key
    std::optional<long long> width;      // photos only: pixels, 0 when unknown
    std::optional<long long> height;
    Json extra = Json::object();
    static const RecordFields<CaseAttachment> &fields();
};

using PhotoAttachment = CaseAttachment;

struct WindowItem {
    std::string id;
    std::string code;
    std::string name = "一般窗";
    std::string room;
    std::string windowType = "standard";
    std::optional<std::string> curtainType; // null: not chosen yet
    double widthCm = 0;
    double heightCm = 0;
    double quantity = 1; // a whole number when entered on site; the item dialog takes any number
    std::string installMethod = "unknown";
    std::string operation = "undecided";
    bool isFloorToCeiling = false;
    bool hasCurtainBox = false;
    double boxWidthCm = 0;
    double boxDepthCm = 0;
    bool hasInterference = false;
    bool needsMotorControl = false;
    std::string note;
    std::vector<PhotoAttachment> photos;
    Json extra = Json::object();
    static const RecordFields<WindowItem> &fields();
};

struct WindowOrderItem {
    std::string id;
    std::string windowId;
    std::string type;
    std::string label;
    std::string supplierName;
    std::string supplierNote;
    std::string orderNumber;
    bool ordered = false;
    std::optional<std::string> orderedAt;
    bool received = false;
    std::optional<std::string> receivedAt;
    // Absent until a library item is chosen; null when it was cleared.
    std::optional<std::optional<std::string>> libraryItemId;
    // Copied from the chosen library item, or typed; absent until filled.
    std::optional<std::string> productName;
    std::optional<std::string> brand;
    std::optional<std::string> series;
    std::optional<std::string> productCode;
    std::optional<std::string> colorCode;
    std::optional<std::string> unit;
    std::optional<std::optional<double>> quantity;
    Json extra = Json::object();
    static const RecordFields<WindowOrderItem> &fields();
};

struct CaseRecord {
    long long schemaVersion = 1;
    std::string id;
    std::string customerId;
    std::optional<std::string> estimateId;
    std::string title;
    std::string address;
    std::string status = "new";
    std::string assignedTo;
    std::optional<double> budget;
    std::optional<double> quotedAmount;
    std::string factoryOrderStatus = "not-ordered";
    std::string factoryName;
    std::string factoryOrderNumber;
    std::optional<std::string> factoryOrderDate;
    std::string measurementStatus = "pending";
    std::optional<std::string> measurementDate;
    std::string measurementNote;
    std::string installationStatus = "pending";
    std::optional<std::string> installationDate;
    std::string installationTime;
    std::string nextAction;
    std::string internalNote;
    std::vector<WindowItem> windows;
    std::vector<WindowOrderItem> windowOrderItems;
    std::vector<CaseAttachment> attachments;
    std::string createdAt;
    std::string updatedAt;
    // Absent until the first quote is saved; a missing list reads as empty.
    std::optional<std::vector<Quote>> quotes;
    // The numbers the case held before it was renumbered (two computers gave one number
    // to two cases); absent while it never was. Editors open on an old number follow it.
    std::optional<std::vector<std::string>> previousIds;
    Json extra = Json::object();
    static const RecordFields<CaseRecord> &fields();
};

struct Customer {
    std::string id;
    std::string name;
    std::string phone;
    std::string lineName;
    std::string email;
    std::string address;
    std::string source;
    std::string note;
    std::string createdAt;
    std::string updatedAt;
    Json extra = Json::object();
    static const RecordFields<Customer> &fields();
};

struct Settings {
    long long schemaVersion = 1;
    std::string companyName;
    std::string industry = "curtain";
    std::optional<std::string> logoPath;
    std::string caseNumberPrefix = "CVC";
    TextMap statusLabels;
    std::vector<std::string> hiddenStatuses;
    std::vector<std::string> assignees;
    std::vector<std::string> factories;
    std::optional<QuoteDefaults> quoteDefaults; // absent: the built-in defaults
    std::optional<Json> signing;       // absent: online signing is off
    // Whether factory order sheets carry the customer's surname and the site address;
    // absent: they do. Factories need not see the customer.
    std::optional<bool> orderSheetShowsCustomer;
    std::string createdAt;
    std::string updatedAt;
    Json extra = Json::object();
    static const RecordFields<Settings> &fields();
};

struct OrderLibraryItem {
    std::string id;
    std::string type = "system";
    std::string supplierName;
    std::string brand;
    std::string series;
    std::string productName;
    std::string productCode;
    std::string colorCode;
    std::string unit;
    std::string orderSpec;
    std::string note;
    std::optional<std::optional<double>> publicListPrice; // absent counts as null
    std::optional<std::string> publicListPriceUnit;       // absent counts as empty
    std::optional<BillingRule> billing;                   // absent: quantities are typed
    bool active = true;
    std::string createdAt;
    std::string updatedAt;
    Json extra = Json::object();
    static const RecordFields<OrderLibraryItem> &fields();
    bool operator==(const OrderLibraryItem &) const = default;
};

// A case as the data folder holds it.
struct CaseEntry {
    QString folder; // the case folder's name inside cases/
    // Boxed: the shown list of cases is kept in order, and a save that moves a case to the
    // top moves every entry between; a pointer each, not a whole record.
    ValueBox<CaseRecord> record;
};

struct CustomerEnvelope {
    long long schemaVersion = 1;
    std::vector<Customer> customers;
    std::string updatedAt;
    Json extra = Json::object();
    static const RecordFields<CustomerEnvelope> &fields();
};

struct OrderLibraryEnvelope {
    long long schemaVersion = 1;
    std::vector<OrderLibraryItem> items;
    std::string updatedAt;
    Json extra = Json::object();
    static const RecordFields<OrderLibraryEnvelope> &fields();
};

// --- factories and rules ---

struct CaseRecordInit {
    std::string id;
    std::string customerId;
    std::string title;
    std::string address;
    std::string status = "new";
    std::string assignedTo;
    std::optional<std::string> estimateId;
    std::vector<WindowItem> windows;
};

CaseRecord makeCaseRecord(CaseRecordInit init, const std::string &time);
// Defaults with a fresh id; callers set what they know afterwards.
WindowItem makeWindowItem();
Customer makeCustomer(const std::string &name, const std::string &time);
// A stored file's record with a fresh id, made at `time`; an empty media type becomes
// "application/octet-stream". Photos set category, width and height.
CaseAttachment makeAttachment(const std::string &relativePath, const std::string &fileName,
                              const std::string &mimeType, long long size, const std::string &time);
WindowOrderItem makeOrderItem(const WindowItem &window, const std::string &type,
                              const std::string &label);
std::vector<WindowOrderItem> expandCurtainOrderItems(const std::vector<WindowItem> &windows);
CaseRecord changeStatus(CaseRecord record, const std::string &status, const std::string &time);

} // namespace corvane
