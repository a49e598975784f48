/*
 * Decides by text alone whether a path is absolute, and joins a relative path below a root.
 * confinePath turns away unusable input with the prefix helpers first, then rebuilds the path one
 * component at a time, so the result is the root followed by plain names. No state is kept between
 * calls, and a refusal is thrown as FileCommandError.
 */
#include "platform/path_rules.h"

#include "platform/file_commands.h"

namespace corvane {

PathFlavor nativePathFlavor()
{
#ifdef _WIN32
    return PathFlavor::Windows;
#else
    return PathFlavor::Posix;
#endif
}

namespace {

bool isSeparator(QChar c, PathFlavor flavor)
{
    return c == u'/' || (flavor == PathFlavor::Windows && c == u'\\');
}

bool isDriveLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// "C:" at the start of the text.
bool hasDrivePrefix(const QString &path)
{
    return path.size() >= 2 && isDriveLetter(path[0]) && path[1] == u':';
}

// "\\server\share", "\\?\…" and "\\.\…" are prefixes that carry their own root.
bool hasNetworkPrefix(const QString &path)
{
    if (path.size() < 3 || !isSeparator(path[0], PathFlavor::Windows)
        || !isSeparator(path[1], PathFlavor::Windows))
        return false;
    if ((path[2] == u'?' || path[2] == u'.') && path.size() >= 4
        && isSeparator(path[3], PathFlavor::Windows))
        return true;
    // Server name, separator, share name.
    int i = 2;
    while (i < path.size() && !isSeparator(path[i], PathFlavor::Windows))
        ++i;
    // i still at 2 means an empty server name, and reaching the end means no share follows. In
    // "\\srv\x" the scan stops at index 5 and the x at 6 completes the prefix.
    if (i == 2 || i >= path.size())
        return false;
    ++i;
    return i < path.size() && !isSeparator(path[i], PathFlavor::Windows);
}

} // namespace

bool isAbsolutePath(const QString &path, PathFlavor flavor)
{
    if (flavor == PathFlavor::Posix)
        return path.startsWith(u'/');
    if (hasNetworkPrefix(path))
        return true;
    // "C:x" depends on the drive's current folder, so only a form like "C:\x" counts as absolute.
    return hasDrivePrefix(path) && path.size() >= 3 && isSeparator(path[2], flavor);
}

QString confinePath(const QString &root, const QString &path, PathFlavor flavor)
{
    if (root.contains(QChar(u'\0')) || path.contains(QChar(u'\0')))
        throw FileCommandError(QStringLiteral("file name contained an unexpected NUL byte"));
    if (!isAbsolutePath(root, flavor))
        throw FileCommandError(QStringLiteral("root must be absolute"));

    const QString outside = QStringLiteral("path outside root");
    if (isAbsolutePath(path, flavor))
        throw FileCommandError(outside);
    // A leading separator or a drive prefix would re-anchor the path; a backslash counts
    // as a separator here on every system so that "a\..\b" cannot slip through.
    if (!path.isEmpty() && (path[0] == u'/' || path[0] == u'\\'))
        throw FileCommandError(outside);
    // isAbsolutePath lets "C:x" through, so it is caught here, under both flavors: a first
    // component such as "a:b" is refused on Posix too.
    if (hasDrivePrefix(path))
        throw FileCommandError(outside);

    const QChar sep = flavor == PathFlavor::Windows ? u'\\' : u'/';
    QString result = root;
    bool needsSeparator = !result.isEmpty() && !isSeparator(result.back(), flavor);
    QString component;
    auto accept = [&](const QString &name) {
        if (name.isEmpty() || name == u".")
            return;
        // Parent steps are refused rather than resolved, so even "a/../b", which would end inside
        // the root, throws.
        if (name == u"..")
            throw FileCommandError(outside);
        if (needsSeparator)
            result += sep;
        result += name;
        needsSeparator = true;
    };
    for (QChar c : path) {
        if (c == u'/' || c == u'\\') {
            accept(component);
            component.clear();
        } else {
            component += c;
        }
    }
    // The last component has no separator after it. With root "/r" and path "a/b", the loop
    // accepts "a" and this call adds "b", giving "/r/a/b"; an empty path returns the root
    // unchanged.
    accept(component);
    return result;
}

} // namespace corvane
