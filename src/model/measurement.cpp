/*
 * Converts between the texts typed for a measured window and the centimetres stored for it, and
 * keeps item codes and order lines in step with the windows. A size text is normalised, matched
 * against a strict shape, scaled to centimetres, range-checked and rounded. windowFromForm sends
 * the form through these parsers and throws at the first bad field, so a half-filled window is
 * never returned. formatSize and convertSizeText write sizes back as plain decimals. The code and
 * order line functions work on copies and leave the lists they are given unchanged.
 */
#include "model/measurement.h"

#include "model/json.h"
#include "model/numbers.h"
#include "model/utf8.h"

#include <QRegularExpression>

namespace corvane {

namespace {

// Compatibility normalisation turns full-width input into ASCII, so "１８０ｃｍ" matches the same
// patterns as "180cm".
QString normalizedTrimmed(const QString &text)
{
    return text.normalized(QString::NormalizationForm_KC).trimmed();
}

// Plain decimals always: the exponent form JavaScript uses from 1e21 on is no size
// that parseSize reads back.
QString plainDecimal(double value)
{
    // 180 becomes "180.000", then "180." and finally "180"; -0.0001 becomes "-0", which the last
    // line turns into "0".
    QString text = QString::number(value, 'f', 3);
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text == u"-0" ? QStringLiteral("0") : text;
}

// "180x220", "180×220", "180*220": two sides of one text, or none.
std::optional<std::pair<QString, QString>> splitSizes(const QString &normalized)
{
    // The lazy first group splits at the first separator: "1x2x3" gives "1" and "2x3", and
    // parseSize then rejects the second side.
    static const QRegularExpression two(QStringLiteral("^(.+?)\\s*[xX×*]\\s*(.+)$"));
    const auto match = two.match(normalized);
    if (!match.hasMatch())
        return std::nullopt;
    return std::make_pair(match.captured(1), match.captured(2));
}

[[noreturn]] void fail(const char *message)
{
    throw AppError(QString::fromUtf8(message));
}

} // namespace

double parseSize(const QString &text, SizeUnit unit)
{
    // A unit typed after the number wins over the field's: "1.8m" is 180 cm anywhere.
    static const QRegularExpression shape(
        QStringLiteral("^([0-9]+(?:\\.[0-9]+)?)\\s*(cm|公分|厘米|mm|毫米|公釐|m|米|公尺)?$"),
        QRegularExpression::CaseInsensitiveOption);
    const QString cleaned = normalizedTrimmed(text);
    const auto match = shape.match(cleaned);
    if (!match.hasMatch()) {
        // Tells two sizes typed into one field apart from text that is no size, so that the
        // message fits.
        if (splitSizes(cleaned))
            fail("這一格只填一個尺寸");
        fail("請輸入有效的正數尺寸");
    }
    // The shape ignores case, so "CM" has to be lowered before the comparisons below.
    const QString typedUnit = match.captured(2).toLower();
    const double number = match.captured(1).toDouble();
    // The field's unit applies until a typed one overrides it: "1800" in a millimetre field and
    // "1800mm" in either field both give 180.
    double value = unit == SizeUnit::Mm ? number / 10 : number;
    if (typedUnit == u"cm" || typedUnit == u"公分" || typedUnit == u"厘米")
        value = number;
    else if (typedUnit == u"mm" || typedUnit == u"毫米" || typedUnit == u"公釐")
        value = number / 10;
    else if (!typedUnit.isEmpty())
        value = number * 100;
    if (!(value > 0))
        fail("尺寸必須大於零");
    // No window is larger, and far larger texts read as infinity.
    if (!std::isfinite(value) || value > kLargestSizeCm)
        fail("尺寸超過 100 公尺，請確認輸入單位");
    // A positive size can still round to nothing: "0.001mm" is 0.0001 cm and becomes 0, which
    // formatSize would show as an empty field.
    const double rounded = roundThousandth(value);
    if (!(rounded > 0))
        fail("尺寸過小，請確認輸入單位");
    return rounded;
}

std::optional<SizePair> parseSizePair(const QString &text, SizeUnit unit)
{
    const auto sides = splitSizes(normalizedTrimmed(text));
    if (!sides)
        return std::nullopt;
    // A typed unit counts for its own side: "1.8m x 220" in a centimetre field gives 180 by 220.
    return SizePair{parseSize(sides->first, unit), parseSize(sides->second, unit)};
}

double parseOptionalSize(const std::optional<QString> &text, SizeUnit unit, const QString &label)
{
    if (!text || text->trimmed().isEmpty())
        return 0;
    // Whatever parseSize objects to, the user gets one message that begins with the field's label.
    try {
        return parseSize(*text, unit);
    } catch (const AppError &) {
        throw AppError(label + QStringLiteral("請輸入有效的正數，或留空"));
    }
}

long long parseQuantity(const std::optional<QString> &text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    const QString cleaned = normalizedTrimmed(text.value_or(QString()));
    if (cleaned.isEmpty())
        return 1;
    bool ok = false;
    const long long value = cleaned.toLongLong(&ok);
    // toLongLong alone would accept a sign such as "+5", hence the digits check; ok is false when
    // the number overflows.
    if (!digits.match(cleaned).hasMatch() || !ok || value < 1)
        fail("數量請輸入 1 以上的整數");
    return value;
}

WindowItem windowFromForm(const MeasurementForm &form)
{
    if (form.room.trimmed().isEmpty())
        fail("請填寫房間名稱");
    WindowItem w;
    w.widthCm = parseSize(form.width, form.unit);
    w.heightCm = parseSize(form.height, form.unit);
    w.quantity = parseQuantity(form.quantity);
    w.hasCurtainBox = form.hasCurtainBox.value_or(false);
    // Without a curtain box its two size texts are not read, so leftovers in them cannot fail the
    // form.
    if (w.hasCurtainBox) {
        w.boxWidthCm = parseOptionalSize(form.boxWidth, form.unit, QStringLiteral("窗簾盒寬"));
        w.boxDepthCm = parseOptionalSize(form.boxDepth, form.unit, QStringLiteral("窗簾盒深"));
    }
    w.room = u8s(form.room.trimmed());
    const QString name = form.name.trimmed();
    w.name = name.isEmpty() ? "窗戶" : u8s(name);
    w.note = u8s(form.note.trimmed());
    w.installMethod = form.installMethod;
    w.windowType = form.windowType.value_or("standard");
    w.curtainType = form.curtainType;
    w.operation = form.operation.value_or("undecided");
    w.isFloorToCeiling = form.isFloorToCeiling.value_or(false);
    w.hasInterference = form.hasInterference.value_or(false);
    w.needsMotorControl = form.needsMotorControl.value_or(false);
    return w;
}

QString formatSize(std::optional<double> centimetres, SizeUnit unit)
{
    if (!centimetres || *centimetres == 0)
        return {};
    // Rounding comes after scaling, which removes the floating-point noise the multiplication may
    // add.
    const double value = roundThousandth(unit == SizeUnit::Mm ? *centimetres * 10 : *centimetres);
    if (!std::isfinite(value))
        return {};
    return plainDecimal(value);
}

QString convertSizeText(const QString &text, SizeUnit from, SizeUnit to)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    const QString cleaned = normalizedTrimmed(text);
    // Broader than parseSize's shape: a sign, "180." and "1e3" are converted too. Text with a
    // unit, such as "1.8m", does not match and stays, since its unit still holds after the switch.
    if (from == to || cleaned.isEmpty() || !number.match(cleaned).hasMatch())
        return text;
    const double value = cleaned.toDouble();
    const double scaled = roundThousandth(to == SizeUnit::Mm ? value * 10 : value * 0.1);
    if (!std::isfinite(value) || !std::isfinite(scaled))
        return text;
    return plainDecimal(scaled);
}

std::string firstFreeItemCode(const std::vector<WindowItem> &items, const std::string &prefix)
{
    // Ends after at most items.size() + 1 rounds, because each n gives a different code. With
    // "W01" and "W03" taken, "W02" is returned.
    for (size_t n = 1;; ++n) {
        const std::string code = prefix + (n < 10 ? "0" : "") + std::to_string(n);
        if (std::none_of(items.begin(), items.end(), [&](const WindowItem &w) { return w.code == code; }))
            return code;
    }
}

std::string nextItemCode(const std::vector<WindowItem> &items, const std::string &prefix)
{
    long long largest = 0;
    for (const WindowItem &item : items) {
        if (item.code.size() <= prefix.size() || item.code.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string_view digits = std::string_view(item.code).substr(prefix.size());
        // Fifteen digits always fit a long long, so std::stoll below cannot throw. "W12a" is
        // skipped as well: "W01", "W03" and "W12a" give "W04".
        if (digits.find_first_not_of("0123456789") != std::string_view::npos || digits.size() > 15)
            continue;
        largest = std::max(largest, std::stoll(std::string(digits)));
    }
    const long long next = largest + 1;
    return prefix + (next < 10 ? "0" : "") + std::to_string(next);
}

std::vector<WindowOrderItem> syncOrderItems(const std::vector<WindowItem> &items,
                                            const std::vector<WindowOrderItem> &current,
                                            OrderExpansion expansion)
{
    if (!expansion)
        return current;
    std::vector<WindowOrderItem> lines = expansion(items);
    for (WindowOrderItem &fresh : lines) {
        for (const WindowOrderItem &kept : current) {
            if (kept.windowId == fresh.windowId && kept.type == fresh.type) {
                // The current line replaces the fresh one whole, so what was entered on it
                // survives. Current lines that match no fresh line are dropped, as the result
                // holds the expansion's lines.
                fresh = kept;
                break;
            }
        }
    }
    return lines;
}

} // namespace corvane
