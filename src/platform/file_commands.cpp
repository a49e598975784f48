/*
 * Carries out the file commands by confining the caller's path to the root and handing the
 * resolved path to the operating system's half. All writes meet in writeAtomically, which pulls
 * the content from a function piece by piece, and they differ in whether they may replace a file.
 * mkdir and remove check that the root is still there after confining the path and before changing
 * anything. The remaining helpers split paths, sort names, word errors, recognise hidden temporary
 * names and pace retries.
 */
#include "platform/file_commands.h"

#include "model/utf8.h"
#include "platform/file_commands_os.h"
#include "platform/path_rules.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>

namespace corvane {

namespace os {

void failWith(int code)
{
    throw FileCommandError(osErrorText(code));
}

void failWith(const std::error_code &code)
{
    throw FileCommandError(osErrorText(code));
}

QString describeOsError(int code)
{
    return describeError(code, nativeErrorNumbers());
}

QString folderGoneText()
{
    return QStringLiteral("找不到資料夾，可能已被移動、刪除或尚未連線");
}

QString folderBusyText()
{
    return QStringLiteral("資料夾正被其他裝置寫入，請稍後再試");
}

QString heldFileText(const QString &name)
{
    return QStringLiteral("「%1」正被其他程式開啟（例如防毒軟體或雲端硬碟程式），請稍後再試").arg(name);
}

QString finalName(const QString &resolved)
{
    // With no separator both searches give -1, so the whole text is the name; a trailing separator
    // gives an empty name.
    const qsizetype cut = std::max(resolved.lastIndexOf(u'/'), resolved.lastIndexOf(u'\\'));
    return resolved.mid(cut + 1);
}

QString parentOf(const QString &resolved)
{
    const qsizetype cut = std::max(resolved.lastIndexOf(u'/'), resolved.lastIndexOf(u'\\'));
    // A leading separator is kept, so "/a" gives "/"; a bare name gives an empty parent.
    if (cut <= 0)
        return resolved.left(cut + 1);
    return resolved.left(cut);
}

bool isDriveRoot(const QString &name)
{
    // finalName gives an empty name for "C:\" and "C:" for a bare drive; neither can name a file
    // to write.
    return name.isEmpty() || (name.size() == 2 && name[1] == u':');
}

// Byte order differs from QString's own UTF-16 order: U+FF01 (EF BC 81) comes before U+1F600 (F0
// 9F 98 80) here, but after it in UTF-16. Equal names keep their order, as the index breaks the
// tie.
QStringList sortedByUtf8(QStringList names)
{
    // Each name is converted once, not at every comparison.
    std::vector<std::pair<QByteArray, qsizetype>> keys;
    keys.reserve(static_cast<size_t>(names.size()));
    for (qsizetype i = 0; i < names.size(); ++i)
        keys.emplace_back(names[i].toUtf8(), i);
    std::sort(keys.begin(), keys.end());
    QStringList sorted;
    sorted.reserve(names.size());
    for (const auto &key : keys)
        sorted << names[key.second];
    return sorted;
}

std::vector<FolderStat> sortedByUtf8(std::vector<FolderStat> entries)
{
    std::vector<std::pair<QByteArray, size_t>> keys;
    keys.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
        keys.emplace_back(entries[i].name.toUtf8(), i);
    std::sort(keys.begin(), keys.end());
    std::vector<FolderStat> sorted;
    sorted.reserve(entries.size());
    // Each index is in the keys once, so no entry is moved from twice.
    for (const auto &key : keys)
        sorted.push_back(std::move(entries[key.second]));
    return sorted;
}

void requireRoot(const QString &root)
{
    if (targetKindOf(root) != Kind::Folder)
        throw FileCommandError(folderGoneText());
}

} // namespace os

using namespace os;

namespace {

// The function holds a view, not a copy, so the bytes must outlive the write. Its second call
// gives the empty piece that ends the content; empty bytes end it at the first call.
FileCommands::NextPiece onePiece(QByteArrayView bytes)
{
    return [bytes, given = false]() mutable {
        if (given)
            return QByteArrayView();
        given = true;
        return bytes;
    };
}

} // namespace

int HeldFileRetry::run(const std::function<int()> &attempt, const std::function<bool(int)> &held, const Wait &wait,
                       int budgetMs)
{
    int waited = 0;
    for (int pause = 20;; pause = std::min(pause * 2, 1000)) {
        const int code = attempt();
        if (code == 0 || !held(code) || waited >= budgetMs)
            return code;
        // The last pause is cut to what is left: a budget of 4000 gives 20, 40, 80, 160, 320, 640,
        // 1000, 1000 and 740, then one final attempt. Only the pauses count, not the time the
        // attempts take; a budget of 0 means a single attempt.
        const int now = std::min(pause, budgetMs - waited);
        wait(now);
        waited += now;
    }
}

void HeldFileRetry::sleep(int ms)
{
    QThread::msleep(static_cast<unsigned long>(ms));
}

QString FileCommands::temporaryName(const QString &name)
{
    // Gives names like ".a.json.tmp-812-0000beef". The padding matters because isTemporaryName
    // wants exactly eight hex digits; an unpadded name would be missed when leftovers are swept.
    return QStringLiteral(".") + name + QStringLiteral(".tmp-")
           + QString::number(QCoreApplication::applicationPid()) + u'-'
           + QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, u'0');
}

bool FileCommands::isTemporaryName(const QString &name)
{
    // The random part is optional, so ".a.json.tmp-812" counts too, while a name without the
    // leading dot never does.
    static const QRegularExpression shape(QStringLiteral("^\\..+(\\.tmp-[0-9]+(-[0-9a-f]{8})?|\\.claim)$"));
    return shape.match(name).hasMatch();
}

bool FileCommands::isUncPath(const QString &path)
{
    const auto separator = [&](qsizetype i) { return i < path.size() && (path[i] == u'\\' || path[i] == u'/'); };
    if (!separator(0) || !separator(1))
        return false;
    // \\?\ and \\.\ name a local device or drive, unless the next part is UNC.
    if (path.size() > 2 && (path[2] == u'?' || path[2] == u'.') && separator(3))
        return path.mid(4, 3).compare(QStringLiteral("UNC"), Qt::CaseInsensitive) == 0 && separator(7);
    return path.size() > 2 && !separator(2);
}

QString FileCommands::lockFileName()
{
    return QStringLiteral(".corvane-write.lock");
}

QString FileCommands::mobileDataRoot() const
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        throw FileCommandError(QStringLiteral("找不到文件資料夾"));
    const QString folder = QDir(documents).absoluteFilePath(QStringLiteral("案件資料"));
    // The folder must exist before it serves as a root, since requireRoot refuses writes into a
    // missing one.
    makeFolders(folder);
    return QDir::toNativeSeparators(folder);
}

void FileCommands::mkdir(const QString &root, const QString &path) const
{
    const QString resolved = confinePath(root, path);
    // Must precede makeFolders, which creates missing parents and would bring a vanished root back
    // as an empty folder.
    requireRoot(root);
    makeFolders(resolved);
}

// Listings do without requireRoot: a folder that is gone simply lists as empty.
QStringList FileCommands::listFiles(const QString &root, const QString &path) const
{
    return listEntries(confinePath(root, path), Kind::File);
}

QStringList FileCommands::listDirs(const QString &root, const QString &path) const
{
    return listEntries(confinePath(root, path), Kind::Folder);
}

std::vector<FolderStat> FileCommands::listDirStats(const QString &root, const QString &path) const
{
    return listFolderStats(confinePath(root, path));
}

void FileCommands::writeBytes(const QString &root, const QString &path,
                              const QByteArray &bytes) const
{
    writeAtomically(root, path, onePiece(bytes), Finish::Replace);
}

bool FileCommands::createBytes(const QString &root, const QString &path, const QByteArray &bytes) const
{
    return writeAtomically(root, path, onePiece(bytes), Finish::CreateNew);
}

bool FileCommands::createStreamed(const QString &root, const QString &path, const NextPiece &next) const
{
    return writeAtomically(root, path, next, Finish::CreateNew);
}

std::unique_ptr<InputFile> FileCommands::openInput(const QString &root, const QString &path) const
{
    // The caller owns the open file, which closes when the pointer goes.
    auto file = std::make_unique<InputFile>();
    if (!file->open(confinePath(root, path)))
        return nullptr;
    return file;
}

void FileCommands::writeText(const QString &root, const QString &path, std::string_view utf8,
                             const BeforeReplace &beforeReplace) const
{
    writeAtomically(root, path, onePiece(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size()))),
                    Finish::Replace, beforeReplace);
}

std::optional<QByteArray> FileCommands::readBytes(const QString &root, const QString &path) const
{
    return readWhole(confinePath(root, path));
}

std::optional<std::string> FileCommands::readText(const QString &root, const QString &path) const
{
    const auto bytes = readWhole(confinePath(root, path));
    if (!bytes)
        return std::nullopt;
    // Copied with its explicit size, so zero bytes inside the file do not cut the text short.
    std::string text(bytes->constData(), static_cast<size_t>(bytes->size()));
    // Refused here because a later conversion to QString would replace invalid bytes with U+FFFD,
    // and saving that text would lose the originals.
    if (!isValidUtf8(text))
        throw FileCommandError(QStringLiteral("stream did not contain valid UTF-8"));
    return text;
}

bool FileCommands::exists(const QString &root, const QString &path) const
{
    return existsAt(confinePath(root, path));
}

std::optional<FileStat> FileCommands::stat(const QString &root, const QString &path) const
{
    return statAt(confinePath(root, path));
}

void FileCommands::remove(const QString &root, const QString &path) const
{
    const QString resolved = confinePath(root, path);
    // On POSIX removeAt takes a missing path as already removed, so without this check a remove on
    // an unmounted drive would look like a success.
    requireRoot(root);
    removeAt(resolved);
}

} // namespace corvane
