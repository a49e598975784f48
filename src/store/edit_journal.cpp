/*
 * Stores unsaved edits as one JSON file per data folder and record, named by hashes of both.
 * Writing replaces the file whole; reading parses it, checks that it belongs to the open data
 * folder and treats anything damaged as absent. Reads, writes and removals need both the journal
 * folder and a data folder to be set, while pruning needs just the former and covers the entries
 * of every data folder.
 */
#include "store/edit_journal.h"

#include "model/utf8.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace corvane {

namespace {

// 20 hex digits are 80 bits of the SHA-256: short enough for a file name, with collisions very
// unlikely. find() and read() still compare the full names kept inside.
QString shortHash(const QByteArray &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex().left(20));
}

// A file that can't be opened and one that isn't JSON, an empty one included, both give nullopt.
std::optional<Json> parsedFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    try {
        return Json::parse(file.readAll().toStdString());
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

// Throws when savedAt is missing or not a string, but gives an invalid QDateTime for text that is
// no date, so callers have to handle both.
QDateTime savedAtOf(const Json &json)
{
    return QDateTime::fromString(qs(json.at("savedAt").get<std::string>()), Qt::ISODateWithMs);
}

} // namespace

// Dereferences m_dataFolder, so callers check enabled() first.
QString EditJournal::fileOf(const std::string &record) const
{
    // The names tell nothing of the folder or the record; what is inside does.
    return m_folder + u'/' + shortHash(m_dataFolder->toUtf8()) + u'-' + shortHash(QByteArray::fromStdString(record))
           + QStringLiteral(".json");
}

// The entry is written without later edits, so any that the file held go with the old content.
void EditJournal::write(const std::string &record, const Json &base, const Json &working, const QDateTime &now)
{
    write(Entry{record, now, base, working, {}});
}

void EditJournal::write(const Entry &entry)
{
    if (!enabled() || !QDir().mkpath(m_folder))
        return;
    // UTC with milliseconds, so times compare properly after a change of time zone.
    const auto timeText = [](const QDateTime &when) { return u8s(when.toUTC().toString(Qt::ISODateWithMs)); };
    Json json{{"dataFolder", u8s(*m_dataFolder)},
              {"record", entry.record},
              {"savedAt", timeText(entry.savedAt)},
              {"base", entry.base},
              {"working", entry.working}};
    if (!entry.later.empty()) {
        Json later = Json::array();
        for (const Later &edits : entry.later)
            later.push_back({{"savedAt", timeText(edits.savedAt)}, {"base", edits.base}, {"working", edits.working}});
        json["later"] = std::move(later);
    }
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a write cut short
    // leaves the former entry intact.
    QSaveFile file(fileOf(entry.record));
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QByteArray::fromStdString(json.dump()));
    file.commit();
}

void EditJournal::remove(const std::string &record)
{
    if (enabled())
        QFile::remove(fileOf(record));
}

std::optional<EditJournal::Entry> EditJournal::read(const QString &path) const
{
    const std::optional<Json> json = parsedFile(path);
    if (!json)
        return std::nullopt;
    try {
        // A mismatch means the file belongs to another data folder. Missing keys and wrong types
        // throw and end in the catch below.
        if (m_dataFolder && json->at("dataFolder").get<std::string>() != u8s(*m_dataFolder))
            return std::nullopt;
        Entry entry{json->at("record").get<std::string>(), savedAtOf(*json), json->at("base"), json->at("working"), {}};
        if (!entry.savedAt.isValid() || !entry.base.is_object() || !entry.working.is_object())
            return std::nullopt;
        if (const auto later = json->find("later"); later != json->end()) {
            // One unusable later edit rejects the whole entry; get_ref throws if "later" is not an
            // array.
            for (const Json &edits : later->get_ref<const Json::array_t &>()) {
                Later kept{savedAtOf(edits), edits.at("base"), edits.at("working")};
                if (!kept.savedAt.isValid() || !kept.base.is_object() || !kept.working.is_object())
                    return std::nullopt;
                entry.later.push_back(std::move(kept));
            }
        }
        return entry;
    } catch (const std::exception &) {
        return std::nullopt; // damaged: as if there were none
    }
}

std::optional<EditJournal::Entry> EditJournal::find(const std::string &record) const
{
    if (!enabled())
        return std::nullopt;
    std::optional<Entry> entry = read(fileOf(record));
    return entry && entry->record == record ? entry : std::nullopt;
}

std::vector<EditJournal::Entry> EditJournal::entries() const
{
    std::vector<Entry> found;
    if (!enabled())
        return found;
    // The folder's hash starts each file name, so other folders' entries are left out without
    // being opened.
    const QString prefix = shortHash(m_dataFolder->toUtf8()) + u'-';
    for (const QString &name : QDir(m_folder).entryList({prefix + QStringLiteral("*.json")}, QDir::Files))
        if (std::optional<Entry> entry = read(m_folder + u'/' + name))
            found.push_back(std::move(*entry));
    std::sort(found.begin(), found.end(), [](const Entry &a, const Entry &b) { return a.savedAt > b.savedAt; });
    return found;
}

void EditJournal::prune(const QDateTime &now)
{
    if (m_folder.isEmpty())
        return;
    // With now on 31 October the limit is 1 October at the same time; an entry saved at exactly
    // that moment stays.
    const QDateTime oldest = now.addDays(-kKeepDays);
    const QDir dir(m_folder);
    for (const QString &name : dir.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        const QString path = dir.filePath(name);
        QDateTime when;
        if (const std::optional<Json> json = parsedFile(path)) {
            try {
                when = savedAtOf(*json);
            } catch (const std::exception &) {
            }
        }
        // A damaged entry goes once it is as old as a kept one would be.
        if (!when.isValid())
            when = QFileInfo(path).lastModified();
        if (when < oldest)
            QFile::remove(path);
    }
}

} // namespace corvane
