// Reading backups back: checking one against its manifest and restoring it into an
// empty folder, refusing anything that could leave that folder.
#include "storage/backup.h"

#include "platform/file_commands.h"
#include "storage/backup_manifest.h"
#include "storage/storage_error.h"
#include "storage/zip_library.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>


#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace corvane {

namespace {

using namespace backup_manifest;

constexpr qint64 kChunk = 1 << 20;

QString zipErrorText(zip_error_t *error)
{
    return QString::fromUtf8(zipLibrary().zip_error_strerror(error));
}

// An archive opened for reading, closed (or discarded) when it goes.
struct Archive {
    zip_t *zip = nullptr;
    ~Archive()
    {
        if (zip)
            zipLibrary().zip_discard(zip);
    }
};

void openForReading(Archive &archive, const QString &path)
{
    const ZipLibrary &lib = zipLibrary();
    int code = 0;
#if defined(_WIN32)
    // libzip takes UTF-8 names on Windows; the ANSI code page would lose Chinese ones.
    const QByteArray name = path.toUtf8();
#else
    const QByteArray name = QFile::encodeName(path);
#endif
    archive.zip = lib.zip_open(name.constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!archive.zip) {
        zip_error_t error;
        lib.zip_error_init_with_code(&error, code);
        const QString why = code == ZIP_ER_NOENT ? QStringLiteral("找不到檔案")
                            : code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS
                                ? QStringLiteral("檔案已損壞或不是 zip 檔")
                                : zipErrorText(&error);
        lib.zip_error_fini(&error);
        fail(QStringLiteral("無法開啟備份檔：%1").arg(why));
    }
}

// Reads an entry whole, as it is stored; libzip checks its CRC on the way.
std::optional<QByteArray> readEntry(zip_t *zip, zip_uint64_t index, qint64 expected)
{
    const ZipLibrary &lib = zipLibrary();
    // A size that disagrees with the manifest is no match; nothing is reserved for it.
    zip_stat_t stat;
    if (lib.zip_stat_index(zip, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)
        || stat.size > static_cast<zip_uint64_t>(std::max<qint64>(expected, 0)))
        return std::nullopt;
    zip_file_t *file = lib.zip_fopen_index(zip, index, 0);
    if (!file)
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(stat.size));
    std::unique_ptr<char[]> chunk(new char[kChunk]);
    bool ok = true;
    for (;;) {
        const zip_int64_t n = lib.zip_fread(file, chunk.get(), kChunk);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        bytes.append(chunk.get(), n);
        if (bytes.size() > expected) { // more than the manifest says: no need to read on
            ok = false;
            break;
        }
    }
    lib.zip_fclose(file);
    return ok ? std::optional<QByteArray>(std::move(bytes)) : std::nullopt;
}

bool isLink(zip_t *zip, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zipLibrary().zip_file_get_external_attributes(zip, index, 0, &system, &attributes) != 0)
        return false;
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & 0170000) == 0120000; // S_IFLNK
}

// Opens a backup and checks its names and manifest, before anything is read or written.
// Gives each manifest file's entry index.
BackupManifest readManifest(Archive &archive, const QString &path, std::vector<zip_uint64_t> &indexes)
{
    openForReading(archive, path);
    const zip_int64_t count = zipLibrary().zip_get_num_entries(archive.zip, 0);
    std::map<QString, zip_uint64_t> entries;
    std::optional<zip_uint64_t> manifestIndex;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *raw = zipLibrary().zip_get_name(archive.zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        const QString name = QString::fromUtf8(raw ? raw : "");
        if (isLink(archive.zip, static_cast<zip_uint64_t>(i)))
            fail(QStringLiteral("備份檔含有連結「%1」，為了安全不予還原").arg(name));
        const QString file = name.endsWith(u'/') ? name.chopped(1) : name;
        if (!safeEntryName(file))
            fail(QStringLiteral("備份檔含有會寫到資料夾以外的項目「%1」，為了安全不予還原").arg(name));
        if (name.endsWith(u'/'))
            continue;
        if (name == kBackupManifestName)
            manifestIndex = static_cast<zip_uint64_t>(i);
        else
            entries[name] = static_cast<zip_uint64_t>(i);
    }
    if (!manifestIndex)
        fail(kNotABackup);
    const std::optional<QByteArray> json = readEntry(archive.zip, *manifestIndex, 64 << 20);
    if (!json)
        fail(QStringLiteral("備份檔已損壞：備份清單無法讀取"));
    BackupManifest manifest = parseManifest(*json);
    std::set<QString> listed;
    for (const BackupFile &file : manifest.files) {
        if (!safeEntryName(file.path))
            fail(QStringLiteral("備份檔含有會寫到資料夾以外的項目「%1」，為了安全不予還原").arg(file.path));
        const auto it = entries.find(file.path);
        if (it == entries.end() || file.size < 0 || !listed.insert(file.path).second)
            fail(QStringLiteral("備份檔已損壞：缺少「%1」").arg(file.path));
        indexes.push_back(it->second);
    }
    for (const QString &name : manifest.vanished)
        listed.insert(name);
    for (const auto &[name, index] : entries)
        if (!listed.count(name))
            fail(QStringLiteral("備份檔已損壞：「%1」不在備份清單上").arg(name));
    return manifest;
}

// Goes through every file of a checked manifest, reading and checking it; `use` gets it.
void checkEachFile(Archive &archive, const BackupManifest &manifest, const std::vector<zip_uint64_t> &indexes,
                   const BackupControl &control, const std::function<void(const BackupFile &, const QByteArray &)> &use)
{
    const qint64 total = manifest.totalBytes();
    qint64 done = 0;
    for (size_t i = 0; i < manifest.files.size(); ++i) {
        if (control.cancelled && control.cancelled())
            fail(QStringLiteral("已取消"));
        const BackupFile &file = manifest.files[i];
        const std::optional<QByteArray> bytes = readEntry(archive.zip, indexes[i], file.size);
        if (!bytes || bytes->size() != file.size || hexSha256(*bytes) != file.sha256)
            fail(QStringLiteral("備份檔已損壞：「%1」與備份清單不符").arg(file.path));
        if (use)
            use(file, *bytes);
        done += file.size;
        if (control.progress)
            control.progress(done, total);
    }
}

} // namespace

BackupManifest verifyBackup(const QString &backup, const BackupControl &control)
{
    Archive archive;
    std::vector<zip_uint64_t> indexes;
    BackupManifest manifest = readManifest(archive, backup, indexes);
    checkEachFile(archive, manifest, indexes, control, {});
    return manifest;
}

BackupManifest readBackupManifest(const QString &backup)
{
    Archive archive;
    std::vector<zip_uint64_t> indexes;
    return readManifest(archive, backup, indexes);
}

BackupManifest restoreBackup(const QString &backup, const QString &emptyFolder, const BackupControl &control)
{
    Archive archive;
    std::vector<zip_uint64_t> indexes;
    BackupManifest manifest = readManifest(archive, backup, indexes);
    QDir folder(emptyFolder);
    if (folder.exists() && !folder.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        fail(QStringLiteral("還原的目的資料夾必須是空的，請選擇或新增一個空資料夾"));
    if (!folder.mkpath(QStringLiteral(".")))
        fail(QStringLiteral("無法建立資料夾：%1").arg(emptyFolder));
    FileCommands commands;
    const QString root = folder.absolutePath();
    try {
        checkEachFile(archive, manifest, indexes, control, [&](const BackupFile &file, const QByteArray &bytes) {
            // Two names the zip keeps apart may be one file here (case, a trailing dot).
            if (!commands.createBytes(root, file.path, bytes))
                fail(QStringLiteral("備份檔中的「%1」在這台電腦上會和另一個檔案同名，無法還原").arg(file.path));
        });
    } catch (...) {
        // The folder was empty: what is in it now came from this backup.
        for (const QString &name : folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            QFileInfo info(folder.filePath(name));
            if (info.isDir() && !info.isSymLink())
                QDir(info.filePath()).removeRecursively();
            else
                QFile::remove(info.filePath());
        }
        try {
            throw;
        } catch (const FileCommandError &e) {
            fail(QStringLiteral("還原失敗：%1").arg(e.text()));
        }
    }
    return manifest;
}

} // namespace corvane
