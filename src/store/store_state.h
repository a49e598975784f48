#pragma once

#include "model/clock.h"
#include "model/records.h"
#include "store/case_files.h"
#include "store/edit_journal.h"
#include "store/recovered_edits.h"

#include <QObject>
#include <QSettings>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace corvane {

class DataFolderRepository;

// A case given another number because another computer, before the two saw each other's
// folders, gave its number to another case.
struct CaseNumberChange {
    QString from;
    QString to;
    QString folder; // the case folder, as renamed
};
// What one listing renumbered or saw renumbered, and the numbers still held twice with why.
struct CaseNumbering {
    std::vector<CaseNumberChange> changes;
    std::vector<std::pair<QString, QString>> unsettled;
};

// A case folder whose case.json could not be read; it is left untouched.
struct DamagedCaseFile {
    QString folder;
    QString message;
};

struct TopFiles;

// Everything one reload reads from a folder. A reload takes it over whole or not at all,
// so a folder that fails to load part-way never mixes with the one open before.
struct FolderState {
    std::optional<Settings> settings;
    std::vector<Customer> customers;
    std::vector<CaseEntry> cases;
    std::vector<OrderLibraryItem> orderLibrary;
    std::vector<DamagedCaseFile> damagedCases;
    QByteArray logo; // PNG bytes; empty when none
    quint64 casesGeneration = 0; // the repository's listing that gave `cases`
    CaseNumbering numbering; // by the listing that gave `cases`, not yet told
    // The signatures of settings.json, customers.json, order-library.json and the logo as
    // they were read (the store's own business).
    std::shared_ptr<const TopFiles> top;
};

// The folder open now, as read, and the signal that it changed. Every other part of the
// store reads and replaces it here; views read it through the store and never keep a
// pointer into its lists across `changed`.
class StoreState : public QObject {
    Q_OBJECT
public:
    // `preferences` keeps this computer's last data folder; it and `clock` must outlive
    // the store.
    StoreState(bool desktop, QSettings *preferences, const Clock &clock, QObject *parent = nullptr);

    bool desktop() const { return m_desktop; }
    // The program's one clock: every stamp, notice lifetime and delay comes from it.
    const Clock &clock() const { return m_clock; }
    QSettings *preferences() const { return m_preferences; }
    // Unsaved edits kept on this computer; off until the program gives it a folder.
    EditJournal &journal() { return m_journal; }
    // Unsaved edits of the last run found when the open folder was opened, till decided.
    RecoveredEdits &recoveredEdits() { return m_recoveredEdits; }
    const RecoveredEdits &recoveredEdits() const { return m_recoveredEdits; }
    bool ready() const { return m_ready; }
    const std::optional<QString> &root() const { return m_root; }
    bool initialized() const { return m_folder.settings.has_value(); }
    const std::optional<Settings> &settings() const { return m_folder.settings; }
    const std::vector<Customer> &customers() const { return m_folder.customers; }
    const std::vector<CaseEntry> &cases() const { return m_folder.cases; }
    const std::vector<OrderLibraryItem> &orderLibrary() const { return m_folder.orderLibrary; }
    const QByteArray &logo() const { return m_folder.logo; }
    const std::vector<DamagedCaseFile> &damagedCases() const { return m_folder.damagedCases; }
    // The files of the cases in the open folder; nothing while none is open.
    std::optional<CaseFiles> caseFiles() const;

    // Look-ups in the loaded lists; valid until the next change signal.
    const CaseEntry *findCase(const QString &caseId) const;
    // When and for whom a case was made: what tells apart two cases that two computers
    // gave one number.
    using CaseMade = std::pair<std::string, std::string>;
    static CaseMade madeAs(const CaseRecord &record) { return {record.createdAt, record.customerId}; }
    // The case `caseId` named, made `made`: under that number, or under the one a listing
    // gave it since. Null when it is gone.
    const CaseEntry *findCaseMadeAs(const QString &caseId, const CaseMade &made) const;
    // The listed case that `record` was read from: its number and createdAt.
    const CaseEntry *findSameCase(const CaseRecord &record) const;
    const Customer *findCustomer(const std::string &id) const;

    // While changed is being emitted for another computer's change (not our own save).
    bool changeFromElsewhere() const { return m_pickingUp; }

    // --- for the store's own parts ---
    void setReady() { m_ready = true; }
    FolderState &folder() { return m_folder; }
    const std::shared_ptr<DataFolderRepository> &repo() const { return m_repo; }
    // Takes over a folder read whole; none closes it.
    void open(std::shared_ptr<DataFolderRepository> repo, std::optional<QString> root, FolderState folder);
    // A case as our own save wrote it, in its place in the list (no listing of the folder).
    void showCase(const CaseEntry &entry);
    // Our saves and deletions of cases, counted: a look beside the window that began
    // before one of them is taken again.
    quint64 ownCaseWrites() const { return m_ownCaseWrites; }
    void countOwnCaseWrite() { ++m_ownCaseWrites; }
    bool &pickingUp() { return m_pickingUp; }

signals:
    void changed();

private:
    bool m_desktop;
    QSettings *m_preferences;
    const Clock &m_clock;
    bool m_ready = false;
    std::optional<QString> m_root;
    EditJournal m_journal;
    RecoveredEdits m_recoveredEdits{m_journal};
    std::shared_ptr<DataFolderRepository> m_repo;
    FolderState m_folder;
    bool m_pickingUp = false;
    quint64 m_ownCaseWrites = 0;
};

} // namespace corvane
