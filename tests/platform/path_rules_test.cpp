/*
 * Checks as pure text work how a relative path is joined to a root folder and which roots and
 * paths are refused, for Posix and Windows rules alike. The flavor is an argument, so both sets
 * run on whichever system builds the tests. A table holds root, path and expected text, and
 * outcome folds a returned path and a thrown error into one string so that a single comparison
 * serves both.
 */
#include "platform/file_commands.h"
#include "platform/path_rules.h"

#include <gtest/gtest.h>

using namespace corvane;

namespace {

struct ConfineCase {
    PathFlavor flavor;
    const char *root;
    const char *path;
    const char *expected; // resolved path, or the error text
    bool fails;
};

// A FileCommandError becomes its text here; other exceptions pass through and fail the test.
QString outcome(const ConfineCase &c)
{
    try {
        return confinePath(QString::fromUtf8(c.root), QString::fromUtf8(c.path), c.flavor);
    } catch (const FileCommandError &e) {
        return e.text();
    }
}

// One-letter names keep the tables below readable, and P also picks the word for the trace
// message.
constexpr auto P = PathFlavor::Posix;
constexpr auto W = PathFlavor::Windows;

// Both slashes separate parts under either flavor, so on Posix "a\b" under "/data" gives
// "/data/a/b". Empty and "." parts are dropped, but ".." is refused even where it would stay
// inside, as in "a/b/..". The root keeps its spelling: "C:/data" with "x" gives "C:/data\x", and a
// root that ends in a separator gets no second one.
const ConfineCase kCases[] = {
    // Escapes, on both systems.
    {P, "/data", "cases/../settings.json", "path outside root", true},
    {P, "/data", "../x", "path outside root", true},
    {P, "/data", "/x", "path outside root", true},
    {P, "/data", "\\x", "path outside root", true},
    {P, "/data", "C:x", "path outside root", true},
    {P, "/data", "a\\..\\b", "path outside root", true},
    {P, "/data", "a/b/..", "path outside root", true},
    {W, "C:\\data", "cases/../settings.json", "path outside root", true},
    {W, "C:\\data", "../x", "path outside root", true},
    {W, "C:\\data", "/x", "path outside root", true},
    {W, "C:\\data", "\\x", "path outside root", true},
    {W, "C:\\data", "C:x", "path outside root", true},
    {W, "C:\\data", "D:\\x", "path outside root", true},
    {W, "C:\\data", "\\\\server\\share\\x", "path outside root", true},
    {W, "C:\\data", "a\\..\\b", "path outside root", true},
    // Roots that are not absolute.
    {P, "data", "x", "root must be absolute", true},
    {P, "C:", "x", "root must be absolute", true},
    {P, "C:\\data", "x", "root must be absolute", true},
    {W, "data", "x", "root must be absolute", true},
    {W, "C:", "x", "root must be absolute", true},
    {W, "C:data", "x", "root must be absolute", true},
    {W, "\\data", "x", "root must be absolute", true},
    {W, "\\\\server", "x", "root must be absolute", true},
    {P, "", "x", "root must be absolute", true},
    // The root check comes first, whatever the path.
    {W, "C:", "../x", "root must be absolute", true},
    // Accepted paths.
    {P, "/data", "./cases//A", "/data/cases/A", false},
    {P, "/data", "cases/A/case.json", "/data/cases/A/case.json", false},
    {P, "/data/", "x", "/data/x", false},
    {P, "/data", "", "/data", false},
    {P, "/data", "./.", "/data", false},
    {P, "/data", "a\\b", "/data/a/b", false},
    {P, "/data", "案件/王小明", "/data/案件/王小明", false},
    {P, "/data", ".hidden", "/data/.hidden", false},
    {W, "C:\\data", "./cases//A", "C:\\data\\cases\\A", false},
    {W, "C:\\", "x.txt", "C:\\x.txt", false},
    {W, "C:/data", "x", "C:/data\\x", false},
    {W, "\\\\nas\\share", "cases\\A", "\\\\nas\\share\\cases\\A", false},
    {W, "\\\\?\\C:\\data", "x", "\\\\?\\C:\\data\\x", false},
    {W, "D:\\data", "", "D:\\data", false},
};

} // namespace

TEST(PathRules, ConfinesPathsTextually)
{
    for (const ConfineCase &c : kCases) {
        // The trace names flavor, root and path, since a bare mismatch of two strings would not
        // tell which row failed.
        SCOPED_TRACE(std::string(c.flavor == P ? "posix " : "windows ") + c.root + " + " + c.path);
        EXPECT_EQ(outcome(c), QString::fromUtf8(c.expected));
    }
}

TEST(PathRules, NulByteIsRefusedBeforeTheSystemSeesIt)
{
    const QString withNul = QStringLiteral("a") + QChar(u'\0') + QStringLiteral("/../../etc");
    EXPECT_THROW(confinePath(QStringLiteral("/data"), withNul, P), FileCommandError);
    // The root is checked for NUL as well as the path.
    EXPECT_THROW(confinePath(QStringLiteral("/da") + QChar(u'\0'), QStringLiteral("x"), P),
                 FileCommandError);
}

TEST(PathRules, AbsoluteRecognition)
{
    struct Row { PathFlavor flavor; const char *path; bool absolute; };
    // On Windows a path is absolute with a drive letter plus separator, or with server and share.
    // "C:a" depends on the current folder of that drive and "\a" on the current drive, so both are
    // relative, and "\\srv\" lacks the share. The prefixes "\\?\" and "\\.\" count as absolute.
    const Row rows[] = {
        {P, "/", true}, {P, "/a", true}, {P, "a", false}, {P, "C:\\a", false},
        {W, "C:\\", true}, {W, "c:/a", true}, {W, "C:", false}, {W, "C:a", false},
        {W, "\\a", false}, {W, "/a", false}, {W, "\\\\srv\\share", true},
        {W, "\\\\srv\\share\\x", true}, {W, "\\\\srv", false}, {W, "\\\\srv\\", false},
        {W, "\\\\?\\C:\\x", true}, {W, "\\\\.\\pipe\\x", true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.path);
        EXPECT_EQ(isAbsolutePath(QString::fromUtf8(r.path), r.flavor), r.absolute);
    }
}
