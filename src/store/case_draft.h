#pragma once

#include "model/clock.h"
#include "model/records.h"
#include "store/working_copy.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane {

class AppStore;

// Where a case editor's working copy comes from and goes to: the case of that number in
// the store's list, and the same case once it is renumbered (two computers gave its
// number to two cases): the number follows it.
struct CaseSource {
    AppStore *store = nullptr;
    mutable QString caseId;
    mutable size_t position = 0; // where the case stood in the store's list last time
    // When and for whom the case first found was made: which of two holders it is.
    mutable std::optional<std::pair<std::string, std::string>> made;
    mutable std::vector<QString> earlierIds; // numbers it was followed from

    const CaseEntry *entry() const;
    const CaseRecord *stored() const;
    static std::string version(const CaseRecord &record) { return record.updatedAt; }
    // Hands the store the base and the working copy; the store lays one over the other.
    CaseEntry save(const CaseRecord &base, const CaseRecord &working) const;
    [[noreturn]] void missing() const;
    // Photos and attachments whose files are still in the case folder are never dropped.
    MergeOptions mergeOptions() const;
    std::string journalKey() const;
};

// The working copy of one case while an editor shows it; its tabs change the case only
// through it.
class CaseDraft final : public WorkingCopy<CaseRecord, CaseSource> {
public:
    CaseDraft(AppStore *store, QString caseId, QObject *parent = nullptr);

    const QString &caseId() const { return source().caseId; }
    // Whether `caseId` is this editor's case: its number now or one it was followed from.
    bool isCase(const QString &caseId) const;
    // The stored version, or null; valid until the store changes again.
    const CaseEntry *entry() const { return source().entry(); }
    // The store's clock, for the stamps an edit of the copy makes.
    const Clock &clock() const;
    // While it lives, another computer's version merged without a field both changed is
    // not announced: the caller stores the result at once.
    [[nodiscard]] ScopedFlag quietMerges() { return ScopedFlag(m_quietMerges); }

protected:
    void rebased(bool editsKept, const std::vector<MergeNote> &notes) override;

private:
    bool m_quietMerges = false;
};

// A change stored at once (photos, signatures, a measured window): through the case
// editor's working copy while one is open on that case, its other unsaved edits
// included; otherwise onto `base` (the stored version the change was made against; the
// case as stored now when none is given). Failures have been shown by the store and are
// passed on.
CaseEntry saveCaseChange(AppStore &store, CaseDraft *draft, const QString &caseId,
                         const std::function<void(CaseRecord &)> &change, const CaseRecord *base = nullptr);

// saveCaseChange for a change that lists files just written into the case folder
// (`written`, relative to `caseFolder`): a file is never left there without a record.
// Refused because another computer keeps saving the case, the change is merged and
// tried again (AppStore::saveCaseMerging's tries, after the editor's own save when it
// goes through the editor); when it is still not stored
// the files are removed and the user is told. Failures are passed on.
CaseEntry saveCaseFilesChange(AppStore &store, CaseDraft *draft, const QString &caseId, const QString &caseFolder,
                              const QStringList &written, const std::function<void(CaseRecord &)> &change,
                              const CaseRecord *base = nullptr);

} // namespace corvane
