#include "storage/kept_versions.h"

#include "model/json.h"
#include "model/utf8.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <vector>

namespace corvane {

namespace {

std::string versionHash(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().left(32).toStdString();
}

QString shortHash(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
}

struct Log {
    std::vector<std::pair<std::string, std::string>> writes; // written, replaced ("" for none)
    std::vector<std::string> versions; // whose texts are kept, oldest first
};

Log readLog(const QString &file)
{
    Log log;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return log;
    try {
        const Json json = parseJson(in.readAll().toStdString());
        for (const Json &w : json.at("writes"))
            log.writes.emplace_back(w.at(0).get<std::string>(), w.at(1).get<std::string>());
        for (const Json &v : json.at("versions"))
            log.versions.push_back(v.get<std::string>());
    } catch (const std::exception &) {
        return {}; // a damaged log knows nothing: conflicts then wait for the user
    }
    return log;
}

// Written aside and renamed: a crash leaves the old file or the new one, never half.
bool writeWhole(const QString &file, const QByteArray &bytes)
{
    const QString temp = file + QStringLiteral(".tmp-") + QString::number(QRandomGenerator::global()->generate(), 16);
    QFile out(temp);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    const bool ok = out.write(bytes) == bytes.size();
    out.close();
    if (ok && (QFile::remove(file) || !QFile::exists(file)) && QFile::rename(temp, file))
        return true;
    QFile::remove(temp);
    return false;
}

} // namespace

bool isKeptRecordFile(const QString &path)
{
    if (path == u"settings.json" || path == u"customers.json" || path == u"order-library.json")
        return true;
    return path.startsWith(QStringLiteral("cases/")) && path.endsWith(QStringLiteral("/case.json"))
           && path.count(u'/') == 2;
}

KeptVersions::KeptVersions(QString folder, QString dataFolder)
    : m_folder(std::move(folder)), m_dataFolder(std::move(dataFolder))
{
}

QString KeptVersions::fileOf(const QString &path) const
{
    return m_folder + u'/' + shortHash(m_dataFolder) + u'-' + shortHash(path) + QStringLiteral(".json");
}

QString KeptVersions::versionFileOf(const QString &path, const std::string &hash) const
{
    return m_folder + u'/' + shortHash(m_dataFolder) + u'-' + shortHash(path) + u'-' + QString::fromStdString(hash)
           + QStringLiteral(".version");
}

void KeptVersions::wrote(const QString &path, const QByteArray &written, const std::optional<QByteArray> &replaced)
{
    const std::lock_guard guard(m_mutex);
    if (m_folder.isEmpty() || !QDir().mkpath(m_folder))
        return;
    const QString file = fileOf(path);
    Log log = readLog(file);
    const std::string writtenHash = versionHash(written);
    const std::string replacedHash = replaced ? versionHash(*replaced) : std::string();
    if (replacedHash == writtenHash)
        return; // the same text again tells nothing
    log.writes.emplace_back(writtenHash, replacedHash);
    if (log.writes.size() > size_t(kWrites))
        log.writes.erase(log.writes.begin(), log.writes.end() - kWrites);
    // Each text once, in a file of its own: a save writes at most two small files here.
    const auto keep = [&](const std::string &hash, const QByteArray &bytes) {
        const auto at = std::find(log.versions.begin(), log.versions.end(), hash);
        if (at != log.versions.end()) {
            log.versions.erase(at);
        } else if (!writeWhole(versionFileOf(path, hash), bytes)) {
            return;
        }
        log.versions.push_back(hash);
    };
    if (replaced)
        keep(replacedHash, *replaced);
    keep(writtenHash, written);
    while (log.versions.size() > size_t(kVersions)) {
        QFile::remove(versionFileOf(path, log.versions.front()));
        log.versions.erase(log.versions.begin());
    }
    Json writes = Json::array();
    for (const auto &[w, r] : log.writes)
        writes.push_back(Json::array({w, r}));
    const Json json{{"dataFolder", u8s(m_dataFolder)}, {"file", u8s(path)}, {"writes", writes},
                    {"versions", log.versions}};
    writeWhole(file, QByteArray::fromStdString(json.dump()));
}

namespace {

// A record as paths to values: objects by key, lists of records by their ids, anything
// else whole. Times of change are left out: every save changes them.
void flatten(const Json &value, const std::string &path, std::map<std::string, std::string> &out)
{
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it)
            if (it.key() != "updatedAt")
                flatten(it.value(), path + '/' + it.key(), out);
        return;
    }
    const bool records = value.is_array() && !value.empty() && std::all_of(value.begin(), value.end(), [](const Json &e) {
        return e.is_object() && e.contains("id") && e.at("id").is_string();
    });
    if (records) {
        for (const Json &element : value) {
            const std::string at = path + '[' + element.at("id").get<std::string>() + ']';
            out[at] = "element";
            flatten(element, at, out);
        }
        return;
    }
    out[path] = value.dump();
}

std::optional<std::map<std::string, std::string>> flattened(const QByteArray &bytes)
{
    try {
        std::map<std::string, std::string> out;
        flatten(parseJson(std::string_view(bytes.constData(), size_t(bytes.size()))), std::string(), out);
        return out;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

using Flat = std::map<std::string, std::string>;

// Whether `other` holds everything that changed from `start` to `version`: then it has
// seen `version` (or a later one of the same line).
bool holdsChanges(const Flat &start, const Flat &version, const Flat &other)
{
    const auto valueIn = [](const Flat &flat, const std::string &path) -> const std::string * {
        const auto it = flat.find(path);
        return it == flat.end() ? nullptr : &it->second;
    };
    const auto agrees = [&](const std::string &path) {
        const std::string *mine = valueIn(version, path);
        const std::string *theirs = valueIn(other, path);
        return mine == theirs || (mine && theirs && *mine == *theirs);
    };
    for (const auto &[path, value] : version) {
        const std::string *before = valueIn(start, path);
        if ((!before || *before != value) && !agrees(path))
            return false;
    }
    for (const auto &[path, value] : start)
        if (!valueIn(version, path) && !agrees(path))
            return false;
    return true;
}

} // namespace

std::optional<QByteArray> KeptVersions::commonBase(const QString &path, const QByteArray &a, const QByteArray &b) const
{
    const std::lock_guard guard(m_mutex);
    if (m_folder.isEmpty())
        return std::nullopt;
    const Log log = readLog(fileOf(path));
    std::map<std::string, std::string> replacedBy; // a version written here → the one it replaced
    for (const auto &[w, r] : log.writes)
        replacedBy[w] = r;
    std::map<std::string, QByteArray> texts; // read when first asked for
    const auto bytesOf = [&](const std::string &hash) -> const QByteArray * {
        if (std::find(log.versions.begin(), log.versions.end(), hash) == log.versions.end())
            return nullptr;
        auto it = texts.find(hash);
        if (it == texts.end()) {
            QFile in(versionFileOf(path, hash));
            if (!in.open(QIODevice::ReadOnly))
                return nullptr;
            const QByteArray bytes = in.readAll();
            if (versionHash(bytes) != hash)
                return nullptr; // damaged: not what was kept
            it = texts.emplace(hash, bytes).first;
        }
        return &it->second;
    };
    const std::string ha = versionHash(a);
    const std::string hb = versionHash(b);
    for (const auto &[side, other, otherBytes] : {std::tuple{ha, hb, &b}, std::tuple{hb, ha, &a}}) {
        if (!replacedBy.count(side))
            continue;
        // Back along this computer's saves that led to `side`, newest first, as far as
        // their texts are kept; it ends at a version from elsewhere, at the first version
        // (written here), or where what is kept ends.
        std::vector<const QByteArray *> chain;
        enum class End { Elsewhere, First, Cut } end = End::Cut;
        std::set<std::string> passed{side};
        for (std::string at = replacedBy[side];;) {
            if (at == other)
                return *otherBytes; // the other came before ours, which grew from it
            if (at.empty()) {
                end = End::First;
                break;
            }
            const QByteArray *bytes = bytesOf(at);
            if (!bytes || !passed.insert(at).second)
                break;
            chain.push_back(bytes);
            const auto earlier = replacedBy.find(at);
            if (earlier == replacedBy.end()) {
                end = End::Elsewhere;
                break;
            }
            at = earlier->second;
        }
        if (chain.empty())
            return std::nullopt;
        // The other side came from the newest of these that it holds every change of;
        // an older base than the true one costs a question, a newer one would lose edits.
        const std::optional<Flat> start = flattened(*chain.back());
        const std::optional<Flat> theirs = flattened(*otherBytes);
        if (!start || !theirs)
            return std::nullopt;
        for (size_t i = 0; i + 1 < chain.size(); ++i) {
            const std::optional<Flat> version = flattened(*chain[i]);
            if (version && holdsChanges(*start, *version, *theirs))
                return *chain[i];
        }
        if (end == End::Cut)
            return std::nullopt; // what came before is not known
        return *chain.back();
    }
    return std::nullopt;
}

void VersionKeepingStorage::writeText(const QString &path, std::string_view text)
{
    if (!isKeptRecordFile(path)) {
        m_inner->writeText(path, text);
        return;
    }
    std::optional<QByteArray> replaced;
    m_inner->writeTextChecked(path, text, [&] { replaced = m_inner->readBytes(path); });
    m_kept->wrote(path, QByteArray(text.data(), qsizetype(text.size())), replaced);
}

void VersionKeepingStorage::writeTextChecked(const QString &path, std::string_view text,
                                             const std::function<void()> &beforeReplace)
{
    if (!isKeptRecordFile(path)) {
        m_inner->writeTextChecked(path, text, beforeReplace);
        return;
    }
    std::optional<QByteArray> replaced;
    m_inner->writeTextChecked(path, text, [&] {
        if (beforeReplace)
            beforeReplace();
        replaced = m_inner->readBytes(path); // the very version this write replaces
    });
    m_kept->wrote(path, QByteArray(text.data(), qsizetype(text.size())), replaced);
}

void VersionKeepingStorage::writeBytes(const QString &path, const QByteArray &bytes)
{
    if (!isKeptRecordFile(path)) {
        m_inner->writeBytes(path, bytes);
        return;
    }
    writeText(path, std::string_view(bytes.constData(), size_t(bytes.size())));
}

} // namespace corvane
