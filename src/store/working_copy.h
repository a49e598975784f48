#pragma once

#include "model/clock.h"
#include "model/json.h"
#include "model/merge.h"
#include "model/quotes.h"
#include "model/record_codec.h"
#include "store/edit_journal.h"
#include "store/recovered_edits.h"
#include "store/scoped_flag.h"

#include <QObject>

#include <concepts>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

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
// What a working copy needs of the place its record comes from and goes to.
template <typename Source, typename Record>
concept WorkingCopySource = requires(const Source &source, const Record &record) {
    // The stored record; null while there is none.
    { source.stored() } -> std::convertible_to<const Record *>;
    // What tells two stored versions apart.
    { Source::version(record) } -> std::convertible_to<std::string>;
    // The store's save of `working` made from `base`; throws, the store having told why.
    source.save(record, record);
    // Throws the error that says the record is gone (saveNow without a stored record).
    source.missing();
    // What a merge of its records must know.
    { source.mergeOptions() } -> std::convertible_to<MergeOptions>;
    // Names its unsaved edits in the journal.
    { source.journalKey() } -> std::convertible_to<std::string>;
};

template <typename Record, WorkingCopySource<Record> Source> class WorkingCopy : public WorkingCopySignals {
public:
    WorkingCopy(AppStore *store, Source source, QObject *parent = nullptr);
    // Closed with its edits saved or discarded: nothing is left to recover.
    ~WorkingCopy() override;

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
    // Fields another computer's newer version changed where the unsaved edits changed
    // them too, to other values. The copy has been rebased onto that version and keeps
    // the user's values there until they take the other's (takeTheirs); saving stores
    // the copy as it is.
    const std::vector<MergeConflict> &conflicts() const { return m_conflicts; }
    // Puts the other computer's value of conflicts()[index] into the working copy.
    void takeTheirs(size_t index);
    // Unsaved edits of this record found in the journal when the copy was made (the
    // program ended before they were saved or discarded); none once decided. While one is
    // waiting, this copy's own edits are journaled beside it, as its later edits: a crash
    // then loses neither, and the next run offers both.
    const std::optional<EditJournal::Entry> &recovered() const { return m_recovered; }
    // Lays the recovered edits (their later ones first, then the older) over the copy, as
    // merges; fields changed since on both sides are listed in conflicts().
    void restoreRecovered();
    void discardRecovered();

    // A newer stored version that the edits could not be laid over (it could not be read
    // back as a record): the edits stay and the editor says so; saving them is refused.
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
    // (`editsKept`, with conflicts() listing the fields both changed), or something of
    // them could not be (`notes`, a signed quote's).
    virtual void rebased(bool editsKept, const std::vector<MergeNote> &notes)
    {
        (void)editsKept;
        (void)notes;
    }
    void take(const Record &stored);
    // Follows the store after each of its changes.
    void sync();

    static std::string serialized(const Record &record) { return serializeRecord(recordToJson(record)); }
    // Whether `stored` is the working copy as this copy's save wrote it: the same but for
    // the stamp the save gave it.
    bool isOwnSave(const Record &stored) const
    {
        Record written = *m_working;
        written.updatedAt = stored.updatedAt;
        return serialized(written) == serialized(stored);
    }

    AppStore *m_store;
    Source m_source;
    std::optional<Record> m_working;
    std::optional<Record> m_base;
    std::string m_baseText; // the base as JSON, for the dirty check
    bool m_outdated = false;
    std::vector<MergeConflict> m_conflicts;
    std::optional<EditJournal::Entry> m_recovered;
    bool m_journalDue = false; // a write is waiting: at most one every 2 s while typing
    bool m_journaled = false;

private:
    void journalNow();
    // Lays one run's edits over the working copy.
    void layOver(const Json &base, const Json &working);
    bool m_saving = false; // a change the store makes meanwhile answers this copy's save
};

// A record as a merge left it: mine where both sides changed a field (`conflicts`).
template <typename Record> struct Merged {
    Record record;
    std::vector<MergeConflict> conflicts;
    std::vector<MergeNote> notes;
};

// Values worked out from others are made right again after a merge or a field taken.
template <typename Record> void settleMerged(Record &record)
{
    if constexpr (std::is_same_v<Record, CaseRecord>)
        refreshQuoteTotals(record);
    else
        (void)record;
}

// `mine` and `theirs`, two versions made from `base` (or of unknown origin, without one),
// merged; none when the result is no valid record.
template <typename Record>
std::optional<Merged<Record>> mergeVersions(const std::optional<Record> &base, const Record &mine,
                                            const Record &theirs, const MergeOptions &options = {})
{
    MergeResult merge = mergeRecords(base ? std::optional<Json>(recordToJson(*base)) : std::nullopt,
                                     recordToJson(mine), recordToJson(theirs), options);
    try {
        Merged<Record> result{recordFromJson<Record>(std::move(merge.merged)), std::move(merge.conflicts),
                              std::move(merge.notes)};
        settleMerged(result.record);
        return result;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// `mine` and `theirs`, two versions made from `base`, merged; none when both changed a
// field to different values.
template <typename Record>
std::optional<Record> mergedWithoutConflicts(const Record &base, const Record &mine, const Record &theirs,
                                             std::vector<MergeNote> *notes = nullptr)
{
    std::optional<Merged<Record>> merged = mergeVersions<Record>(base, mine, theirs);
    if (!merged || !merged->conflicts.empty())
        return std::nullopt;
    if (notes)
        *notes = std::move(merged->notes);
    return std::move(merged->record);
}

// Connects the store's change signal; defined where the store is known.
void followStore(AppStore *store, QObject *receiver, std::function<void()> call);
// Whether the store's change being told is one picked up from another computer, not one
// of this program's own saves.
bool storeChangeFromElsewhere(const AppStore *store);
// The store's journal of unsaved edits, those of the last run waiting, and its clock.
EditJournal &journalOf(AppStore *store);
RecoveredEdits &recoveredOf(AppStore *store);
const Clock &clockOf(const AppStore *store);

template <typename Record, WorkingCopySource<Record> Source>
WorkingCopy<Record, Source>::WorkingCopy(AppStore *store, Source source, QObject *parent)
    : WorkingCopySignals(parent), m_store(store), m_source(std::move(source))
{
    followStore(store, this, [this] { sync(); });
    if (const Record *stored = m_source.stored())
        take(*stored);
    m_recovered = journalOf(m_store).find(m_source.journalKey());
    if (m_recovered && m_working) {
        // Saved after all: the newest edits are the stored version.
        const Json stored = recordToJson(*m_working);
        bool dropped = false;
        while (!m_recovered->later.empty() && m_recovered->later.back().working == stored) {
            m_recovered->later.pop_back();
            dropped = true;
        }
        if (m_recovered->later.empty() && m_recovered->working == stored) {
            journalOf(m_store).remove(m_source.journalKey());
            m_recovered.reset();
            recoveredOf(m_store).settle(m_source.journalKey());
        } else if (dropped) {
            journalOf(m_store).write(*m_recovered);
        }
    }
    // Discarded from the strip above the screens while this copy offered them too.
    connect(&recoveredOf(m_store), &RecoveredEdits::changed, this, [this] {
        if (m_recovered && !recoveredOf(m_store).isWaiting(m_source.journalKey())) {
            // Its entry went with it: this copy's own edits are kept again alone.
            m_recovered.reset();
            m_journaled = true;
            journalNow();
            emit changed();
        }
    });
    connect(this, &WorkingCopySignals::changed, this, [this] {
        if (!isDirty()) {
            journalNow(); // saved or typed back: nothing to keep
        } else if (!m_journalDue) {
            m_journalDue = true;
            clockOf(m_store).callAfter(2000, this, [this] { journalNow(); });
        }
    });
    if (m_recovered && m_working && recoveredOf(m_store).takeRestoreRequest(m_source.journalKey()))
        restoreRecovered();
}

template <typename Record, WorkingCopySource<Record> Source> WorkingCopy<Record, Source>::~WorkingCopy()
{
    if (!m_journaled)
        return;
    if (m_recovered)
        journalOf(m_store).write(*m_recovered); // the offer stays for the next editor, as found
    else
        journalOf(m_store).remove(m_source.journalKey());
}

template <typename Record, WorkingCopySource<Record> Source> void WorkingCopy<Record, Source>::journalNow()
{
    m_journalDue = false;
    EditJournal &journal = journalOf(m_store);
    if (isDirty()) {
        const QDateTime now = clockOf(m_store).now();
        if (m_recovered) {
            // Beside the offer, never over it: restoring or discarding it later decides
            // only what it showed.
            EditJournal::Entry entry = *m_recovered;
            entry.later.push_back({now, recordToJson(*m_base), recordToJson(*m_working)});
            entry.savedAt = now;
            journal.write(entry);
        } else {
            journal.write(m_source.journalKey(), recordToJson(*m_base), recordToJson(*m_working), now);
        }
        m_journaled = true;
    } else if (m_journaled) {
        if (m_recovered)
            journal.write(*m_recovered);
        else
            journal.remove(m_source.journalKey());
        m_journaled = false;
    }
}

template <typename Record, WorkingCopySource<Record> Source>
void WorkingCopy<Record, Source>::layOver(const Json &base, const Json &working)
{
    std::optional<Merged<Record>> merged;
    try {
        if (m_working)
            merged = mergeVersions<Record>(recordFromJson<Record>(Json(base)), recordFromJson<Record>(Json(working)),
                                           *m_working, m_source.mergeOptions());
    } catch (const std::exception &) {
        // Not readable as this record any more: nothing can be laid over.
    }
    if (!merged)
        return;
    m_working = std::move(merged->record);
    for (MergeConflict &conflict : merged->conflicts) {
        std::erase_if(m_conflicts, [&](const MergeConflict &c) { return c.path == conflict.path; });
        m_conflicts.push_back(std::move(conflict));
    }
}

template <typename Record, WorkingCopySource<Record> Source> void WorkingCopy<Record, Source>::restoreRecovered()
{
    if (!m_recovered)
        return;
    EditJournal::Entry entry = *std::exchange(m_recovered, std::nullopt);
    // Laid over the copy as it is now: the stored version and whatever was typed since
    // the editor opened. Later runs' edits were typed over the stored version while this
    // offer waited, so they go first, as that run's copy held them; the offer goes last.
    m_conflicts.clear();
    for (auto later = entry.later.rbegin(); later != entry.later.rend(); ++later)
        layOver(later->base, later->working);
    layOver(entry.base, entry.working);
    // Kept again at once: the entry it came from is replaced, never left empty between.
    m_journaled = true;
    journalNow();
    recoveredOf(m_store).settle(m_source.journalKey());
    emit changed();
    emit replaced();
}

template <typename Record, WorkingCopySource<Record> Source> void WorkingCopy<Record, Source>::discardRecovered()
{
    if (!m_recovered)
        return;
    m_recovered.reset();
    // What was typed here stays kept, alone; the entry goes when there is none.
    m_journaled = true;
    journalNow();
    recoveredOf(m_store).settle(m_source.journalKey());
    emit changed();
}

template <typename Record, WorkingCopySource<Record> Source> void WorkingCopy<Record, Source>::take(const Record &stored)
{
    m_working = stored;
    m_base = stored;
    m_baseText = serialized(stored);
    m_outdated = false;
    m_conflicts.clear();
}

template <typename Record, WorkingCopySource<Record> Source> void WorkingCopy<Record, Source>::sync()
{
    const Record *stored = m_source.stored();
    const bool newer = stored && (!m_working || Source::version(*stored) != seenVersion());
    if (newer && m_working && isDirty() && m_saving && isOwnSave(*stored)) {
        // This copy's own save read back: nothing is left to merge.
        takeNewer(*stored);
        emit changed();
        emit replaced();
        return;
    }
    if (newer && m_working && isDirty()) {
        // A newer version while the user has unsaved edits: another computer's (picked up,
        // or read again after a save was refused), or this copy's own save read back.
        // Nothing the user typed is dropped behind their back.
        if (std::optional<Merged<Record>> merged = mergeVersions<Record>(*m_base, *m_working, *stored,
                                                                          m_source.mergeOptions())) {
            // Own save read back: nothing of the copy is left beyond the stored version.
            const bool editsLeft = serialized(merged->record) != serialized(*stored);
            // Another computer's version (or this program's other change, said by no one).
            const bool elsewhere = storeChangeFromElsewhere(m_store) || m_saving;
            // Fields the user has not decided on yet stay listed, against the newest value.
            const Json mergedJson = recordToJson(merged->record);
            const Json storedJson = recordToJson(*stored);
            for (const MergeConflict &before : m_conflicts) {
                const bool listed = std::any_of(merged->conflicts.begin(), merged->conflicts.end(),
                                                [&](const MergeConflict &c) { return c.path == before.path; });
                const std::optional<Json> mine = valueAt(mergedJson, before.path);
                const std::optional<Json> theirs = valueAt(storedJson, before.path);
                if (!listed && mine != theirs)
                    merged->conflicts.push_back({before.path, before.base, mine, theirs});
            }
            takeNewer(*stored);
            if (editsLeft) {
                m_working = std::move(merged->record);
                m_conflicts = std::move(merged->conflicts);
            }
            if (elsewhere && (editsLeft || !merged->notes.empty()))
                rebased(editsLeft, merged->notes);
            emit changed();
            emit replaced();
            return;
        }
        // Not readable as a record: the edits stay, the editor says so and a save is refused.
        if (storeChangeFromElsewhere(m_store) || m_saving) {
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

template <typename Record, WorkingCopySource<Record> Source>
void WorkingCopy<Record, Source>::patch(const std::function<void(Record &)> &change)
{
    if (!m_working)
        return;
    change(*m_working);
    if (!m_conflicts.empty()) {
        // A field typed to the other computer's value is no longer in question.
        const Json now = recordToJson(*m_working);
        std::erase_if(m_conflicts, [&](const MergeConflict &c) { return valueAt(now, c.path) == c.theirs; });
    }
    if (m_outdated && !isDirty()) {
        sync(); // nothing left to keep: the newer stored version shows
        return;
    }
    emit changed();
}

template <typename Record, WorkingCopySource<Record> Source> void WorkingCopy<Record, Source>::takeTheirs(size_t index)
{
    if (!m_working || index >= m_conflicts.size())
        return;
    Json json = recordToJson(*m_working);
    if (corvane::takeTheirs(json, m_conflicts[index])) {
        try {
            Record taken = recordFromJson<Record>(std::move(json));
            settleMerged(taken);
            m_working = std::move(taken);
        } catch (const std::exception &) {
            return; // their value does not fit the record: the conflict stays
        }
    }
    m_conflicts.erase(m_conflicts.begin() + static_cast<std::ptrdiff_t>(index));
    emit changed();
    emit replaced();
}

template <typename Record, WorkingCopySource<Record> Source> bool WorkingCopy<Record, Source>::save()
{
    if (!isDirty())
        return false;
    const Record working = *m_working;
    const Record base = *m_base;
    const ScopedFlag saving(m_saving);
    m_source.save(base, working);
    return true;
}

template <typename Record, WorkingCopySource<Record> Source>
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
