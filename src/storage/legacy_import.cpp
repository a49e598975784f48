/*
 * Brings exported text into the data folder in two stages. The whole text is converted before
 * anything is written, so input that cannot be converted leaves the folder as it was. Customers
 * are then matched or saved in one go, and the cases follow one by one, because each takes its
 * customerId from the key-to-id map built during the matching.
 */
#include "storage/legacy_import.h"

#include <map>

namespace corvane {

LegacyImportResult importLegacyRecords(DataFolderRepository &repository, std::string_view text,
                                       const LegacyImportProgress &progress, const std::string &now)
{
    LegacyConversion converted;
    try {
        converted = convertLegacyRecords(legacyRecordArray(text), now);
    } catch (const StorageError &) {
        // Caught ahead of AppError so that it keeps its error code instead of being rebuilt from
        // the message alone.
        throw;
    } catch (const AppError &e) {
        throw StorageError(e.message());
    }
    LegacyImportResult result;
    result.casesSkipped = converted.skipped;

    const CustomerEnvelope envelope = repository.loadCustomers();
    std::map<std::string, const Customer *> index;
    // Points into `envelope`, which must outlive the index. If two stored customers share a key,
    // the later one wins.
    for (const Customer &c : envelope.customers)
        index[legacyCustomerKey(c.name, c.phone)] = &c;
    std::vector<Customer> toCreate;
    std::map<std::string, std::string> idByKey;
    for (size_t i = 0; i < converted.customers.size(); ++i) {
        const std::string &key = converted.customerKeys[i];
        if (const auto it = index.find(key); it != index.end()) {
            idByKey[key] = it->second->id;
        } else {
            idByKey[key] = converted.customers[i].id;
            toCreate.push_back(converted.customers[i]);
        }
    }
    if (!toCreate.empty()) {
        std::vector<Customer> all = envelope.customers;
        all.insert(all.end(), toCreate.begin(), toCreate.end());
        repository.saveCustomers(std::move(all), envelope.updatedAt, now);
        result.customersCreated = static_cast<int>(toCreate.size());
    }

    // The case folders are listed once and kept current as cases are added.
    CaseFolderIndex folders(repository.storage());
    const int total = static_cast<int>(converted.cases.size());
    int done = 0;
    for (LegacyCase &legacy : converted.cases) {
        // Asked before each case with the number already handled: three cases give 0, 1 and 2,
        // then 3 after the loop. Answering false at 1 stops with one case handled.
        if (progress && !progress(done, total)) {
            result.cancelled = true;
            break;
        }
        // Counted before the lookup, so skipped cases move the progress on too.
        ++done;
        if (folders.find(legacy.record.id)) {
            result.casesSkipped.push_back({legacy.record.id, "案號已存在，未覆蓋"});
            continue;
        }
        legacy.record.customerId = idByKey[legacy.customerKey];
        // Copied first because the next call moves the record away, and the order in which
        // arguments are evaluated is not fixed.
        const std::string stamp = legacy.record.updatedAt;
        repository.createCase(std::move(legacy.record), legacy.customerName, folders, stamp);
        ++result.casesCreated;
    }
    if (progress && !result.cancelled)
        progress(done, total);
    return result;
}

} // namespace corvane
