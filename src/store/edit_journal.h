#pragma once

#include "model/json.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace corvane {

// Unsaved edits kept on this computer (never in the shared folder) so that a crash, a
// power cut or a flat battery loses none: per data folder and record, the working copy
// and the stored version it was taken from. Every write replaces the entry whole.
class EditJournal {
public:
    // Edits typed in a later run while this entry was still on offer there: kept apart,
    // so that deciding the offer decides only what it showed.
    struct Later {
        QDateTime savedAt;
        Json base;
        Json working;
    };
    struct Entry {
        std::string record; // "case:CVC-1", "settings"
        QDateTime savedAt;  // the newest write, of the entry or of its later edits
        Json base;
        Json working;
        std::vector<Later> later; // oldest first
    };

    // Entries older than this are removed.
    static constexpr int kKeepDays = 30;

    // Off until a folder is set.
    void setFolder(const QString &folder) { m_folder = folder; }
    bool enabled() const { return !m_folder.isEmpty() && m_dataFolder; }
    // Entries belong to the data folder open now; none while none is.
    void setDataFolder(const std::optional<QString> &root) { m_dataFolder = root; }

    // Failures are swallowed: journaling must never stop the user's work.
    void write(const std::string &record, const Json &base, const Json &working, const QDateTime &now);
    // Writes `entry` as it is, its later edits included.
    void write(const Entry &entry);
    void remove(const std::string &record);
    std::optional<Entry> find(const std::string &record) const;
    // The open data folder's entries, newest first.
    std::vector<Entry> entries() const;
    // Removes entries of every data folder saved before `now` − kKeepDays.
    void prune(const QDateTime &now);

private:
    QString fileOf(const std::string &record) const;
    std::optional<Entry> read(const QString &file) const;

    QString m_folder;
    std::optional<QString> m_dataFolder;
};

} // namespace corvane
