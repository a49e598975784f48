// Reading the folder into the state shown, again only what changed.
#include "store/folder_reading.h"

#include "catalog/catalog.h"
#include "model/record_codec.h"
#include "model/utf8.h"
#include "storage/data_folder_repository.h"

#include <QDateTime>

namespace corvane {

struct TopFiles {
    std::vector<std::optional<FileSignature>> signatures;
    bool settled = false; // old enough when read to trust the signatures
};

namespace {

constexpr qint64 kFileTickNs = 2'000'000'000; // FAT and some shares keep times to 2 s

qint64 fileClockNs()
{
    // File times are the system's; this compares with them, it stamps nothing.
    return QDateTime::currentMSecsSinceEpoch() * 1000000;
}

// Whether every signature is known and older than the tick a file could still change in.
bool settled(const std::vector<std::optional<FileSignature>> &signatures, qint64 readAtNs)
{
    for (const std::optional<FileSignature> &s : signatures)
        if (!s || std::max(s->modifiedNs, s->changedNs) >= readAtNs - kFileTickNs)
            return false;
    return true;
}

template <typename R> Json jsonOf(const std::vector<R> &records)
{
    Json array = Json::array();
    for (const R &r : records)
        array.push_back(recordToJson(r));
    return array;
}

void takeCases(DataFolderRepository &repo, FolderState &state, FolderState *previous)
{
    // Unchanged case files are taken from what the screens show now, not parsed again;
    // the listing is the last step, so a failure before it leaves `previous` whole.
    std::vector<CaseEntry> none;
    CaseListing listing = repo.relistCases(previous ? previous->cases : none, previous ? previous->casesGeneration : 0);
    state.casesGeneration = listing.generation;
    state.numbering = numberingOf(listing);
    if (listing.unchanged) {
        state.cases = std::move(previous->cases);
        state.damagedCases = std::move(previous->damagedCases);
        return;
    }
    state.cases = std::move(listing.cases);
    for (const DamagedCase &damaged : listing.damaged)
        state.damagedCases.push_back({damaged.folder, damaged.message});
}

} // namespace

void readTop(DataFolderRepository &repo, FolderState &state, const std::optional<std::string> &logoPath)
{
    // The signatures come before the reading: a change in between is read again next time.
    auto top = std::make_shared<TopFiles>();
    top->signatures = repo.topFileSignatures(logoPath);
    const qint64 readAt = fileClockNs();
    state.top = top;
    state.settings = repo.loadSettings();
    if (!state.settings)
        return;
    if (state.settings->logoPath && !state.settings->logoPath->empty())
        state.logo = repo.storage().readBytes(qs(*state.settings->logoPath)).value_or(QByteArray());
    state.customers = repo.loadCustomers().customers;
    state.orderLibrary = mergeCatalogIntoLibrary(repo.loadOrderLibrary().items, &*state.settings);
    top->settled = settled(top->signatures, readAt) && state.settings->logoPath == logoPath;
}

FolderState readFolder(DataFolderRepository &repo, FolderState *previous)
{
    FolderState state;
    readTop(repo, state, previous && previous->settings ? previous->settings->logoPath : std::nullopt);
    if (!state.settings)
        return state;
    takeCases(repo, state, previous);
    return state;
}

bool topUnchanged(DataFolderRepository &repo, const FolderState &state)
{
    return state.top && state.top->settled && state.settings
           && repo.topFileSignatures(state.settings->logoPath) == state.top->signatures;
}

bool sameTop(const FolderState &a, const FolderState &b)
{
    return a.settings && b.settings && recordToJson(*a.settings) == recordToJson(*b.settings) && a.logo == b.logo
           && jsonOf(a.customers) == jsonOf(b.customers) && jsonOf(a.orderLibrary) == jsonOf(b.orderLibrary);
}

CaseNumbering numberingOf(const CaseListing &listing)
{
    CaseNumbering numbering;
    for (const CaseRenumbering &r : listing.renumbered)
        numbering.changes.push_back({qs(r.from), qs(r.to), r.toFolder});
    for (const auto &[number, why] : listing.unsettled)
        numbering.unsettled.emplace_back(qs(number), why);
    return numbering;
}

} // namespace corvane
