/*
 * Turns a billing rule and a window's measurements into the quantity to charge for, with a Chinese
 * sentence showing how it was reached. A rule can be read from a catalog note by
 * billingRuleFromNote, which refuses notes it can't read with certainty. billedQuantity puts a
 * rule through billingRuleUsable before calculating, then rounds through roundBilled and words the
 * result in the unit from billingUnit. Nothing is kept between calls except tables and patterns
 * that are built once.
 */
#include "model/billing.h"

#include "model/numbers.h"
#include "model/utf8.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace corvane {

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. The optional members go in through absentable, while per, which has a default of
// its own, goes in through field.
const RecordFields<BillingRule> &BillingRule::fields()
{
    using B = BillingRule;
    static const RecordFields<B> f{
        field<&B::per>("per"),
        absentable<&B::minimumArea>("minimumArea"),
        absentable<&B::minimumHeightCm>("minimumHeightCm"),
        absentable<&B::minimumWidthCm>("minimumWidthCm"),
        absentable<&B::rounding>("rounding"),
        absentable<&B::lengthUnit>("lengthUnit"),
        absentable<&B::minimumLength>("minimumLength"),
        absentable<&B::fabricUnit>("fabricUnit"),
        absentable<&B::fabricWidthCm>("fabricWidthCm"),
        absentable<&B::fullness>("fullness"),
        absentable<&B::sideHemCm>("sideHemCm"),
        absentable<&B::heightHemCm>("heightHemCm"),
    };
    return f;
}

namespace {

std::string num(double value)
{
    return formatJsNumber(value);
}

// An absent value passes because the arithmetic then uses its default or skips that step. Zero
// passes too; negative numbers, infinity and NaN don't.
bool sane(const std::optional<double> &value)
{
    return !value || (std::isfinite(*value) && *value >= 0);
}

bool knownRounding(const std::optional<std::string> &rounding)
{
    return !rounding || *rounding == kRoundTenth || *rounding == kRoundUpTenth || *rounding == kRoundUpHalf
           || *rounding == kRoundUpWhole;
}

// Products of sizes pick up noise (118.9 × 3 = 356.70000000000005): tidy to a millionth.
double tidy(double value)
{
    // Scaled by a million, the noisy product above rounds to 356700000 and comes back as 356.7.
    return roundHalfUp(value * 1e6) / 1e6;
}

double upTo(double value, double step)
{
    // A value already on a step (5.0 after noise: 5.0000000001) stays there.
    return tidy(std::ceil(tidy(value / step) - 1e-9) * step);
}

} // namespace

// The defaults here, 尺 for length and 幅 for fabric, must match those in billingRuleUsable, or a
// rule could be checked in one unit and billed in another. A kind it doesn't know gives an empty
// string, just as "piece" does.
std::string billingUnit(const BillingRule &rule)
{
    if (rule.per == "area")
        return "才";
    if (rule.per == "length")
        return rule.lengthUnit.value_or("尺");
    if (rule.per == "fabric")
        return rule.fabricUnit.value_or("幅");
    return {};
}

// Only the fields that the rule's own kind uses are checked, apart from the rounding, which is
// checked for every kind. A negative minimumLength therefore doesn't stop an area rule.
bool billingRuleUsable(const BillingRule &rule)
{
    if (!knownRounding(rule.rounding))
        return false;
    if (rule.per == "area")
        return sane(rule.minimumArea) && sane(rule.minimumHeightCm) && sane(rule.minimumWidthCm);
    if (rule.per == "length") {
        const std::string unit = rule.lengthUnit.value_or("尺");
        return (unit == "尺" || unit == "cm") && sane(rule.minimumLength);
    }
    if (rule.per == "fabric") {
        const std::string unit = rule.fabricUnit.value_or("幅");
        // The fabric width is the divisor in billedQuantity, so it must be present and above 0. A
        // fullness of 0 would pass sane but bill no cloth for the window's width, hence the
        // separate test.
        return (unit == "幅" || unit == "碼") && rule.fabricWidthCm && std::isfinite(*rule.fabricWidthCm)
               && *rule.fabricWidthCm > 0 && sane(rule.fullness) && sane(rule.sideHemCm) && sane(rule.heightHemCm)
               && rule.fullness.value_or(2) > 0;
    }
    return rule.per == "piece";
}

std::string describeBillingRule(const BillingRule &rule)
{
    std::vector<std::string> parts;
    if (rule.per == "area") {
        parts.push_back("每才計價");
        if (rule.minimumArea)
            parts.push_back("基本 " + num(*rule.minimumArea) + " 才");
        if (rule.minimumHeightCm)
            parts.push_back("基本高 " + num(*rule.minimumHeightCm) + "cm");
        if (rule.minimumWidthCm)
            parts.push_back("最小寬度 " + num(*rule.minimumWidthCm) + "cm");
    } else if (rule.per == "length") {
        const std::string unit = billingUnit(rule);
        parts.push_back("依寬度每" + unit + "計價");
        if (rule.minimumLength)
            parts.push_back("最短 " + num(*rule.minimumLength) + " " + unit);
    } else if (rule.per == "fabric") {
        parts.push_back("布料每" + billingUnit(rule) + "計價");
        if (rule.fabricWidthCm)
            parts.push_back("布寬 " + num(*rule.fabricWidthCm) + "cm");
        // The fullness is shown even when the rule leaves it out, since the calculation then uses
        // 2.
        parts.push_back(num(rule.fullness.value_or(2)) + " 倍褶");
        if (rule.sideHemCm && *rule.sideHemCm > 0)
            parts.push_back("兩側縫份 " + num(*rule.sideHemCm) + "cm");
        if (rule.heightHemCm && *rule.heightHemCm > 0)
            parts.push_back("上下縫份 " + num(*rule.heightHemCm) + "cm");
    } else if (rule.per == "piece") {
        parts.push_back("依窗數計價");
    } else {
        // Returns before any rounding label is added, so an unknown kind yields this message
        // alone.
        return "無法辨識的計價方式";
    }
    if (rule.rounding)
        parts.push_back(roundingLabel(*rule.rounding));
    std::string text;
    for (const std::string &part : parts)
        text += (text.empty() ? "" : "，") + part;
    return text;
}

std::optional<BillingRule> billingRuleFromNote(const std::string &note, const std::string &priceUnit)
{
    // Notes are written about 才, so a price in another unit gets no rule at all.
    if (qs(priceUnit).trimmed() != QStringLiteral("才"))
        return std::nullopt;
    static const QRegularExpression area(QStringLiteral("\\A基本([0-9]+(?:\\.[0-9]+)?)才\\z"));
    static const QRegularExpression size(
        QStringLiteral("\\A(基本高|基本寬|最小寬度|最小高度)([0-9]+(?:\\.[0-9]+)?)cm\\z"));
    // A clause that speaks of a minimum must be one of the forms above.
    static const QRegularExpression minimumWords(QStringLiteral("基本|最小|最少|最低|起算|未滿|以上"));
    static const QRegularExpression clauses(QStringLiteral("[。；;，,\\n]"));

    BillingRule rule;
    // Compatibility normalisation turns full-width digits, commas and spaces into their ASCII
    // forms, so the patterns, which accept only ASCII digits, match them as well.
    const QString text = qs(note).normalized(QString::NormalizationForm_KC);
    for (QString clause : text.split(clauses, Qt::SkipEmptyParts)) {
        clause = clause.trimmed();
        clause.remove(QLatin1Char(' '));
        // "基本15才，基本高210cm" splits into two clauses: the first sets minimumArea to 15, the second
        // fails here and sets minimumHeightCm to 210 below.
        if (const auto m = area.match(clause); m.hasMatch()) {
            if (rule.minimumArea)
                return std::nullopt; // two minimums: which one holds is not ours to guess
            rule.minimumArea = m.captured(1).toDouble();
            continue;
        }
        if (const auto m = size.match(clause.toLower()); m.hasMatch()) {
            const QString what = m.captured(1);
            // 基本高 ends in 高 but 最小高度 ends in 度, so the latter is compared whole. Both fill the
            // same slot, so a note giving both is refused, even if the numbers agree.
            std::optional<double> &slot = what.endsWith(u'高') || what == QStringLiteral("最小高度")
                                              ? rule.minimumHeightCm
                                              : rule.minimumWidthCm;
            if (slot)
                return std::nullopt;
            slot = m.captured(2).toDouble();
            continue;
        }
        // This test has to follow the two patterns, whose own clauses contain these words.
        // "基本15才起算" matches neither pattern and ends here with no rule, while a clause without
        // such a word is passed over.
        if (clause.contains(minimumWords))
            return std::nullopt;
    }
    // A note that mentions no minimum, or is empty, still gives a rule: plain billing by area.
    return rule;
}

double roundBilled(double value, const std::string &rounding)
{
    if (rounding == kRoundUpTenth)
        return upTo(value, 0.1);
    if (rounding == kRoundUpHalf)
        return upTo(value, 0.5);
    if (rounding == kRoundUpWhole)
        return upTo(value, 1);
    // Reached for "tenth" and for any name not matched above. The inner tidy clears noise before
    // the half is judged: 5.85 becomes 58.5, then 59, then 5.9.
    return tidy(roundHalfUp(tidy(value * 10)) / 10);
}

std::string roundingLabel(const std::string &rounding)
{
    if (rounding == kRoundUpTenth)
        return "無條件進位至 0.1";
    if (rounding == kRoundUpHalf)
        return "無條件進位至 0.5";
    if (rounding == kRoundUpWhole)
        return "無條件進位至整數";
    return "四捨五入至 0.1";
}

std::optional<BilledQuantity> billedQuantity(const BillingRule &rule, double widthCm, double heightCm,
                                             double count, const std::string &defaultRounding)
{
    if (!billingRuleUsable(rule))
        return std::nullopt;
    const auto given = [](double v) { return std::isfinite(v) && v > 0; };
    // A missing, negative or non-finite count is taken as one piece, so it never cancels the
    // result.
    const double pieces = std::isfinite(count) && count > 0 ? count : 1;
    const std::string rounding = rule.rounding.value_or(defaultRounding);
    const std::string size = num(widthCm) + "×" + num(heightCm) + "cm";

    double each = 0;
    std::string text;
    std::string unit = billingUnit(rule);
    if (rule.per == "area") {
        if (!given(widthCm) || !given(heightCm))
            return std::nullopt;
        // Minimum sizes are applied before the area is worked out. A 60×90 window with a basic
        // height of 210 is billed as 60×210, which is 13.72 才 and 13.7 to the nearest tenth.
        const double w = std::max(widthCm, rule.minimumWidthCm.value_or(0));
        const double h = std::max(heightCm, rule.minimumHeightCm.value_or(0));
        text = size;
        if (w != widthCm || h != heightCm)
            text += "（以 " + num(w) + "×" + num(h) + "cm 計）";
        const double area = roundBilled(w * h / kCmSquaredPerCai, rounding);
        text += " → " + num(area) + "才";
        each = area;
        // The rounded area is compared, and the minimum is then used as it stands, without
        // rounding. With a minimum of 15, an area of 14.96 rounds to 15 first and needs no
        // raising.
        if (rule.minimumArea && area < *rule.minimumArea) {
            each = *rule.minimumArea;
            text += "，以基本 " + num(each) + " 才計";
        }
    } else if (rule.per == "length") {
        if (!given(widthCm))
            return std::nullopt;
        const bool chi = unit == "尺";
        // The chosen rounding applies to 尺 only: 200cm is 6.6 尺 to the nearest tenth. In cm the
        // width goes up to the next whole one, so 150.2 becomes 151.
        const double length = chi ? roundBilled(widthCm / kCmPerChi, rounding) : upTo(widthCm, 1);
        text = "寬 " + num(widthCm) + "cm → " + num(length) + unit;
        each = length;
        if (rule.minimumLength && length < *rule.minimumLength) {
            each = *rule.minimumLength;
            text += "，以最短 " + num(each) + " " + unit + "計";
        }
    } else if (rule.per == "fabric") {
        if (!given(widthCm) || (unit == "碼" && !given(heightCm)))
            return std::nullopt;
        const double fullness = rule.fullness.value_or(2);
        const double hem = rule.sideHemCm.value_or(0);
        // Cloth comes in whole widths, and at least one. A 200cm window at fullness 2 with a 20cm
        // hem needs 420cm, which is 3 widths of 140cm cloth.
        const double widths = std::max(1.0, upTo((widthCm * fullness + hem) / *rule.fabricWidthCm, 1));
        text = "寬 " + num(widthCm) + "cm × " + num(fullness) + " 倍";
        if (hem > 0)
            text += " + " + num(hem) + "cm";
        text += " ÷ 布寬 " + num(*rule.fabricWidthCm) + "cm → " + num(widths) + "幅";
        each = widths;
        if (unit == "碼") {
            const double drop = heightCm + rule.heightHemCm.value_or(0);
            // Whole widths are multiplied by the drop, so the yards include cloth left over at the
            // side. Three widths of 270cm make 810cm, or 8.9碼 to the nearest tenth.
            each = roundBilled(widths * drop / kCmPerYard, rounding);
            text += " × 每幅 " + num(drop) + "cm → " + num(each) + "碼";
        }
    } else {
        // Billing by piece needs no measurements, so a missing width or height is no obstacle
        // here.
        text = num(pieces) + " 窗";
        return BilledQuantity{pieces, text};
    }
    // Rounding and minimums hold for a single piece and come before the multiplication: two
    // windows raised to 15 才 each are billed 30. The total is only tidied, not rounded again.
    const double total = tidy(each * pieces);
    if (pieces != 1)
        text += "；" + num(pieces) + " 窗共 " + num(total) + unit;
    return BilledQuantity{total, text};
}

} // namespace corvane
