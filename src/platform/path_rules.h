#pragma once

#include <QString>

namespace corvane {

// How absolute paths and prefixes are recognised. The rule is purely textual so that
// both sets of rules can be checked on any machine.
enum class PathFlavor { Posix, Windows };

PathFlavor nativePathFlavor();

bool isAbsolutePath(const QString &path, PathFlavor flavor);

// Resolves `path` (components separated by "/" or "\") below `root`, refusing anything
// that could leave it. Throws FileCommandError with "root must be absolute",
// "path outside root" or the NUL-byte text.
QString confinePath(const QString &root, const QString &path,
                    PathFlavor flavor = nativePathFlavor());

} // namespace corvane
