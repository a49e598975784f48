#pragma once

#include <QString>

namespace corvane {

// How absolute paths and prefixes are recognised. The rule is purely textual so that
// both sets of rules can be checked on any machine.
enum class PathFlavor { Posix, Windows };

PathFlavor nativePathFlavor();

bool isAbsolutePath(const QString &path, PathFlavor flavor);

// Resolves `path` (components separated by "/" or "\") below `root`, refusing anything
// that could leave it or that Windows takes for a device (see reservedNameProblem). Throws
// FileCommandError with "root must be absolute", "path outside root", the NUL-byte text
// or the name's problem.
QString confinePath(const QString &root, const QString &path,
                    PathFlavor flavor = nativePathFlavor());

// Whether Windows takes `name` for a device rather than a file: CON, PRN, AUX, NUL,
// CONIN$, CONOUT$, COM0-9 and LPT0-9 in any case, with any extension and with dots or
// spaces after them ("con.txt", "NUL.", "lpt1 .jpg"). Reading one blocks on the device.
bool isWindowsDeviceName(QStringView name);
// Why `name` cannot be one part of a path in the data folder, in the user's words, or
// nothing. Refused on every system: the data folder is shared with Windows computers.
QString reservedNameProblem(QStringView name);

// From this many characters on, a Windows path needs the "\\?\" form (a folder's
// limit, 248, is below a file's 260).
inline constexpr qsizetype kWindowsShortPathLimit = 248;

// `path` as the Windows file functions take it: unchanged below the limit, else in the
// "\\?\C:\…" or "\\?\UNC\server\share\…" form, whose parts Windows takes as they
// are, so "/" becomes "\" and "." and ".." are resolved here.
QString windowsSystemPath(const QString &path);

} // namespace corvane
