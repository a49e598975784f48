#pragma once

#include "model/records.h"
#include "model/errors.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace corvane {

enum class SizeUnit { Cm, Mm };

// One measured window as typed on site. Optional fields fall back to the defaults of a
// new window.
struct MeasurementForm {
    QString room;
    QString name;
    QString width;
    QString height;
    SizeUnit unit = SizeUnit::Cm;
    std::string installMethod = "unknown";
    QString note;
    std::optional<std::string> windowType;
    std::optional<std::string> curtainType;
    std::optional<QString> quantity;
    std::optional<std::string> operation;
    std::optional<bool> isFloorToCeiling;
    std::optional<bool> hasCurtainBox;
    QString boxWidth;
    QString boxDepth;
    std::optional<bool> hasInterference;
    std::optional<bool> needsMotorControl;
};

// The largest size read: 100 m.
inline constexpr double kLargestSizeCm = 10000;

// Sizes typed in centimetres or millimetres (or with a unit of their own: "1.8m",
// "1800mm", "180公分"), as centimetres rounded to 0.001, at most 100 m. Failures throw
// AppError with the message the user is shown.
double parseSize(const QString &text, SizeUnit unit);
struct SizePair {
    double width = 0;
    double height = 0;
};
// Width and height typed as one text ("180x220", "180×220", "180*220"); none when the
// text is not two sizes joined so. Throws as parseSize when a side is no size.
std::optional<SizePair> parseSizePair(const QString &text, SizeUnit unit);
double parseOptionalSize(const std::optional<QString> &text, SizeUnit unit, const QString &label);
long long parseQuantity(const std::optional<QString> &text);
// The window fields of the form; id, code and photos are the caller's.
WindowItem windowFromForm(const MeasurementForm &form);
QString formatSize(std::optional<double> centimetres, SizeUnit unit);
// A size field's text after the unit was switched: a number is scaled (×10 to
// millimetres, ×0.1 to centimetres, 3 decimals); any other text stays as typed.
QString convertSizeText(const QString &text, SizeUnit from, SizeUnit to);

// Prefix and one more than the largest number among codes of exactly that prefix and
// digits, with at least two digits.
std::string nextItemCode(const std::vector<WindowItem> &items, const std::string &prefix);

// The first of prefix + "01", "02", … that no item has: gaps left by deleted items
// are filled first.
std::string firstFreeItemCode(const std::vector<WindowItem> &items, const std::string &prefix);

using OrderExpansion = std::vector<WindowOrderItem> (*)(const std::vector<WindowItem> &);
// Order lines after the windows changed: fresh lines from the expansion, each replaced by
// the first current line of the same window and type. No expansion: lines unchanged.
std::vector<WindowOrderItem> syncOrderItems(const std::vector<WindowItem> &items,
                                            const std::vector<WindowOrderItem> &current,
                                            OrderExpansion expansion);

} // namespace corvane
