#pragma once

#include "model/calendar.h"
#include "model/records.h"
#include "store/store_state.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

class FolderWatch;
class Job;
class Notices;
class StoreChanges;

// What the first-run setup hands over.
struct InitializeRequest {
    std::string companyName;
    std::optional<QByteArray> logo; // image bytes, stored as logo.png
    std::string industry = "curtain";
    std::string caseNumberPrefix = "CVC";
    TextMap statusLabels;
    std::vector<std::string> hiddenStatuses;
    std::vector<std::string> assignees;
    std::vector<std::string> factories;
};

// A calendar file made for the user: on the desktop, with a case folder, it is stored in
// the case's attachments and `storedPath` is where to open it; otherwise its bytes are to
// be offered under the file name.
struct CalendarFile {
    std::optional<QString> storedPath;
    QByteArray bytes;
    QString fileName;
};

// What an import of old records did.
struct LegacyImportSummary {
    int customersCreated = 0;
    int casesCreated = 0;
    std::vector<std::pair<QString, QString>> skipped; // case number, reason
};

// The folder's other records: settings and logo, customers, the order library, an
// import of old records and the calendar files made from cases. Each change is followed
// by a reload that reads again only what changed.
class RecordOperations {
public:
    RecordOperations(StoreState &state, Notices &notices, StoreChanges &changes, FolderWatch &watch)
        : m_state(state), m_notices(notices), m_changes(changes), m_watch(watch)
    {
    }

    void initialize(const InitializeRequest &request);
    void setLogo(const std::optional<QByteArray> &png);
    void saveSettings(const Settings &settings);
    void enableSigning();
    void disableSigning();
    Customer upsertCustomer(const Customer &customer, const std::optional<std::string> &startedFrom);
    OrderLibraryItem upsertOrderLibraryItem(const OrderLibraryItem &item, const std::optional<std::string> &startedFrom);
    void deleteOrderLibraryItem(const std::string &id);
    Job *importLegacy(QObject *owner, const QByteArray &text, std::function<void(int, int)> progress,
                      std::function<void(std::optional<LegacyImportSummary>)> done);
    CalendarFile makeCalendarFile(const std::vector<CalendarEvent> &events, const QString &fileName,
                                  const std::optional<QString> &caseFolder);

private:
    StoreState &m_state;
    Notices &m_notices;
    StoreChanges &m_changes;
    FolderWatch &m_watch;
};

} // namespace corvane
