#pragma once

#include "model/records.h"
#include "model/spreadsheet.h"

#include <QTimeZone>

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvane {

// What an export holds: the cases and customers a list shows, in its order. Quotes,
// quote lines and order lines are those of the cases given.
struct ExportSource {
    std::vector<const CaseRecord *> cases;
    std::vector<const Customer *> customers;
    // Every customer of the folder, to name a case's customer when it is not exported.
    const std::vector<Customer> *allCustomers = nullptr;
    // How many cases of the folder each customer (by id) has, exported or not.
    std::unordered_map<std::string, int> caseCounts;
    const Settings *settings = nullptr;
    // Stored times are UTC; the sheets show them on this zone's clock.
    QTimeZone zone = QTimeZone::systemTimeZone();
};

std::unordered_map<std::string, int> countCasesByCustomer(const std::vector<CaseEntry> &cases);

// The sheets 客戶, 案件, 報價, 報價明細 and 下單, in that order. `checkpoint` is called
// between cases and may stop the work by throwing.
std::vector<Sheet> exportSheets(const ExportSource &source, const std::function<void()> &checkpoint = {});

// The same records held by value, to be made into sheets off the window's thread while
// the window's own lists change.
struct ExportRecords {
    std::vector<CaseRecord> cases;
    std::vector<Customer> customers;
    std::vector<Customer> allCustomers;
    std::unordered_map<std::string, int> caseCounts;
    std::optional<Settings> settings;
    QTimeZone zone = QTimeZone::systemTimeZone();

    explicit ExportRecords(const ExportSource &source);
    ExportSource source() const;
};

// The sheet names, for the CSV of one list.
inline const QString kCustomersSheet = QStringLiteral("客戶");
inline const QString kCasesSheet = QStringLiteral("案件");

} // namespace corvane
