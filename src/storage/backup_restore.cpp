// Reading backups back: checking one against its manifest and restoring it into an
// empty folder, refusing anything that could leave that folder.
#include "storage/backup.h"

#include "platform/file_commands.h"
#include "platform/sha256.h"
#include "storage/backup_manifest.h"
#include "storage/storage_error.h"
#include "storage/zip_library.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace corvane {

namespace {

using namespace backup_manifest;

constexpr qint64 kChunk = 1 << 20;
// A manifest lists a line per file: this is room for far more files than a shop keeps.
constexpr qint64 kManifestLimit = 16 << 20;
// Left free beside what a restore unpacks, for the folder entries and the system.
constexpr qint64 kSpareSpace = 16 << 20;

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
    const int system = errno; // what libzip's failed open or read left
    if (!archive.zip) {
        zip_error_t error;
        lib.zip_error_init_with_code(&error, code);
        const QString why = code == ZIP_ER_NOENT ? QStringLiteral("找不到檔案")
                            : code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS
                                ? QStringLiteral("檔案已損壞或不是 zip 檔")
                            : (code == ZIP_ER_OPEN || code == ZIP_ER_READ || code == ZIP_ER_SEEK) && system != 0
                                ? osErrorText(std::error_code(system, std::generic_category()))
                                : QStringLiteral("zip 程式庫回報錯誤（%1）").arg(zipErrorText(&error));
        lib.zip_error_fini(&error);
        fail(QStringLiteral("無法開啟備份檔：%1").arg(why));
    }
}

// Reads a small entry whole (the manifest), as it is stored; libzip checks its CRC on the way.
std::optional<QByteArray> readEntry(zip_t *zip, zip_uint64_t index, qint64 limit)
{
    const ZipLibrary &lib = zipLibrary();
    zip_stat_t stat;
    if (lib.zip_stat_index(zip, index, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE)
        || stat.size > static_cast<zip_uint64_t>(limit))
        return std::nullopt;
    zip_file_t *file = lib.zip_fopen_index(zip, index, 0);
    if (!file)
        return std::nullopt;
    QByteArray bytes;
    std::unique_ptr<char[]> chunk(new char[kChunk]);
    bool ok = true;
    for (;;) {
        const zip_int64_t n = lib.zip_fread(file, chunk.get(), kChunk);
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        bytes.append(chunk.get(), n);
        if (bytes.size() > limit) {
            ok = false;
            break;
        }
    }
    lib.zip_fclose(file);
    return ok ? std::optional<QByteArray>(std::move(bytes)) : std::nullopt;
}

// One file of a backup, unpacked a piece at a time and checked against its manifest entry
// on the way: never more bytes than the manifest lists, and at the end its size and hash.
class EntryPieces {
public:
    EntryPieces(zip_t *zip, zip_uint64_t index, const BackupFile &file)
        : m_file(file)
    {
        const ZipLibrary &lib = zipLibrary();
        zip_stat_t stat;
        if (lib.zip_stat_index(zip, index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE)
            && stat.size > static_cast<zip_uint64_t>(file.size))
            tooBig();
        m_zip = lib.zip_fopen_index(zip, index, 0);
        if (!m_zip)
            differs();
    }
    ~EntryPieces()
    {
        if (m_zip)
            zipLibrary().zip_fclose(m_zip);
    }
    EntryPieces(const EntryPieces &) = delete;
    EntryPieces &operator=(const EntryPieces &) = delete;

    // The next piece; empty at the end, once the whole file has been checked.
    QByteArrayView next()
    {
        const zip_int64_t n = zipLibrary().zip_fread(m_zip, m_chunk.get(), kChunk);
        if (n < 0)
            differs();
        if (n == 0) {
            if (m_read != m_file.size || m_hash.finish().toHex() != m_file.sha256)
                differs();
            return {};
        }
        m_read += n;
        if (m_read > m_file.size) // more than listed: nothing more is unpacked
            tooBig();
        m_hash.add(QByteArrayView(m_chunk.get(), static_cast<qsizetype>(n)));
        return QByteArrayView(m_chunk.get(), static_cast<qsizetype>(n));
    }
    qint64 read() const { return m_read; }

private:
    [[noreturn]] void differs() const
    {
        fail(QStringLiteral("備份檔已損壞：「%1」與備份清單不符").arg(m_file.path));
    }
    [[noreturn]] void tooBig() const
    {
        fail(QStringLiteral("備份檔已損壞：「%1」解開後比備份清單所列的大小（%2）還大，為了安全不予還原")
                 .arg(m_file.path, readableSize(m_file.size)));
    }

    const BackupFile &m_file;
    zip_file_t *m_zip = nullptr;
    std::unique_ptr<char[]> m_chunk{new char[kChunk]};
    Sha256 m_hash;
    qint64 m_read = 0;
};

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
    QStringList names;
    std::optional<zip_uint64_t> manifestIndex;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char *raw = zipLibrary().zip_get_name(archive.zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        const QString name = QString::fromUtf8(raw ? raw : "");
        if (isLink(archive.zip, static_cast<zip_uint64_t>(i)))
            fail(QStringLiteral("備份檔含有連結「%1」，為了安全不予還原").arg(name));
        const QString file = name.endsWith(u'/') ? name.chopped(1) : name;
        if (!safeEntryName(file))
            fail(QStringLiteral("備份檔含有會寫到資料夾以外的項目「%1」，為了安全不予還原").arg(name));
        if (const QString problem = windowsNameProblem(file); !problem.isEmpty())
            fail(QStringLiteral("備份檔中「%1」的名稱%2，為了安全不予還原").arg(name, problem));
        if (name.endsWith(u'/'))
            continue;
        names << name;
        if (name == kBackupManifestName)
            manifestIndex = static_cast<zip_uint64_t>(i);
        else
            entries[name] = static_cast<zip_uint64_t>(i);
    }
    // On a disk that ignores case or Unicode forms one would silently replace the other.
    if (const auto twins = foldedTwins(names))
        fail(QStringLiteral("備份檔中的「%1」和「%2」在 Windows 或 macOS 上是同一個檔案%3，為了避免互相覆蓋不予還原")
                 .arg(twins->first, twins->second, howTwinsDiffer(*twins)));
    if (!manifestIndex)
        fail(kNotABackup);
    const std::optional<QByteArray> json = readEntry(archive.zip, *manifestIndex, kManifestLimit);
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

// Goes through every file of a checked manifest, reading it in pieces and checking it;
// `unpack` gets each file's pieces to write (nothing: only checked).
void checkEachFile(Archive &archive, const BackupManifest &manifest, const std::vector<zip_uint64_t> &indexes,
                   const BackupControl &control,
                   const std::function<void(const BackupFile &, const FileCommands::NextPiece &)> &unpack)
{
    const qint64 total = manifest.totalBytes();
    qint64 done = 0;
    const auto cancelled = [&] { return control.cancelled && control.cancelled(); };
    for (size_t i = 0; i < manifest.files.size(); ++i) {
        if (cancelled())
            fail(QStringLiteral("已取消"));
        const BackupFile &file = manifest.files[i];
        EntryPieces pieces(archive.zip, indexes[i], file);
        const qint64 before = done;
        const FileCommands::NextPiece next = [&] {
            const QByteArrayView piece = pieces.next();
            if (!piece.isEmpty()) {
                done = before + pieces.read();
                if (control.progress)
                    control.progress(done, total);
                if (cancelled())
                    fail(QStringLiteral("已取消"));
            }
            return piece;
        };
        if (unpack)
            unpack(file, next);
        else
            while (!next().isEmpty()) {
            }
        done = before + file.size;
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
    const QString root = folder.absolutePath();
    // Told before anything is unpacked, not half way.
    const QStorageInfo disk(root);
    const qint64 needed = manifest.totalBytes();
    if (disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < needed + kSpareSpace)
        fail(QStringLiteral("磁碟空間不足：還原需要 %1，目的地只剩 %2，請先清出空間或選擇其他位置")
                 .arg(readableSize(needed + kSpareSpace), readableSize(disk.bytesAvailable())));
    FileCommands commands;
    try {
        checkEachFile(archive, manifest, indexes, control,
                      [&](const BackupFile &file, const FileCommands::NextPiece &next) {
                          // Two names the zip keeps apart may still be one file here.
                          if (!commands.createStreamed(root, file.path, next))
                              fail(QStringLiteral("備份檔中的「%1」在這台電腦上會和另一個檔案同名，無法還原")
                                       .arg(file.path));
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
