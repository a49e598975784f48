#pragma once

#include "model/json.h"
#include "store/store_state.h"

#include <QByteArray>
#include <QHash>
#include <QObject>

#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace corvane {

class FolderWatch;
class Notices;
class StoreChanges;
struct ConflictCopy;

// A cloud drive's conflict copy beside one of the folder's files.
struct ConflictFile {
    QString original; // relative to the data folder
    QString copy;
    bool operator==(const ConflictFile &) const = default;
};

// Sync tools' conflict copies: taken in as they arrive, merged three ways when this
// computer knows the version both came from, else kept waiting for the user's choice.
class ConflictFiles : public QObject {
    Q_OBJECT
public:
    ConflictFiles(StoreState &state, Notices &notices, StoreChanges &changes, FolderWatch &watch);

    const std::vector<ConflictFile> &waiting() const { return m_conflicts; }
    // Forgets every copy, for a folder opened or closed.
    void clear();
    // Merges the copies that merge cleanly and keeps the rest waiting; tells what was
    // merged and shows it. Gives whether anything was merged.
    bool takeIn(const std::vector<ConflictCopy> &found);
    // Drops the waiting copies that are gone (resolved on another computer).
    bool forgetGone();
    // Removes leftovers of killed writes and takes in every copy of the open folder.
    void check();
    std::pair<QByteArray, QByteArray> versions(const ConflictFile &conflict);
    std::optional<QByteArray> base(const ConflictFile &conflict);
    void resolve(const ConflictFile &conflict, bool keepCopy);
    void resolveMerged(const ConflictFile &conflict, const QByteArray &current, const Json &merged);

signals:
    // The waiting copies changed, or a look at the folder ended.
    void changed();

private:
    StoreState &m_state;
    Notices &m_notices;
    StoreChanges &m_changes;
    FolderWatch &m_watch;
    std::vector<ConflictFile> m_conflicts;
    // A waiting copy → its file's and its own signature (size, times, identity) when it
    // was last tried.
    QHash<QString, std::array<qint64, 8>> m_tried;
};

} // namespace corvane
