/*
 * Judges a path by its text alone, without touching the disk, and throws at the first rule it
 * breaks.
 */
#include "storage/folder_storage.h"

namespace corvane {

const QString &checkRelativePath(const QString &path)
{
    // Always throws; the return type only lets `return refuse();` fit the function.
    auto refuse = [&]() -> const QString & {
        throw StorageError(QStringLiteral("不合法的路徑：") + path, StorageErrorCode::InvalidPath);
    };
    if (path.isEmpty() || path.startsWith(u'/'))
        return refuse();
    if (path.size() >= 2 && path[1] == u':'
        && ((path[0] >= u'a' && path[0] <= u'z') || (path[0] >= u'A' && path[0] <= u'Z')))
        return refuse();
    // A NUL would cut the path short in the operating system's hands.
    if (path.contains(QChar(u'\0')))
        return refuse();
    // Empty parts are kept by the split, so "a//b" and "a/" are refused, while "a/..b" passes
    // because whole parts are compared.
    for (const QStringView part : QStringView(path).split(u'/')) {
        if (part.isEmpty() || part == u"." || part == u"..")
            return refuse();
    }
    return path;
}

} // namespace corvane
