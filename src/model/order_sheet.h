#pragma once

#include "model/records.h"

#include <string>
#include <vector>

namespace corvane {

// What a factory's order sheet says of one order line, as text.
struct OrderSheetLine {
    std::string lineId;
    std::string windowCode; // "?" when the line's window is gone
    std::string room;
    std::string typeLabel; // 軌道, 布料, 車縫, 系統簾, 馬達, or the line's own label
    std::string product;   // brand, series and product name joined by "｜"
    std::string productCode;
    std::string colorCode;
    std::string size;     // "180 × 220 cm", "× 2" added for more than one window
    std::string quantity; // the line's quantity and unit, or "待補"
    std::string operation;
    std::string installation;
    std::string curtainType;
    std::string notes; // the line's notes to the supplier, then the window's note
};

// One case's open lines for one factory.
struct OrderSheetCase {
    std::string caseId;
    std::string customer; // the surname with the given name masked; empty when hidden
    std::string address;  // empty when hidden
    std::vector<OrderSheetLine> lines;
};

// One factory's sheet.
struct OrderSheet {
    std::string factory;
    std::vector<OrderSheetCase> cases;
};

// An open line that no sheet can hold: it names no factory.
struct LineWithoutFactory {
    std::string caseId;
    std::string lineId;
    std::string description; // "W1 軌道"
};

struct OrderSheets {
    std::vector<OrderSheet> sheets; // factories in the order first met
    std::vector<LineWithoutFactory> withoutFactory;
    bool empty() const { return sheets.empty() && withoutFactory.empty(); }
    // The ids of the lines on the sheets, by case.
    std::vector<std::pair<std::string, std::vector<std::string>>> linesByCase() const;
};

struct OrderSheetSource {
    const CaseRecord *record = nullptr;
    std::string customerName;
};

struct OrderSheetOptions {
    bool showCustomer = true;
    std::string onlyFactory; // empty: every factory
};

// The factory an order line goes to: its supplier, else the case's factory; empty when
// neither is filled.
std::string orderLineFactory(const CaseRecord &record, const WindowOrderItem &line);
// The lines not yet ordered of each case, one sheet per factory, the cases in the order
// given. A case with nothing open for a factory gets no heading on its sheet.
OrderSheets buildOrderSheets(const std::vector<OrderSheetSource> &sources, const OrderSheetOptions &options);
// The factories the open lines of `record` go to, in the order of its lines.
std::vector<std::string> openLineFactories(const CaseRecord &record);

// "王小明" → "王○○"; a name in Latin letters keeps its first word. Enough for a factory
// to tell two orders apart without learning who the customer is.
std::string customerSurname(const std::string &name);
// The setting, absent meaning shown.
bool orderSheetShowsCustomer(const Settings *settings);

// Ticks the order marks of `lineIds` still open (at `timestamp`) and sets the case's
// factory status to sent and its order date to `date`. False when no such line was open,
// and then nothing changed.
bool markLinesOrdered(CaseRecord &record, const std::vector<std::string> &lineIds, const std::string &timestamp,
                      const std::string &date);

} // namespace corvane
