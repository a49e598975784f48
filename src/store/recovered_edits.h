#pragma once

#include "store/edit_journal.h"

#include <QDateTime>
#include <QObject>

#include <optional>
#include <string>
#include <vector>

namespace corvane {

// Unsaved edits of a run that ended before they were saved or discarded, as found in the
// journal when the folder was opened. Each waits until the user restores or discards it,
// in the record's editor or in the strip above every screen; edits journaled in this run
// are not among them.
class RecoveredEdits : public QObject {
    Q_OBJECT
public:
    struct Found {
        std::string record; // the journal's name: "case:CVC-1", "settings"
        QDateTime savedAt;
    };

    explicit RecoveredEdits(EditJournal &journal, QObject *parent = nullptr);

    // Looks again, for the folder the journal is set to now.
    void find();
    void clear();
    const std::vector<Found> &waiting() const { return m_waiting; }
    bool isWaiting(const std::string &record) const;
    // The case number of a record's name, or none for another record.
    static std::optional<std::string> caseOf(const std::string &record);

    // The user restored or discarded `record` in its editor.
    void settle(const std::string &record);
    // Discarded without its editor: the journal's entry goes too.
    void discard(const std::string &record);
    // The next working copy of `record` restores its edits as soon as it is made (the
    // strip's 還原 opens the editor); asked once.
    void askRestore(const std::string &record) { m_restoreAsked = record; }
    bool takeRestoreRequest(const std::string &record);

signals:
    void changed();

private:
    EditJournal &m_journal;
    std::vector<Found> m_waiting;
    std::optional<std::string> m_restoreAsked;
};

} // namespace corvane
