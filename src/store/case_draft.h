#pragma once

#include "model/clock.h"
#include "model/records.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace corvane {

class AppStore;

// `stored` with every field of `working` laid over it except id, schemaVersion,
// createdAt and updatedAt: what a save hands to the store.
void layWorkingCopy(CaseRecord &stored, const CaseRecord &working);

// The working copy of one case while an editor shows it. It finds its case again after
// every reload of the store; whenever the stored version differs from the one the copy
// was taken from, it takes the stored version (unsaved edits are dropped at that
// moment, as after a save or a refused save). Tabs change the case only through it.
class CaseDraft : public QObject {
    Q_OBJECT
public:
    CaseDraft(AppStore *store, QString caseId, QObject *parent = nullptr);

    const QString &caseId() const { return m_caseId; }
    // Both the stored case and a working copy exist.
    bool exists() const;
    // The stored version, or null; valid until the store changes again.
    const CaseEntry *entry() const;
    // The working copy; only while exists().
    const CaseRecord &working() const { return *m_working; }
    const std::string &seenVersion() const { return m_seen; }
    // The store's clock, for the stamps an edit of the copy makes.
    const Clock &clock() const;

    // Changes the working copy (nothing is stored).
    void patch(const std::function<void(CaseRecord &)> &change);
    // The working copy's JSON differs from the stored record's.
    bool isDirty() const;

    // Stores the working copy when it has changes; false when there was nothing to
    // save. A failure has been shown by the store and is passed on; the working copy
    // and its changes stay unless another computer's version was loaded meanwhile.
    bool save();
    // Applies `change` and stores the whole working copy at once, pending edits of
    // other tabs included (photos, quotes and signatures save at once).
    CaseEntry saveNow(const std::function<void(CaseRecord &)> &change = {});

signals:
    // The working copy was patched or replaced, or the stored version changed.
    void changed();
    // The working copy was replaced by the stored version (after a save, or another
    // computer's version): fields showing it must show it anew.
    void replaced();

private:
    void sync();
    void takeStored(const CaseEntry &entry);

    AppStore *m_store;
    QString m_caseId;
    std::optional<CaseRecord> m_working;
    std::string m_seen;
    std::string m_storedText; // the stored record as JSON, for the dirty check
    mutable size_t m_position = 0; // where the case stood in the store's list last time
};

} // namespace corvane
