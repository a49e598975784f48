#pragma once

#include "model/records.h"
#include "model/spreadsheet.h"

#include <QTimeZone>

#include <vector>

namespace corvane {

// What an export holds: the cases and customers a list shows, in its order. Quotes,
// quote lines and order lines are those of the cases given.
struct ExportSource {
    std::vector<const CaseRecord *> cases;
    std::vector<const Customer *> customers;
    // Every customer of the folder, to name a case's customer when it is not exported.
    const std::vector<Customer> *allCustomers = nullptr;
    // Every case of the folder, to count a customer's cases.
    const std::vector<CaseEntry> *allCases = nullptr;
    const Settings *settings = nullptr;
    // Stored times are UTC; the sheets show them on this zone's clock.
    QTimeZone zone = QTimeZone::systemTimeZone();
};

// The sheets 客戶, 案件, 報價, 報價明細 and 下單, in that order.
std::vector<Sheet> exportSheets(const ExportSource &source);

// The sheet names, for the CSV of one list.
inline const QString kCustomersSheet = QStringLiteral("客戶");
inline const QString kCasesSheet = QStringLiteral("案件");

} // namespace corvane
