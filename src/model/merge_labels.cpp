/*
 * Turns merge conflicts into texts a user can read: a label saying where the field is, and the
 * value of each side. describeConflict formats both values by the field's key, then walks the
 * conflict's path through the merged record to build the label. Each list element on the way adds
 * its own name and selects the table that names the fields below it. The tables are constant and
 * built on first use. Keys and values without a known name are shown as they are stored.
 */
#include "model/merge_labels.h"

#include "model/quotes.h"
#include "model/records.h"
#include "model/utf8.h"
#include "model/vocabulary.h"

#include <map>

namespace corvane {

namespace {

using Names = std::map<std::string, std::string, std::less<>>;

// Field names of a case itself; its windows, files, order lines and quotes have tables of their
// own below. A key added to the record but not here appears in the label as the raw key.
const Names &caseFields()
{
    // A function-local static outlives each call, so describeConflict may keep a pointer to the
    // table while it walks.
    static const Names names{
        {"customerId", "客戶"},          {"estimateId", "估價單"},       {"title", "案名"},
        {"address", "施工地址"},         {"status", "案件狀態"},         {"assignedTo", "負責人"},
        {"budget", "預算"},              {"quotedAmount", "報價金額"},   {"factoryOrderStatus", "下單狀態"},
        {"factoryName", "工廠"},         {"factoryOrderNumber", "工廠單號"}, {"factoryOrderDate", "下單日期"},
        {"measurementStatus", "丈量狀態"}, {"measurementDate", "丈量日期"}, {"measurementNote", "丈量備註"},
        {"installationStatus", "安裝狀態"}, {"installationDate", "安裝日期"}, {"installationTime", "安裝時間"},
        {"nextAction", "下一步"},        {"internalNote", "內部備註"},
    };
    return names;
}

// Used once the walk has entered an element of "windows".
const Names &windowFields()
{
    static const Names names{
        {"code", "編號"},         {"name", "名稱"},           {"room", "空間"},
        {"windowType", "窗型"},   {"curtainType", "窗簾類型"}, {"widthCm", "寬"},
        {"heightCm", "高"},       {"quantity", "數量"},       {"installMethod", "安裝方式"},
        {"operation", "操作方式"}, {"isFloorToCeiling", "落地"}, {"hasCurtainBox", "窗簾盒"},
        {"boxWidthCm", "窗簾盒寬"}, {"boxDepthCm", "窗簾盒深"}, {"hasInterference", "干涉物"},
        {"needsMotorControl", "馬達"}, {"note", "備註"},
    };
    return names;
}

const Names &orderLineFields()
{
    static const Names names{
        {"type", "類型"},          {"label", "名稱"},          {"supplierName", "供應商"},
        {"supplierNote", "給供應商的備註"}, {"orderNumber", "訂單編號"}, {"ordered", "已下單"},
        {"orderedAt", "下單日期"}, {"received", "已到貨"},      {"receivedAt", "到貨日期"},
        {"productName", "品名"},   {"brand", "品牌"},          {"series", "系列"},
        {"productCode", "型號"},   {"colorCode", "色號"},      {"unit", "單位"},
        {"quantity", "數量"},      {"windowId", "所屬項目"},
    };
    return names;
}

// Shared by photos and attachments.
const Names &fileFields()
{
    static const Names names{{"fileName", "檔名"}, {"note", "說明"}, {"category", "種類"}};
    return names;
}

const Names &quoteFields()
{
    static const Names names{
        {"number", "編號"},         {"title", "標題"},          {"status", "狀態"},
        {"discount", "折扣"},       {"taxRateBasisPoints", "稅率"}, {"validUntil", "有效期限"},
        {"paymentTerms", "付款條件"}, {"notes", "備註"},
    };
    return names;
}

const Names &quoteLineFields()
{
    static const Names names{
        {"name", "品名"}, {"spec", "規格"}, {"unit", "單位"}, {"quantity", "數量"}, {"unitPrice", "單價"},
        {"billing", "數量的算法"},
    };
    return names;
}

// Has to name the keys of nested objects as well, because the walk keeps the same table while it
// steps through plain fields.
const Names &settingsFields()
{
    static const Names names{
        {"companyName", "公司名稱"},  {"industry", "行業"},         {"logoPath", "標誌"},
        {"caseNumberPrefix", "案件編號前綴"}, {"statusLabels", "狀態名稱"}, {"hiddenStatuses", "隱藏的狀態"},
        {"assignees", "負責人名單"},  {"factories", "工廠名單"},     {"quoteDefaults", "報價預設"},
        {"signing", "線上簽名"},      {"phone", "電話"},             {"address", "地址"},
        {"taxId", "統一編號"},        {"bankInfo", "匯款資訊"},       {"paymentTerms", "付款條件"},
        {"taxRateBasisPoints", "稅率"}, {"validDays", "報價有效天數"},
        {"billingRounding", "計價數量進位"}, {"orderSheetShowsCustomer", "下單單印出客戶"},
    };
    return names;
}

// Serves both a customer record of its own and an element of the customer list.
const Names &customerFields()
{
    static const Names names{
        {"name", "姓名"},   {"phone", "電話"},   {"lineName", "LINE 名稱"}, {"email", "Email"},
        {"address", "地址"}, {"source", "來源"}, {"note", "備註"},
    };
    return names;
}

// For "items" of the order library; elsewhere "items" are quote lines and use quoteLineFields.
const Names &libraryItemFields()
{
    static const Names names{
        {"type", "類別"},       {"supplierName", "供應商／工廠"}, {"brand", "品牌"},
        {"series", "系列"},     {"productName", "品項名稱"},     {"productCode", "品號"},
        {"colorCode", "色號"},  {"unit", "下單單位"},           {"orderSpec", "固定下單規格"},
        {"note", "內部備註"},   {"publicListPrice", "公開牌價"}, {"publicListPriceUnit", "牌價單位"},
        {"active", "可供案件選用"}, {"billing", "計價方式"},
    };
    return names;
}

// Falls back to the key itself, so a field without a name still gives a label.
std::string named(const Names &names, const std::string &key)
{
    const auto it = names.find(key);
    return it == names.end() ? key : it->second;
}

// Gives null for a missing list, a value that is no array, or an id not found, for instance when
// the merged record no longer has the element. The pointer leads into the list and is valid as
// long as that stays unchanged.
const Json *elementOf(const Json *list, const std::string &id)
{
    if (!list || !list->is_array())
        return nullptr;
    for (const Json &element : *list)
        if (element.is_object() && element.value("id", std::string()) == id)
            return &element;
    return nullptr;
}

// Accepts null and gives an empty text for a missing or non-string field, so the result of
// elementOf can be passed on unchecked.
std::string textOf(const Json *element, const char *key)
{
    if (!element || !element->is_object())
        return {};
    const auto it = element->find(key);
    return it != element->end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::string number(double value)
{
    // Twelve significant digits hide binary rounding: 0.30000000000000004 reads "0.3", and 180
    // stays "180".
    return u8s(QString::number(value, 'g', 12));
}

// Status keys read as their names; everything else as typed.
std::string keyName(const std::string &key, const std::string &value, const Settings *settings)
{
    // Status names go through statusLabel with the settings, unlike the fixed tables below.
    if (key == "status")
        return statusLabel(value, settings);
    // Looked up by key alone, whichever record the field belongs to, so "type" reads the same on
    // an order line and on a library item.
    static const std::map<std::string, const LabelTable &(*)(), std::less<>> tables{
        {"factoryOrderStatus", factoryOrderStatuses}, {"measurementStatus", measurementStatuses},
        {"installationStatus", installationStatuses}, {"curtainType", curtainTypes},
        {"windowType", windowTypes},                  {"installMethod", installMethods},
        {"operation", operations},                    {"type", orderItemTypes},
        {"category", photoKinds},
    };
    // The hasKey check lets a value the vocabulary does not know fall through and be shown as
    // stored.
    if (const auto it = tables.find(key); it != tables.end() && hasKey(it->second(), value))
        return std::string(labelOf(it->second(), value));
    return value;
}

std::string valueText(const std::string &key, const std::optional<Json> &value, const Settings *settings)
{
    // Absent, null, empty text and empty list all read as blank, so a removed field and an emptied
    // one look alike to the user.
    if (!value || value->is_null() || (value->is_string() && value->get_ref<const std::string &>().empty())
        || (value->is_array() && value->empty()))
        return "（空白）";
    if (value->is_boolean())
        return value->get<bool>() ? "是" : "否";
    if (value->is_number()) {
        // A basis point is a hundredth of a percent: 500 reads "5%".
        if (key == "taxRateBasisPoints")
            return number(value->get<double>() / 100) + "%";
        return number(value->get<double>());
    }
    if (value->is_string())
        return keyName(key, value->get<std::string>(), settings);
    if (value->is_array()) {
        std::string joined;
        // Elements that are not text are written as JSON, as are whole objects below.
        for (const Json &v : *value)
            joined += (joined.empty() ? "" : "、") + (v.is_string() ? v.get<std::string>() : v.dump());
        return joined;
    }
    return value->dump();
}

} // namespace

// Expects the merged record the conflict's path belongs to. For example, windows (element with
// code "W01") then widthCm gives the label "W01 寬".
ConflictText describeConflict(MergedRecord kind, const MergeConflict &conflict, const Json &merged,
                              const Settings *settings)
{
    ConflictText text;
    // The last step decides how the values are read. When it is a list element, this is the list's
    // key and the value is usually the whole element, shown as JSON.
    const std::string key = conflict.path.empty() ? std::string() : conflict.path.back().key;
    text.mine = valueText(key, conflict.mine, settings);
    text.theirs = valueText(key, conflict.theirs, settings);

    // Walks the path through the merged record, naming each element as the screens do.
    std::string label;
    // Becomes null as soon as the path leads nowhere. The walk still goes on, so the label is
    // completed with general words and field names.
    const Json *at = &merged;
    // The remaining kinds start without a table; a step into "customers" or "items" sets it.
    const Names *fields = kind == MergedRecord::Case       ? &caseFields()
                          : kind == MergedRecord::Settings ? &settingsFields()
                          : kind == MergedRecord::Customer ? &customerFields()
                                                           : nullptr;
    const auto add = [&](const std::string &part) {
        if (!part.empty())
            label += (label.empty() ? "" : " ") + part;
    };
    for (size_t i = 0; i < conflict.path.size(); ++i) {
        const MergeStep &step = conflict.path[i];
        // The contains check has to come first: operator[] on a const object requires the key to
        // exist.
        const Json *next = at && at->is_object() && at->contains(step.key) ? &(*at)[step.key] : nullptr;
        if (step.elementId.empty()) {
            // Below statusLabels the key is a status, not a field, so it is named as a status. The
            // i > 0 test guards the look at the previous step.
            if (kind == MergedRecord::Settings && i > 0 && conflict.path[i - 1].key == "statusLabels")
                add(statusLabel(step.key)); // "狀態名稱 丈量中"
            else
                add(fields ? named(*fields, step.key) : step.key);
            at = next;
            continue;
        }
        // For an element step, next is the list and the id picks the element from it.
        const Json *element = elementOf(next, step.elementId);
        if (step.key == "windows") {
            // A window without a code, or one no longer in the merged record, is called "項目".
            add(textOf(element, "code").empty() ? std::string("項目") : textOf(element, "code"));
            fields = &windowFields();
        } else if (step.key == "photos") {
            add("照片 " + textOf(element, "fileName"));
            fields = &fileFields();
        } else if (step.key == "attachments") {
            add("附件 " + textOf(element, "fileName"));
            fields = &fileFields();
        } else if (step.key == "windowOrderItems") {
            add("下單明細 " + textOf(element, "label"));
            fields = &orderLineFields();
        } else if (step.key == "quotes") {
            add("報價 " + textOf(element, "number"));
            // A further step into "items" switches to the quote line table, giving labels such as
            // "報價 Q-01 布簾 單價".
            fields = &quoteFields();
        } else if (step.key == "customers" && kind == MergedRecord::CustomerList) {
            add("客戶 " + textOf(element, "name"));
            fields = &customerFields();
        } else if (step.key == "items" && kind == MergedRecord::OrderLibrary) {
            // This branch must stay ahead of the plain "items" one, which would otherwise treat
            // library items as quote lines.
            add("下單品項 " + textOf(element, "productName"));
            fields = &libraryItemFields();
        } else if (step.key == "items") {
            add(textOf(element, "name").empty() ? std::string("一行") : textOf(element, "name"));
            fields = &quoteLineFields();
        } else {
            // For a list not known here the table is cleared, so fields below it show their raw
            // keys instead of names from the outer record.
            add(step.key);
            fields = nullptr;
        }
        // The next step is looked up inside this element.
        at = element;
    }
    text.label = label;
    return text;
}

std::vector<ConflictText> describeConflicts(MergedRecord kind, const std::vector<MergeConflict> &conflicts,
                                           const Json &merged, const Settings *settings)
{
    // One text for each conflict in the same order, so positions in the two lists correspond.
    std::vector<ConflictText> texts;
    for (const MergeConflict &conflict : conflicts)
        texts.push_back(describeConflict(kind, conflict, merged, settings));
    return texts;
}

} // namespace corvane
