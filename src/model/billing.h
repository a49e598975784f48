#pragma once

// How an order-library item is billed from a window's measurements, and the arithmetic
// that turns a window into a billed quantity.

#include "model/record_codec.h"

#include <optional>
#include <string>

namespace corvane {

// 1 才 is a square of 30.3 cm (one 台尺) on each side.
inline constexpr double kCmPerChi = 30.3;
inline constexpr double kCmSquaredPerCai = kCmPerChi * kCmPerChi; // 918.09
inline constexpr double kCmPerYard = 91.44;

// Rounding of billed 才 (and 尺, 碼): the nearest tenth, or up to the next tenth, half or whole.
inline constexpr const char *kRoundTenth = "tenth";
inline constexpr const char *kRoundUpTenth = "up-tenth";
inline constexpr const char *kRoundUpHalf = "up-half";
inline constexpr const char *kRoundUpWhole = "up-whole";

struct BillingRule {
    // "area" (才), "length" (尺 or cm), "fabric" (幅 or 碼), "piece".
    std::string per = "area";
    std::optional<double> minimumArea;      // 才
    std::optional<double> minimumHeightCm;
    std::optional<double> minimumWidthCm;
    std::optional<std::string> rounding;    // absent: the quote defaults'
    std::optional<std::string> lengthUnit;  // "尺" (absent) or "cm"
    std::optional<double> minimumLength;    // in lengthUnit
    std::optional<std::string> fabricUnit;  // "幅" (absent) or "碼"
    std::optional<double> fabricWidthCm;
    std::optional<double> fullness;         // absent: 2
    std::optional<double> sideHemCm;        // added to the finished width
    std::optional<double> heightHemCm;      // added to every drop, for 碼
    Json extra = Json::object();
    static const RecordFields<BillingRule> &fields();
    bool operator==(const BillingRule &) const = default;
};

// The unit a rule bills in: 才, 尺, cm, 幅, 碼, or empty for "piece" (the item's own unit).
std::string billingUnit(const BillingRule &rule);
// A rule the arithmetic can use: known kind and units, minimums and sizes finite and not
// negative, a fabric width above 0.
bool billingRuleUsable(const BillingRule &rule);
// One line for the item dialog and the picker: "每才計價，基本 15 才，基本高 210cm".
std::string describeBillingRule(const BillingRule &rule);
// The catalog's source note read as a rule for a price in `priceUnit`. Only the forms the
// catalog uses are understood (基本15才, 基本高210cm, 基本寬…cm, 最小寬度30cm, 最小高度…cm);
// any other minimum in the note, or a price not per 才, gives no rule.
std::optional<BillingRule> billingRuleFromNote(const std::string &note, const std::string &priceUnit);

double roundBilled(double value, const std::string &rounding);
std::string roundingLabel(const std::string &rounding);

struct BilledQuantity {
    double quantity = 0;     // all the window's pieces together
    std::string explanation; // "60×90cm → 5.9才，以基本 15 才計"
};
// The quantity a window of this size and count is billed; none when the rule is not usable
// or the size it needs is missing. A count of 0 counts as one piece.
std::optional<BilledQuantity> billedQuantity(const BillingRule &rule, double widthCm, double heightCm,
                                             double count, const std::string &defaultRounding);

} // namespace corvane
