#pragma once

// The operating system's half of the file commands: what file_commands.cpp asks of POSIX
// (file_commands_posix.cpp) or of Windows (file_commands_windows.cpp), and the helpers
// both halves share. For the platform layer's own files only.

#include "platform/file_commands.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <system_error>
#include <vector>

namespace corvane::os {

enum class Kind { None, File, Folder, Link };

// The system's description of an error number, in the user's language where we know it.
QString describeOsError(int code);
[[noreturn]] void failWith(int code);
// Read by the code's category: std::filesystem gives errno values on Windows too.
[[noreturn]] void failWith(const std::error_code &code);
QString folderGoneText();
QString folderBusyText();
// A file another program kept open for longer than a save waits.
QString heldFileText(const QString &name);

// What a path is, links followed.
Kind targetKindOf(const QString &path);
// The names of the entries of that kind directly in the folder, hidden ones and links
// left out, sorted by their UTF-8 bytes; nothing for a folder that is not there.
QStringList listEntries(const QString &folder, Kind wanted);
// The folders directly in the folder, as listEntries gives them, each with its stat.
std::vector<FolderStat> listFolderStats(const QString &folder);
std::optional<QByteArray> readWhole(const QString &path);
void makeFolders(const QString &path);
// Anything at the path, links followed.
bool existsAt(const QString &path);
// The file's stat, links followed; nothing when no file is there.
std::optional<FileStat> statAt(const QString &path);
// The file, or the folder with everything in it; a link itself, never its target.
void removeAt(const QString &path);
// A network or FUSE mount rather than a local disk (false when unknown).
bool isNetworkFolder(const QString &path);

// Shared by both halves (file_commands.cpp).
QString finalName(const QString &resolved);
QString parentOf(const QString &resolved);
bool isDriveRoot(const QString &name);
QStringList sortedByUtf8(QStringList names);
std::vector<FolderStat> sortedByUtf8(std::vector<FolderStat> entries);
// A write into a folder that vanished (deleted, moved, or a drive not mounted) must not
// create fragments of it again.
void requireRoot(const QString &root);

} // namespace corvane::os
