#pragma once

#include "model/json.h"
#include "model/merge.h"
#include "model/record_codec.h"
#include "store/scoped_flag.h"

#include <QObject>

#include <functional>
#include <optional>
#include <string>

namespace corvane {

class AppStore;

// What every working copy tells its editor (a class template cannot declare signals).
class WorkingCopySignals : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // The working copy was patched or replaced, or the stored version changed.
    void changed();
    // The working copy was replaced by the stored version (after a save, or another
    // computer's version): fields showing it must show it anew.
    void replaced();
};

// The working copy of one stored record while an editor shows it: the record as the
// user changes it, and the stored record it was taken from (its base, kept whole). It
// follows the store: whenever the stored version differs from the base's, it takes the
// stored one (takeNewer); unsaved edits are laid over it by a three-way merge with the
// base, and the copy stays changed. Editors change the record only through patch() and
// store it through save() or saveNow().
//
// `Source` finds the stored record and stores a working copy:
//   const Record *stored() const;                   // null while there is none
//   static std::string version(const Record &);     // what tells two stored versions apart
//   auto save(const Record &base, const Record &working) const; // the store's save; throws
template <typename Record, typename Source> class WorkingCopy : public WorkingCopySignals {
public:
    WorkingCopy(AppStore *store, Source source, QObject *parent = nullptr);

    // Both the stored record and a working copy exist.
    bool exists() const { return m_working.has_value() && m_source.stored() != nullptr; }
    // The working copy; only while exists() (or once it has been taken).
    const Record &working() const { return *m_working; }
    // The stored record the copy was taken from.
    const Record &base() const { return *m_base; }
    std::string seenVersion() const { return m_base ? Source::version(*m_base) : std::string(); }
    const Source &source() const { return m_source; }

    // Changes the working copy (nothing is stored).
    void patch(const std::function<void(Record &)> &change);
    // The working copy's JSON differs from its base's.
    bool isDirty() const { return exists() && serialized(*m_working) != m_baseText; }
    // Another computer stored a newer version that changed a field the unsaved edits
    // changed too: the edits stay and the editor says so; saving them is refused as a
    // conflict, and the newer version then replaces the copy. (Edits of other fields are
    // merged onto the newer version instead.)
    bool outdated() const { return m_outdated; }

    // Stores the working copy when it has changes; false when there was nothing to save.
    // A failure has been shown by the store and is passed on; the working copy and its
    // changes stay unless another computer's version was taken meanwhile.
    bool save();
    // Applies `change` and stores the whole working copy at once, pending edits
    // included. The change joins the working copy first, so a failed save keeps it.
    auto saveNow(const std::function<void(Record &)> &change = {});

protected:
    // The stored version moved on (a save, another computer): the copy becomes the stored
    // record and its unsaved edits are dropped.
    virtual void takeNewer(const Record &stored) { take(stored); }
    // Another computer's newer version came in: the unsaved edits were merged onto it
    // (`editsKept`), or something of them could not be (`notes`, a signed quote's).
    virtual void rebased(bool editsKept, const std::vector<MergeNote> &notes)
    {
        (void)editsKept;
        (void)notes;
    }
    void take(const Record &stored);
    // The working copy's edits laid over `stored`; none when a field was changed on both
    // sides to different values.
    std::optional<Record> mergedOnto(const Record &stored, std::vector<MergeNote> *notes) const;
    // Follows the store after each of its changes.
    void sync();

    static std::string serialized(const Record &record) { return serializeRecord(recordToJson(record)); }

    AppStore *m_store;
    Source m_source;
    std::optional<Record> m_working;
    std::optional<Record> m_base;
    std::string m_baseText; // the base as JSON, for the dirty check
    bool m_outdated = false;
    bool m_saving = false; // a change the store makes meanwhile answers this copy's save
};

// `mine` and `theirs`, two versions made from `base`, merged; none when both changed a
// field to different values.
template <typename Record>
std::optional<Record> mergedWithoutConflicts(const Record &base, const Record &mine, const Record &theirs,
                                             std::vector<MergeNote> *notes = nullptr)
{
    MergeResult merge = mergeRecords(recordToJson(base), recordToJson(mine), recordToJson(theirs));
    if (!merge.conflicts.empty())
        return std::nullopt;
    if (notes)
        *notes = std::move(merge.notes);
    try {
        return recordFromJson<Record>(std::move(merge.merged));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Connects the store's change signal; defined where the store is known.
void followStore(AppStore *store, QObject *receiver, std::function<void()> call);
// Whether the store's change being told is one picked up from another computer, not one
// of this program's own saves.
bool storeChangeFromElsewhere(const AppStore *store);

template <typename Record, typename Source>
WorkingCopy<Record, Source>::WorkingCopy(AppStore *store, Source source, QObject *parent)
    : WorkingCopySignals(parent), m_store(store), m_source(std::move(source))
{
    followStore(store, this, [this] { sync(); });
    if (const Record *stored = m_source.stored())
        take(*stored);
}

template <typename Record, typename Source> void WorkingCopy<Record, Source>::take(const Record &stored)
{
    m_working = stored;
    m_base = stored;
    m_baseText = serialized(stored);
    m_outdated = false;
}

template <typename Record, typename Source>
std::optional<Record> WorkingCopy<Record, Source>::mergedOnto(const Record &stored,
                                                             std::vector<MergeNote> *notes) const
{
    return mergedWithoutConflicts(*m_base, *m_working, stored, notes);
}

template <typename Record, typename Source> void WorkingCopy<Record, Source>::sync()
{
    const Record *stored = m_source.stored();
    const bool newer = stored && (!m_working || Source::version(*stored) != seenVersion());
    if (newer && m_working && isDirty()) {
        // A newer version while the user has unsaved edits: another computer's (picked up,
        // or read again after a save was refused), or this copy's own save read back.
        // Nothing the user typed is dropped behind their back.
        std::vector<MergeNote> notes;
        if (std::optional<Record> merged = mergedOnto(*stored, &notes)) {
            // Own save read back: nothing of the copy is left beyond the stored version.
            const bool editsLeft = serialized(*merged) != serialized(*stored);
            // Another computer's version (or this program's other change, said by no one).
            const bool elsewhere = storeChangeFromElsewhere(m_store) || m_saving;
            takeNewer(*stored);
            if (editsLeft)
                m_working = std::move(*merged);
            if (elsewhere && (editsLeft || !notes.empty()))
                rebased(editsLeft, notes);
            emit changed();
            emit replaced();
            return;
        }
        // Both sides changed the same field. Picked up: the edits stay, the editor says so
        // and a save is refused. After a refused save the stored version is taken.
        if (storeChangeFromElsewhere(m_store)) {
            m_outdated = true;
            emit changed();
            return;
        }
    }
    if (newer) {
        if (!m_working)
            take(*stored);
        else
            takeNewer(*stored);
    }
    emit changed();
    if (newer)
        emit replaced();
}

template <typename Record, typename Source>
void WorkingCopy<Record, Source>::patch(const std::function<void(Record &)> &change)
{
    if (!m_working)
        return;
    change(*m_working);
    if (m_outdated && !isDirty()) {
        sync(); // nothing left to keep: the newer stored version shows
        return;
    }
    emit changed();
}

template <typename Record, typename Source> bool WorkingCopy<Record, Source>::save()
{
    if (!isDirty())
        return false;
    const Record working = *m_working;
    const Record base = *m_base;
    const ScopedFlag saving(m_saving);
    m_source.save(base, working);
    return true;
}

template <typename Record, typename Source>
auto WorkingCopy<Record, Source>::saveNow(const std::function<void(Record &)> &change)
{
    const Record *stored = m_source.stored();
    if (!stored || !m_working)
        m_source.missing();
    const Record base = *m_base;
    Record working = *m_working;
    if (change)
        change(working);
    m_working = working;
    emit changed();
    const ScopedFlag saving(m_saving);
    return m_source.save(base, working);
}

} // namespace corvane
