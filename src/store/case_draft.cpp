#include "store/case_draft.h"

#include "model/errors.h"
#include "model/utf8.h"
#include "store/app_store.h"

namespace corvane {

namespace {

std::string serialized(const CaseRecord &record)
{
    return serializeRecord(recordToJson(record));
}

} // namespace

void layWorkingCopy(CaseRecord &stored, const CaseRecord &working)
{
    const std::string id = stored.id;
    const long long schemaVersion = stored.schemaVersion;
    const std::string createdAt = stored.createdAt;
    const std::string updatedAt = stored.updatedAt;
    stored = working;
    stored.id = id;
    stored.schemaVersion = schemaVersion;
    stored.createdAt = createdAt;
    stored.updatedAt = updatedAt;
}

CaseDraft::CaseDraft(AppStore *store, QString caseId, QObject *parent)
    : QObject(parent), m_store(store), m_caseId(std::move(caseId))
{
    connect(store, &AppStore::changed, this, &CaseDraft::sync);
    if (const CaseEntry *stored = entry())
        takeStored(*stored);
}

const CaseEntry *CaseDraft::entry() const
{
    const std::vector<CaseEntry> &cases = m_store->cases();
    const std::string id = u8s(m_caseId);
    if (m_position < cases.size() && cases[m_position].record.id == id)
        return &cases[m_position];
    for (size_t i = 0; i < cases.size(); ++i)
        if (cases[i].record.id == id) {
            m_position = i;
            return &cases[i];
        }
    return nullptr;
}

const Clock &CaseDraft::clock() const
{
    return m_store->clock();
}

bool CaseDraft::exists() const
{
    return m_working.has_value() && entry() != nullptr;
}

void CaseDraft::takeStored(const CaseEntry &stored)
{
    m_working = stored.record;
    m_seen = stored.record.updatedAt;
    m_storedText = serialized(stored.record);
}

void CaseDraft::sync()
{
    const CaseEntry *stored = entry();
    const bool take = stored && (!m_working || stored->record.updatedAt != m_seen);
    if (take)
        takeStored(*stored);
    emit changed();
    if (take)
        emit replaced();
}

void CaseDraft::patch(const std::function<void(CaseRecord &)> &change)
{
    if (!m_working)
        return;
    change(*m_working);
    emit changed();
}

bool CaseDraft::isDirty() const
{
    return exists() && serialized(*m_working) != m_storedText;
}

bool CaseDraft::save()
{
    if (!isDirty())
        return false;
    const CaseRecord working = *m_working;
    m_store->saveCase(entry()->record, [&](CaseRecord &record) { layWorkingCopy(record, working); });
    return true;
}

CaseEntry CaseDraft::saveNow(const std::function<void(CaseRecord &)> &change)
{
    const CaseEntry *stored = entry();
    if (!stored || !m_working)
        throw AppError(QStringLiteral("找不到案件 %1。").arg(m_caseId));
    const CaseRecord storedRecord = stored->record;
    CaseRecord working = *m_working;
    if (change)
        change(working);
    // The change joins the working copy first, so a failed save keeps it there.
    m_working = working;
    emit changed();
    return m_store->saveCase(storedRecord, [&](CaseRecord &record) { layWorkingCopy(record, working); });
}

} // namespace corvane
