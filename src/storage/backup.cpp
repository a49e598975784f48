// Writing a backup of the data folder: one zip with a manifest, checked before it takes
// the target's place. libzip writes the archive; every file goes in through a source of
// our own, so that it is read once, when libzip asks for it, and its hash is taken from
// exactly the bytes written. Reading backups back: backup_restore.cpp.
#include "storage/backup.h"

#include "platform/file_commands.h"
#include "platform/sha256.h"
#include "storage/backup_manifest.h"
#include "storage/storage_error.h"
#include "storage/zip_library.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

#include <algorithm>
#include <exception>
#include <future>
#include <map>
#include <memory>
#include <set>

namespace corvane {

namespace {

using namespace backup_manifest;

constexpr int kReadAttempts = 5;
// Files up to this size are read whole, the next one while libzip writes this one; a
// bigger one is read in pieces as libzip asks, so memory stays bounded for any file.
constexpr qint64 kHeldWhole = 8 << 20;

// A file read in pieces changed before its end: its bytes are already in the archive,
// so the whole backup starts over.
struct ChangedWhileRead {
    QString path;
};


bool isHidden(const QString &name)
{
    return name.startsWith(u'.');
}

// Every file of the folder but hidden ones, sorted so that a backup lists them in the
// order of the folder's tree.
QStringList filesOf(FolderStorage &folder)
{
    QStringList files;
    for (const QString &name : folder.listTopFiles())
        if (!isHidden(name))
            files << name;
    std::function<void(const QString &)> walk = [&](const QString &dir) {
        for (const QString &name : folder.listFiles(dir))
            if (!isHidden(name))
                files << dir + u'/' + name;
        for (const QString &name : folder.listDirs(dir))
            if (!isHidden(name))
                walk(dir + u'/' + name);
    };
    for (const QString &dir : folder.listTopDirs())
        if (!isHidden(dir))
            walk(dir);
    std::sort(files.begin(), files.end());
    return files;
}

// Pictures, PDFs and other packed formats gain nothing from compressing again.
bool storedAsIs(const QString &path)
{
    static const std::set<QString> packed{
        QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),  QStringLiteral("gif"),
        QStringLiteral("webp"), QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("pdf"),
        QStringLiteral("zip"),  QStringLiteral("mp4"),  QStringLiteral("mov"),  QStringLiteral("docx"),
        QStringLiteral("xlsx"), QStringLiteral("7z"),
    };
    return packed.count(QFileInfo(path).suffix().toLower()) > 0;
}

// A file as it stands between two looks at its signature; read again while it changes.
// None when it is gone (deleted while the backup ran: the backup then has the folder
// without it).
std::optional<QByteArray> readSteadily(FolderStorage &folder, const QString &path)
{
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        const std::optional<FileSignature> before = folder.signature(path);
        std::optional<QByteArray> bytes = folder.readBytes(path);
        const std::optional<FileSignature> after = folder.signature(path);
        if (!bytes)
            return std::nullopt;
        if (!before || (*before == *after && before->size == bytes->size()))
            return bytes;
    }
    fail(QStringLiteral("備份時「%1」一直在變動，請稍後再備份一次").arg(path));
}

// A file as read for the backup, with its hash; no bytes when it is gone.
struct ReadFile {
    std::optional<QByteArray> bytes;
    QByteArray sha256;
};

ReadFile readAndHash(FolderStorage &folder, const QString &path)
{
    ReadFile read{readSteadily(folder, path), {}};
    if (read.bytes)
        read.sha256 = hexSha256(*read.bytes);
    return read;
}

// What libzip's callbacks share with the backup being written.
struct Writing {
    FolderStorage *folder = nullptr;
    const BackupControl *control = nullptr;
    BackupManifest manifest;
    QStringList files;
    std::vector<qint64> sizes; // from the signatures taken first; -1 where unknown
    std::map<QString, size_t> indexOf; // manifest entry of each path
    qint64 done = 0;
    qint64 total = 0;
    std::exception_ptr failure;
    // The next file is read and hashed on a thread of its own while libzip compresses and
    // writes this one.
    std::future<ReadFile> ahead;
    qsizetype aheadIndex = -1;
    QThreadPool reader; // last: it ends (waiting for its read) before the rest goes

    bool cancelled() const { return control->cancelled && control->cancelled(); }
    bool streamed(qsizetype index) const { return sizes[static_cast<size_t>(index)] > kHeldWhole; }
    ReadFile take(qsizetype index)
    {
        ReadFile read = aheadIndex == index ? ahead.get() : readAndHash(*folder, files[index]);
        aheadIndex = -1;
        if (index + 1 < files.size() && !streamed(index + 1)) {
            auto promise = std::make_shared<std::promise<ReadFile>>();
            ahead = promise->get_future();
            aheadIndex = index + 1;
            reader.start([promise, folder = folder, path = files[index + 1]] {
                try {
                    promise->set_value(readAndHash(*folder, path));
                } catch (...) {
                    promise->set_exception(std::current_exception());
                }
            });
        }
        return read;
    }
};

// One file of the folder, read when libzip opens it; or the manifest (no path), made
// when libzip opens it, last, once every file has been read.
struct FileSource {
    Writing *writing = nullptr;
    QString path;
    bool manifest = false;
    QByteArray bytes;
    qint64 offset = 0;
    bool gone = false;
    zip_error_t error;
    // A big file, read as libzip asks: what it was when opened, and its hash so far.
    std::unique_ptr<FilePieces> pieces;
    std::optional<FileSignature> before;
    std::unique_ptr<Sha256> hash;
    qint64 read = 0;

    BackupFile &entry() const { return writing->manifest.files[writing->indexOf.at(path)]; }
    void openPieces()
    {
        before = writing->folder->signature(path);
        pieces = writing->folder->openPieces(path);
        gone = !pieces;
        hash = std::make_unique<Sha256>();
        read = 0;
        entry() = {path, 0, {}};
    }
    // Reads on; at the end the file must still be as it was opened.
    qint64 readPieces(char *into, qint64 length)
    {
        if (!pieces)
            return 0;
        const qsizetype n = pieces->read(into, static_cast<qsizetype>(std::min<qint64>(length, kHeldWhole)));
        if (n > 0) {
            hash->add(QByteArrayView(into, n));
            read += n;
            return n;
        }
        pieces.reset();
        const std::optional<FileSignature> after = writing->folder->signature(path);
        if (before && (!after || *before != *after || before->size != read))
            throw ChangedWhileRead{path};
        const QByteArray digest = hash->finish();
        if (digest.size() != 32)
            fail(QStringLiteral("無法計算「%1」的檢查碼").arg(path));
        entry().size = read;
        entry().sha256 = digest.toHex();
        return 0;
    }
};

zip_int64_t fileSourceCallback(void *state, void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto *source = static_cast<FileSource *>(state);
    Writing &writing = *source->writing;
    switch (command) {
    case ZIP_SOURCE_OPEN:
        try {
            if (writing.cancelled()) {
                zipLibrary().zip_error_set(&source->error, ZIP_ER_CANCELLED, 0);
                return -1;
            }
            source->offset = 0;
            if (source->manifest) {
                source->bytes = finishedManifest(writing.manifest);
                return 0;
            }
            const size_t index = writing.indexOf.at(source->path);
            if (writing.streamed(static_cast<qsizetype>(index))) {
                source->openPieces();
                return 0;
            }
            ReadFile read = writing.take(static_cast<qsizetype>(index));
            source->gone = !read.bytes;
            source->bytes = read.bytes ? std::move(*read.bytes) : QByteArray();
            BackupFile &entry = writing.manifest.files[index];
            entry.size = source->bytes.size();
            entry.sha256 = read.sha256;
        } catch (...) {
            writing.failure = std::current_exception();
            zipLibrary().zip_error_set(&source->error, ZIP_ER_READ, 0);
            return -1;
        }
        return 0;
    case ZIP_SOURCE_READ: {
        if (writing.cancelled()) {
            zipLibrary().zip_error_set(&source->error, ZIP_ER_CANCELLED, 0);
            return -1;
        }
        if (source->hash) {
            try {
                const qint64 n = source->readPieces(static_cast<char *>(data), static_cast<qint64>(length));
                writing.done += n;
                if (n > 0 && writing.control->progress)
                    writing.control->progress(writing.done, 2 * std::max(writing.total, writing.done));
                return n;
            } catch (...) {
                writing.failure = std::current_exception();
                zipLibrary().zip_error_set(&source->error, ZIP_ER_READ, 0);
                return -1;
            }
        }
        const qint64 n = std::min<qint64>(static_cast<qint64>(length), source->bytes.size() - source->offset);
        std::copy_n(source->bytes.constData() + source->offset, n, static_cast<char *>(data));
        source->offset += n;
        return n;
    }
    case ZIP_SOURCE_CLOSE:
        if (source->manifest)
            return 0;
        if (source->hash) {
            source->pieces.reset();
            source->hash.reset();
            return 0;
        }
        writing.done += source->bytes.size();
        source->bytes = QByteArray();
        if (writing.control->progress) // writing is the first half, the check the second
            writing.control->progress(writing.done, 2 * std::max(writing.total, writing.done));
        return 0;
    case ZIP_SOURCE_STAT: {
        auto *stat = static_cast<zip_stat_t *>(data);
        zipLibrary().zip_stat_init(stat);
        return sizeof(*stat);
    }
    case ZIP_SOURCE_ERROR:
        return zipLibrary().zip_error_to_data(&source->error, data, length);
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zipLibrary().zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                           ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zipLibrary().zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// The archive being written. libzip's own file writes through a C stream in 4 KB pieces,
// a quarter of a backup's time in system calls; this one gathers them into large writes.
// The system's failures are told in the words every save uses.
struct ArchiveFile {
    static constexpr qsizetype kBuffer = 8 << 20;
    QString path;
    OutputFile file;
    QByteArray pending; // bytes for the file from pendingAt on
    qint64 pendingAt = 0;
    qint64 position = 0; // where the next write goes
    qint64 end = 0;
    zip_error_t error;
    QString problem; // the failure in the user's words

    // Runs a step of the file; false with the reason kept when it fails.
    template <typename Step> bool attempt(Step step)
    {
        try {
            step();
            return true;
        } catch (const FileCommandError &e) {
            problem = e.text();
            return false;
        }
    }
    bool flush()
    {
        if (pending.isEmpty())
            return true;
        const bool written = attempt([&] { file.writeAt(pendingAt, pending.constData(), pending.size()); });
        pending.clear();
        return written;
    }
    bool write(const char *data, qint64 length)
    {
        if (!pending.isEmpty() && position != pendingAt + pending.size() && !flush())
            return false;
        if (pending.isEmpty())
            pendingAt = position;
        pending.append(data, length);
        position += length;
        end = std::max(end, position);
        return pending.size() < kBuffer || flush();
    }
};

zip_int64_t archiveFileCallback(void *state, void *data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto *archive = static_cast<ArchiveFile *>(state);
    const auto failed = [&](int code) -> zip_int64_t {
        zipLibrary().zip_error_set(&archive->error, code, 0);
        return -1;
    };
    switch (command) {
    case ZIP_SOURCE_BEGIN_WRITE:
        archive->position = archive->end = 0;
        archive->pending.clear();
        archive->pending.reserve(ArchiveFile::kBuffer);
        if (archive->attempt([&] { archive->file.open(archive->path); }))
            return 0;
        return failed(ZIP_ER_OPEN);
    case ZIP_SOURCE_WRITE:
        if (archive->write(static_cast<const char *>(data), static_cast<qint64>(length)))
            return static_cast<zip_int64_t>(length);
        return failed(ZIP_ER_WRITE);
    case ZIP_SOURCE_SEEK_WRITE: {
        const auto *seek = static_cast<const zip_source_args_seek_t *>(data);
        const qint64 base = seek->whence == SEEK_SET ? 0 : seek->whence == SEEK_CUR ? archive->position : archive->end;
        if (base + seek->offset < 0)
            return failed(ZIP_ER_INVAL);
        archive->position = base + seek->offset;
        return 0;
    }
    case ZIP_SOURCE_TELL_WRITE:
        return archive->position;
    case ZIP_SOURCE_COMMIT_WRITE: {
        const bool flushed = archive->flush();
        if (archive->attempt([&] { archive->file.close(); }) && flushed)
            return 0;
        QFile::remove(archive->path);
        return failed(ZIP_ER_WRITE);
    }
    case ZIP_SOURCE_ROLLBACK_WRITE:
        archive->pending.clear();
        archive->attempt([&] { archive->file.close(); });
        QFile::remove(archive->path);
        return 0;
    case ZIP_SOURCE_REMOVE:
        QFile::remove(archive->path);
        return 0;
    // Read as a new, empty archive.
    case ZIP_SOURCE_STAT: {
        auto *stat = static_cast<zip_stat_t *>(data);
        zipLibrary().zip_stat_init(stat);
        stat->size = 0;
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof(*stat);
    }
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_READ:
    case ZIP_SOURCE_SEEK:
    case ZIP_SOURCE_TELL:
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_ERROR:
        return zipLibrary().zip_error_to_data(&archive->error, data, length);
    case ZIP_SOURCE_SUPPORTS:
        return zipLibrary().zip_source_make_command_bitmap(
            ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
            ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_BEGIN_WRITE, ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE,
            ZIP_SOURCE_WRITE, ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, ZIP_SOURCE_SUPPORTS, -1);
    default:
        return failed(ZIP_ER_OPNOTSUPP);
    }
}

} // namespace

qint64 BackupManifest::totalBytes() const
{
    qint64 total = 0;
    for (const BackupFile &file : files)
        total += file.size;
    return total;
}

namespace {

BackupManifest writeOnce(FolderStorage &folder, const QString &target, const QString &programVersion,
                         const QString &createdAt, const BackupControl &control)
{
    const QFileInfo targetInfo(target);
    const QString partial = targetInfo.absoluteDir().filePath(u'.' + targetInfo.fileName() + QStringLiteral(".partial"));
    QFile::remove(partial); // one a killed run left

    Writing writing;
    writing.folder = &folder;
    writing.control = &control;
    writing.manifest.programVersion = programVersion;
    writing.manifest.createdAt = createdAt;
    writing.files = filesOf(folder);
    // A name the check would refuse (legal here, not on Windows) is told now, not after writing.
    for (const QString &path : writing.files) {
        if (!safeEntryName(path))
            fail(QStringLiteral("「%1」的名稱含有 : 或 \\，無法放進備份，請先改名再備份").arg(path));
        if (const QString problem = windowsNameProblem(path); !problem.isEmpty())
            fail(QStringLiteral("「%1」的名稱%2，這個備份無法在 Windows 上還原，請先改名再備份").arg(path, problem));
    }
    if (const auto twins = foldedTwins(writing.files))
        fail(QStringLiteral("「%1」和「%2」在 Windows 或 macOS 上會是同一個檔案%3，請先改名其中一個再備份")
                 .arg(twins->first, twins->second, howTwinsDiffer(*twins)));
    writing.reader.setMaxThreadCount(1);
    const QStringList &files = writing.files;
    for (const QString &path : files) {
        writing.indexOf[path] = writing.manifest.files.size();
        writing.manifest.files.push_back({path, 0, {}});
        const std::optional<FileSignature> signature = folder.signature(path);
        writing.sizes.push_back(signature ? signature->size : -1);
        if (signature && signature->size > 0)
            writing.total += signature->size;
    }

    const ZipLibrary &lib = zipLibrary();
    ArchiveFile archiveFile;
    archiveFile.path = partial;
    archiveFile.file.setFaultInjector(control.writeFault);
    lib.zip_error_init(&archiveFile.error);
    zip_error_t openError;
    lib.zip_error_init(&openError);
    zip_source_t *archiveSource = lib.zip_source_function_create(archiveFileCallback, &archiveFile, &openError);
    zip_t *zip = archiveSource ? lib.zip_open_from_source(archiveSource, ZIP_CREATE | ZIP_TRUNCATE, &openError) : nullptr;
    if (!zip) {
        if (archiveSource)
            lib.zip_source_free(archiveSource);
        lib.zip_error_fini(&openError);
        fail(QStringLiteral("無法建立備份檔：%1").arg(targetInfo.absolutePath()));
    }
    std::vector<std::unique_ptr<FileSource>> sources;
    const auto abandon = [&](const QString &why) {
        lib.zip_discard(zip);
        QFile::remove(partial);
        fail(why);
    };
    const auto addSource = [&](FileSource &source, const QString &name) {
        zip_source_t *zipSource = lib.zip_source_function(zip, fileSourceCallback, &source);
        const zip_int64_t index =
            zipSource ? lib.zip_file_add(zip, name.toUtf8().constData(), zipSource, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            if (zipSource)
                lib.zip_source_free(zipSource);
            abandon(QStringLiteral("無法建立備份檔：zip 程式庫回報錯誤（%1）").arg(QString::fromUtf8(lib.zip_strerror(zip))));
        }
        lib.zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), storedAsIs(name) ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                 0);
    };
    for (const QString &path : files) {
        sources.push_back(std::make_unique<FileSource>());
        sources.back()->writing = &writing;
        sources.back()->path = path;
        lib.zip_error_init(&sources.back()->error);
        addSource(*sources.back(), path);
    }
    // The manifest goes last: by the time libzip asks for it every file has been read.
    sources.push_back(std::make_unique<FileSource>());
    sources.back()->writing = &writing;
    sources.back()->manifest = true;
    lib.zip_error_init(&sources.back()->error);
    addSource(*sources.back(), kBackupManifestName);

    if (lib.zip_close(zip) != 0) {
        const QString why = QString::fromUtf8(lib.zip_strerror(zip));
        lib.zip_discard(zip);
        QFile::remove(partial);
        if (writing.cancelled())
            fail(QStringLiteral("已取消備份"));
        if (writing.failure)
            std::rethrow_exception(writing.failure);
        fail(archiveFile.problem.isEmpty() ? QStringLiteral("無法寫入備份檔：zip 程式庫回報錯誤（%1）").arg(why)
                                           : QStringLiteral("無法寫入備份檔：%1").arg(archiveFile.problem));
    }
    // Checked while it is still the hidden file: a backup that fails its check, or is
    // cancelled then, never takes the target's place.
    try {
        BackupControl checking{control.cancelled, {}};
        if (control.progress)
            checking.progress = [&control](qint64 done, qint64 total) { control.progress(total + done, 2 * total); };
        verifyBackup(partial, checking);
    } catch (...) {
        QFile::remove(partial);
        if (writing.cancelled())
            fail(QStringLiteral("已取消備份"));
        throw;
    }
    try {
        FileCommands::commitFile(QFileInfo(partial).absoluteFilePath(), targetInfo.absoluteFilePath());
    } catch (const FileCommandError &e) {
        QFile::remove(partial);
        fail(QStringLiteral("無法寫入備份檔：%1").arg(e.text()));
    }
    return writing.manifest;
}

} // namespace

BackupManifest writeBackup(FolderStorage &folder, const QString &target, const QString &programVersion,
                           const QString &createdAt, const BackupControl &control)
{
    for (int attempt = 1;; ++attempt) {
        try {
            return writeOnce(folder, target, programVersion, createdAt, control);
        } catch (const ChangedWhileRead &changed) {
            if (attempt >= kReadAttempts)
                fail(QStringLiteral("備份時「%1」一直在變動，請稍後再備份一次").arg(changed.path));
        }
    }
}

std::vector<size_t> backupsToPrune(const std::vector<QDateTime> &times)
{
    std::vector<size_t> order(times.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return times[a] > times[b]; });
    std::set<QDate> days;
    std::set<std::pair<int, int>> weeks;
    std::vector<bool> keep(times.size(), false);
    for (size_t i : order) {
        const QDate day = times[i].date();
        if (days.count(day))
            continue;
        if (days.size() < 7) {
            days.insert(day);
            keep[i] = true;
        }
    }
    const QDate oldestDay = days.empty() ? QDate() : *days.begin();
    for (size_t i : order) {
        const QDate day = times[i].date();
        if (keep[i] || !oldestDay.isValid() || day >= oldestDay)
            continue;
        int year = 0;
        const int week = day.weekNumber(&year);
        if (weeks.size() < 4 && weeks.insert({year, week}).second)
            keep[i] = true;
    }
    std::vector<size_t> prune;
    for (size_t i = 0; i < times.size(); ++i)
        if (!keep[i])
            prune.push_back(i);
    return prune;
}

QString readableSize(qint64 bytes)
{
    const double b = static_cast<double>(bytes);
    if (bytes >= (qint64(1) << 30))
        return QStringLiteral("%1 GB").arg(b / (1 << 30), 0, 'f', 1);
    if (bytes >= (1 << 20))
        return QStringLiteral("%1 MB").arg(b / (1 << 20), 0, 'f', 1);
    if (bytes >= 1024)
        return QStringLiteral("%1 KB").arg(qRound(b / 1024));
    return QStringLiteral("%1 位元組").arg(bytes);
}

} // namespace corvane
