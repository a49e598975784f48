/*
 * Decides which relative paths a storage accepts, by their form first and then by the reserved
 * names of the platform rules.
 */
#include "storage/folder_storage.h"

#include "platform/path_rules.h"

namespace corvane {

bool staysInside(const QString &path)
{
    if (path.isEmpty() || path.startsWith(u'/'))
        return false;
    // Refuses "C:x" as well as "C:/x": a drive letter counts even without a slash.
    if (path.size() >= 2 && path[1] == u':'
        && ((path[0] >= u'a' && path[0] <= u'z') || (path[0] >= u'A' && path[0] <= u'Z')))
        return false;
    // A NUL would cut the path short in the operating system's hands.
    if (path.contains(QChar(u'\0')))
        return false;
    for (const QStringView part : QStringView(path).split(u'/')) {
        // An empty part comes from "a//b" or a closing slash, as in "a/".
        if (part.isEmpty() || part == u"." || part == u"..")
            return false;
    }
    return true;
}

// Throws InvalidPath or returns the very reference it was given, so a temporary must not be kept
// through it.
const QString &checkRelativePath(const QString &path)
{
    if (!staysInside(path))
        throw StorageError(QStringLiteral("不合法的路徑：") + path, StorageErrorCode::InvalidPath);
    for (const QStringView part : QStringView(path).split(u'/'))
        if (const QString problem = reservedNameProblem(part); !problem.isEmpty())
            throw StorageError(problem, StorageErrorCode::InvalidPath);
    return path;
}

} // namespace corvane
