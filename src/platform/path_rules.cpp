/*
 * Decides from the text alone, without touching the disk, whether a path is absolute, whether
 * Windows would take a name for a device, and how a relative path is joined below a root. The
 * small prefix tests feed isAbsolutePath, which confinePath uses to demand an absolute root and
 * refuse an absolute path before it rebuilds the path part by part. windowsSystemPath is a
 * separate step that gives long absolute paths the form Windows needs. Nothing here resolves
 * links, so confinement covers the spelling of a path and not what lies on the disk.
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

// Under Posix rules a backslash is an ordinary character of a name; confinePath splits at it all
// the same.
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
    // True for "C:x" as well, which Windows reads against drive C's current folder. A caller that
    // needs an absolute path must also look at the third character.
    return path.size() >= 2 && isDriveLetter(path[0]) && path[1] == u':';
}

// "\\server\share", "\\?\…" and "\\.\…" are prefixes that carry their own root.
bool hasNetworkPrefix(const QString &path)
{
    // Either slash counts, so "//server/share" passes too. The size test comes first because
    // path[2] is read below.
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
    // No server name ("\\\share") or nothing after it ("\\server").
    if (i == 2 || i >= path.size())
        return false;
    ++i;
    // The share needs at least one character: in "\\srv\" the index ends at 6, the size of the
    // text, and the answer is no.
    return i < path.size() && !isSeparator(path[i], PathFlavor::Windows);
}

} // namespace

bool isAbsolutePath(const QString &path, PathFlavor flavor)
{
    if (flavor == PathFlavor::Posix)
        return path.startsWith(u'/');
    if (hasNetworkPrefix(path))
        return true;
    // "C:x" and "\x" both depend on a current folder or drive, so neither is absolute.
    return hasDrivePrefix(path) && path.size() >= 3 && isSeparator(path[2], flavor);
}

bool isWindowsDeviceName(QStringView name)
{
    // The device is meant whatever follows the first dot, and spaces around the stem do
    // not count.
    const qsizetype dot = name.indexOf(u'.');
    // "con.tar.gz" gives "con", and "lpt1 .jpg" gives "lpt1" once trimmed.
    const QStringView stem = name.left(dot < 0 ? name.size() : dot).trimmed();
    const auto is = [&](QStringView word) { return stem.compare(word, Qt::CaseInsensitive) == 0; };
    for (const char16_t *word : {u"CON", u"PRN", u"AUX", u"NUL", u"CONIN$", u"CONOUT$"})
        if (is(word))
            return true;
    const QStringView port = stem.left(3);
    // Exactly one character must follow the three letters: "COM1" goes on to the digit test, while
    // "COM" and "COM10" are ordinary names.
    if (stem.size() != 4 || !(port.compare(u"COM", Qt::CaseInsensitive) == 0 || port.compare(u"LPT", Qt::CaseInsensitive) == 0))
        return false;
    // Windows also takes 0 and the superscript digits ¹ ² ³ as port numbers.
    const QChar digit = stem[3];
    return (digit >= u'0' && digit <= u'9') || digit == QChar(0xB9) || digit == QChar(0xB2) || digit == QChar(0xB3);
}

QString reservedNameProblem(QStringView name)
{
    if (!isWindowsDeviceName(name))
        return {};
    return QStringLiteral("「%1」是 Windows 保留給裝置的名稱，不能當作檔案或資料夾的名稱").arg(name);
}

QString windowsSystemPath(const QString &path)
{
    if (path.size() < kWindowsShortPathLimit)
        return path;
    QString text = path;
    text.replace(u'/', u'\\');
    // Already in a prefixed form: only the slashes change, and "." and ".." are left alone.
    if (text.startsWith(QLatin1String("\\\\?\\")) || text.startsWith(QLatin1String("\\\\.\\")))
        return text;
    QString prefix;
    qsizetype rootParts = 0; // parts of the root itself, which ".." cannot go above
    if (hasDrivePrefix(text) && text.size() >= 3 && text[2] == u'\\') {
        prefix = QStringLiteral("\\\\?\\");
        // The first part is "C:".
        rootParts = 1;
    } else if (hasNetworkPrefix(text)) {
        prefix = QStringLiteral("\\\\?\\UNC\\");
        // The two leading backslashes go, as the new prefix stands in for them; the first two
        // parts are then server and share.
        text = text.mid(2);
        rootParts = 2;
    } else {
        return path; // not absolute: nothing Windows would take in the long form
    }
    QStringList parts;
    const QStringList given = text.split(u'\\');
    for (qsizetype i = 0; i < given.size(); ++i) {
        const QString &part = given[i];
        // Drops what doubled or trailing separators leave behind, as well as ".".
        if (i >= rootParts && (part.isEmpty() || part == u"."))
            continue;
        if (i >= rootParts && part == u"..") {
            // At the root ".." does nothing, as in ordinary Windows paths: a long "C:\a\..\..\b"
            // ends as "\\?\C:\b".
            if (parts.size() > rootParts)
                parts.removeLast();
            continue;
        }
        parts << part;
    }
    return prefix + parts.join(u'\\');
}

QString confinePath(const QString &root, const QString &path, PathFlavor flavor)
{
    // System calls that take C strings stop at a NUL, so the path opened would be shorter than the
    // one checked.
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
    if (hasDrivePrefix(path))
        throw FileCommandError(outside);

    const QChar sep = flavor == PathFlavor::Windows ? u'\\' : u'/';
    QString result = root;
    // A root such as "/" or "C:\" already ends in a separator and must not get a second one.
    bool needsSeparator = !result.isEmpty() && !isSeparator(result.back(), flavor);
    QString component;
    // Takes one finished part. Empty parts and "." vanish, so an empty path yields the root
    // itself.
    auto accept = [&](const QString &name) {
        if (name.isEmpty() || name == u".")
            return;
        // Refused even where it would stay inside, as in "a/../b": nothing is resolved here.
        if (name == u"..")
            throw FileCommandError(outside);
        if (const QString problem = reservedNameProblem(name); !problem.isEmpty())
            throw FileCommandError(problem, FileCommandError::Kind::InvalidPath);
        if (needsSeparator)
            result += sep;
        result += name;
        needsSeparator = true;
    };
    // With root "/data" and Posix rules, "a\b/./c" becomes "/data/a/b/c".
    for (QChar c : path) {
        if (c == u'/' || c == u'\\') {
            accept(component);
            component.clear();
        } else {
            component += c;
        }
    }
    // The last part has no separator after it; without this call it would be neither checked nor
    // added.
    accept(component);
    return result;
}

} // namespace corvane
