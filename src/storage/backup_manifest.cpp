// The backup manifest, its hash and the names a backup may hold: what writing and
// reading backups share.
#include "storage/backup_manifest.h"

#include "platform/path_rules.h"
#include "platform/sha256.h"
#include "storage/storage_error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>

namespace corvane::backup_manifest {

namespace {

// Written into each manifest, and parseManifest refuses a greater number, so raising it makes
// programs still at 1 turn the new backups away.
constexpr int kFormatVersion = 1;

QByteArray manifestJson(const BackupManifest &manifest)
{
    QJsonArray files;
    for (const BackupFile &file : manifest.files)
        files.append(QJsonObject{{QStringLiteral("path"), file.path},
                                 {QStringLiteral("size"), file.size},
                                 {QStringLiteral("sha256"), QString::fromLatin1(file.sha256)}});
    return QJsonDocument(QJsonObject{{QStringLiteral("format"), QStringLiteral("corvane-backup")},
                                     {QStringLiteral("formatVersion"), kFormatVersion},
                                     {QStringLiteral("programVersion"), manifest.programVersion},
                                     {QStringLiteral("createdAt"), manifest.createdAt},
                                     {QStringLiteral("files"), files},
                                     {QStringLiteral("vanished"), QJsonArray::fromStringList(manifest.vanished)}})
        .toJson(QJsonDocument::Indented);
}

} // namespace

[[noreturn]] void fail(const QString &message)
{
    throw StorageError(message);
}

QByteArray hexSha256(const QByteArray &bytes)
{
    return sha256(bytes).toHex();
}

// Changes the caller's manifest too: afterwards `files` and `vanished` are split just as the
// returned JSON has them.
QByteArray finishedManifest(BackupManifest &manifest)
{
    std::vector<BackupFile> kept;
    for (BackupFile &file : manifest.files) {
        // An empty hash is the mark of a file that vanished; the kept entries stay in their order.
        if (file.sha256.isEmpty())
            manifest.vanished << file.path;
        else
            kept.push_back(std::move(file));
    }
    manifest.files = std::move(kept);
    return manifestJson(manifest);
}

// The header's extern declaration gives this const external linkage; without it the name would be
// local to this file.
const QString kNotABackup = QStringLiteral("這不是案務簿的備份檔（找不到備份清單）");

// Checks only the format and its version. Paths, sizes and duplicates are passed on as read, for
// readManifest to refuse.
BackupManifest parseManifest(const QByteArray &json)
{
    // Text that is not JSON, or not an object, gives an empty object here and so fails the format
    // test below.
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    if (root.value(QStringLiteral("format")).toString() != u"corvane-backup")
        fail(kNotABackup);
    if (root.value(QStringLiteral("formatVersion")).toInt() > kFormatVersion)
        fail(QStringLiteral("這個備份檔來自較新版本的案務簿，請先更新程式"));
    BackupManifest manifest;
    manifest.programVersion = root.value(QStringLiteral("programVersion")).toString();
    manifest.createdAt = root.value(QStringLiteral("createdAt")).toString();
    for (const QJsonValue &value : root.value(QStringLiteral("files")).toArray()) {
        const QJsonObject file = value.toObject();
        // JSON numbers are read as doubles, exact for whole numbers up to 1e15. A missing,
        // negative or larger size, such as 1e16, becomes -1, which readManifest refuses.
        const double size = file.value(QStringLiteral("size")).toDouble(-1);
        manifest.files.push_back({file.value(QStringLiteral("path")).toString(),
                                  size >= 0 && size <= 1e15 ? static_cast<qint64>(size) : -1,
                                  file.value(QStringLiteral("sha256")).toString().toLatin1()});
    }
    for (const QJsonValue &value : root.value(QStringLiteral("vanished")).toArray())
        manifest.vanished << value.toString();
    return manifest;
}

bool safeEntryName(const QString &name)
{
    // Device names are refused apart, in their own words (windowsNameProblem).
    return !name.contains(u'\\') && !name.contains(u':') && staysInside(name);
}

QString windowsNameProblem(const QString &path)
{
    static const QString refused = QStringLiteral("<>\"|?*");
    // Each part is judged alone and the first with a problem is reported: "docs/aux.txt" fails at
    // its second part, which the message then quotes.
    for (const QString &part : path.split(u'/')) {
        // The part named when it is not the whole name.
        const QString named = part == path ? QString() : QStringLiteral("「%1」").arg(part);
        QString chars;
        for (const QChar c : part) {
            if (c.unicode() < 0x20)
                return QStringLiteral("含有控制字元，Windows 不接受");
            // Each refused character is listed once, in order of appearance: "a?b?<" gives "?<".
            if (refused.contains(c) && !chars.contains(c))
                chars += c;
        }
        if (!chars.isEmpty())
            return QStringLiteral("含有 Windows 不接受的字元 %1").arg(chars);
        if (part.endsWith(u'.') || part.endsWith(u' '))
            return named + QStringLiteral("以句點或空格結尾，Windows 不接受");
        // A device name stays one with any extension: "aux.txt" opens the device too.
        if (isWindowsDeviceName(part))
            return named + QStringLiteral("是 Windows 保留的裝置名稱");
    }
    return {};
}

std::optional<std::pair<QString, QString>> foldedTwins(const QStringList &files)
{
    const auto fold = [](const QString &name) {
        // Case folding can leave text no longer composed, hence the second normalization.
        return name.normalized(QString::NormalizationForm_C).toCaseFolded().normalized(QString::NormalizationForm_C);
    };
    std::map<QString, QString> seen; // folded file -> the name as given
    std::map<QString, QString> folders; // folded folder -> a file in it
    for (const QString &file : files) {
        const QString folded = fold(file);
        const auto [it, added] = seen.emplace(folded, file);
        if (!added)
            return std::pair{it->second, file};
        // Notes each folder above the file: "a/b/c.txt" gives "a" and "a/b". emplace keeps the
        // first file found in a folder.
        for (qsizetype cut = folded.indexOf(u'/'); cut >= 0; cut = folded.indexOf(u'/', cut + 1))
            folders.emplace(folded.left(cut), file);
    }
    // Needs all files gathered first, since a folder's files may come after the clashing file in
    // the list. "Notes" and "notes/a.txt" meet here at "notes".
    for (const auto &[folded, file] : seen)
        if (const auto it = folders.find(folded); it != folders.end())
            return std::pair{file, it->second};
    return std::nullopt;
}

// Expects a pair from foldedTwins; the tests run from the narrowest difference to the widest.
QString howTwinsDiffer(const std::pair<QString, QString> &twins)
{
    const auto &[a, b] = twins;
    if (a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C))
        return QStringLiteral("（兩者看來相同，只差在 Unicode 字元的組合方式）");
    if (a.compare(b, Qt::CaseInsensitive) == 0)
        return QStringLiteral("（只差在大小寫）");
    // Folding keeps the slashes, so two clashing files have equally many. A file against a folder
    // does not: "Notes" has none, "notes/a.txt" one.
    if (a.count(u'/') != b.count(u'/'))
        return QStringLiteral("（一個檔案和一個資料夾同名）");
    // Left for pairs differing in case and composition at once.
    return QStringLiteral("（只差在大小寫或字元的組合方式）");
}

} // namespace corvane::backup_manifest
