/*
 * Pins the text rules for paths: how a relative path is joined to a root or refused, which paths
 * count as absolute, which names Windows keeps for devices, and when a Windows path is rewritten
 * to its extended form. Most tests walk a table of rows and compare strings, with SCOPED_TRACE
 * naming the row that failed. The flavor is passed as an argument where it matters, so one run
 * covers both the POSIX and the Windows rules, and no test here creates a file or folder. The last
 * test chains confinePath, temporaryName and windowsSystemPath, the steps that take a saved file
 * from its root to a system path.
 */
#include "platform/file_commands.h"
#include "platform/path_rules.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace corvane;

namespace {

// One call of confinePath and its outcome. The strings are UTF-8 and are decoded with fromUtf8, so
// Chinese names can stand in the table as they are.
struct ConfineCase {
    PathFlavor flavor;
    const char *root;
    const char *path;
    const char *expected; // resolved path, or the error text
    bool fails;
};

// Folds a result and a refusal into one string, so a single comparison checks either. Only
// FileCommandError is turned into text; another exception type would escape and fail the test.
QString outcome(const ConfineCase &c)
{
    try {
        return confinePath(QString::fromUtf8(c.root), QString::fromUtf8(c.path), c.flavor);
    } catch (const FileCommandError &e) {
        return e.text();
    }
}

constexpr auto P = PathFlavor::Posix;
constexpr auto W = PathFlavor::Windows;

// A ".." is refused, not resolved: "cases/../settings.json" would end inside the root and still
// fails. Backslashes and drive prefixes are judged on POSIX too, so "a\..\b" is an escape there
// while "a\b" becomes "a/b". The root keeps its own spelling: "C:/data" with "x" gives
// "C:/data\x", and a root that already ends in a separator gets no second one.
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
    // Windows device names, refused on both systems whatever their case and extension;
    // the root itself is the user's and is not judged.
    {P, "/data", "CON", "「CON」是 Windows 保留給裝置的名稱，不能當作檔案或資料夾的名稱", true},
    {P, "/data", "cases/nul/case.json", "「nul」是 Windows 保留給裝置的名稱，不能當作檔案或資料夾的名稱", true},
    {W, "C:\\data", "photos\\PRN.x", "「PRN.x」是 Windows 保留給裝置的名稱，不能當作檔案或資料夾的名稱", true},
    {P, "/data", "aux.tar.gz", "「aux.tar.gz」是 Windows 保留給裝置的名稱，不能當作檔案或資料夾的名稱", true},
    {W, "C:\\data", "a/COM1.json", "「COM1.json」是 Windows 保留給裝置的名稱，不能當作檔案或資料夾的名稱", true},
    {P, "/data", "lpt9 .jpg", "「lpt9 .jpg」是 Windows 保留給裝置的名稱，不能當作檔案或資料夾的名稱", true},
    {W, "C:\\data", "NUL. ", "「NUL. 」是 Windows 保留給裝置的名稱，不能當作檔案或資料夾的名稱", true},
    {P, "/CON", "x", "/CON/x", false},
    {W, "C:\\NUL", "x", "C:\\NUL\\x", false},
};

} // namespace

TEST(PathRules, ConfinesPathsTextually)
{
    for (const ConfineCase &c : kCases) {
        SCOPED_TRACE(std::string(c.flavor == P ? "posix " : "windows ") + c.root + " + " + c.path);
        EXPECT_EQ(outcome(c), QString::fromUtf8(c.expected));
    }
}

TEST(PathRules, NulByteIsRefusedBeforeTheSystemSeesIt)
{
    // The NUL is added as a QChar because the table above holds C strings, which end at their
    // first NUL and could not carry it.
    const QString withNul = QStringLiteral("a") + QChar(u'\0') + QStringLiteral("/../../etc");
    EXPECT_THROW(confinePath(QStringLiteral("/data"), withNul, P), FileCommandError);
    // Here the root starts with a slash and the path is plain, which leaves the NUL as the only
    // reason to refuse.
    EXPECT_THROW(confinePath(QStringLiteral("/da") + QChar(u'\0'), QStringLiteral("x"), P),
                 FileCommandError);
}

TEST(PathRules, AbsoluteRecognition)
{
    struct Row { PathFlavor flavor; const char *path; bool absolute; };
    // On Windows "C:" and "C:a" depend on the drive's current folder, and "\a" on the current
    // drive, so none of them is absolute. A network path needs both server and share: "\\srv\" is
    // not enough.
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

TEST(PathRules, WindowsDeviceNames)
{
    struct Row { const char16_t *name; bool device; };
    // What counts is the part before the first dot, with spaces around it ignored: "nul.tar.gz"
    // and "COM1 .json" are devices, while ".CON" has nothing before its dot and is an ordinary
    // name. COM and LPT take exactly one digit, so "COM10" passes. Superscript one and three count
    // as digits, superscript four does not, and a full-width C is not read as a plain one.
    const Row rows[] = {
        {u"CON", true}, {u"con", true}, {u"Prn", true}, {u"AUX", true}, {u"nul", true},
        {u"COM1", true}, {u"com9", true}, {u"LPT1", true}, {u"lPt9", true}, {u"COM0", true}, {u"LPT0", true},
        {u"COM\u00b9", true}, {u"LPT\u00b3", true}, {u"CONIN$", true}, {u"conout$", true},
        // Any extension, and dots or spaces around the stem, still name the device.
        {u"CON.txt", true}, {u"nul.tar.gz", true}, {u"AUX.", true}, {u"PRN..", true}, {u"COM1 ", true},
        {u"COM1 .json", true}, {u"con. ", true}, {u" NUL.x", true},
        // Look-alikes.
        {u"", false}, {u".", false}, {u"..", false}, {u"CONSOLE", false}, {u"CON-2.pdf", false}, {u"COM10", false},
        {u"LPT", false}, {u"COMA", false}, {u"NULL.json", false}, {u".CON", false}, {u".nul.tmp-12-0000abcd", false},
        {u"auxiliary.txt", false}, {u"CON_.txt", false}, {u"\uff23ON", false}, {u"COM\u2074", false},
    };
    for (const Row &r : rows) {
        const QString name = QString::fromUtf16(r.name);
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(isWindowsDeviceName(name), r.device);
        // Both functions must agree on every row: an empty problem text means the name may be
        // used.
        EXPECT_EQ(reservedNameProblem(name).isEmpty(), !r.device);
    }
}

// Windows takes a path of 260 characters or more (a folder's of 248) only in its extended
// form (\\?\ in front), whose parts it takes as they are.
TEST(PathRules, LongWindowsPathsTakeTheExtendedForm)
{
    const QString part(60, u'a');
    const QString deep = part + u'\\' + part + u'\\' + part + u'\\' + part; // 243 characters
    struct Row { QString path; QString expected; };
    // The length is taken from the path as given, before "." and ".." are resolved. "C:\" + deep +
    // "\x" is 3 + 243 + 2 = 248 characters and is already rewritten. The row with "\.\" and
    // "\..\x" comes in at 258 and resolves to 192, yet still gets the prefix. Since the system
    // takes extended parts literally, slashes, doubled separators and dots must be gone by then. A
    // ".." stops at the drive or the share, and a path already in extended form gets no second
    // prefix.
    const Row rows[] = {
        {QStringLiteral("C:\\data\\x.json"), QStringLiteral("C:\\data\\x.json")},
        {QStringLiteral("C:/data/x.json"), QStringLiteral("C:/data/x.json")},
        {QStringLiteral("C:\\") + deep.left(244), QStringLiteral("C:\\") + deep.left(244)}, // 247: still short
        {QStringLiteral("C:\\") + deep + QStringLiteral("\\x"), QStringLiteral("\\\\?\\C:\\") + deep + QStringLiteral("\\x")},
        {QStringLiteral("c:/") + deep + QStringLiteral("/x"), QStringLiteral("\\\\?\\c:\\") + deep + QStringLiteral("\\x")},
        {QStringLiteral("C:\\data\\.\\") + deep + QStringLiteral("\\..\\x"),
         QStringLiteral("\\\\?\\C:\\data\\") + deep.left(deep.lastIndexOf(u'\\')) + QStringLiteral("\\x")},
        {QStringLiteral("C:\\..\\..\\") + deep, QStringLiteral("\\\\?\\C:\\") + deep},
        {QStringLiteral("C:\\data\\\\") + deep, QStringLiteral("\\\\?\\C:\\data\\") + deep},
        {QStringLiteral("\\\\nas\\share\\") + deep, QStringLiteral("\\\\?\\UNC\\nas\\share\\") + deep},
        {QStringLiteral("//nas/share/") + deep, QStringLiteral("\\\\?\\UNC\\nas\\share\\") + deep},
        {QStringLiteral("\\\\nas\\share\\..\\") + deep, QStringLiteral("\\\\?\\UNC\\nas\\share\\") + deep},
        {QStringLiteral("\\\\?\\C:\\") + deep, QStringLiteral("\\\\?\\C:\\") + deep},
        {QStringLiteral("\\\\?\\UNC\\nas\\s\\") + deep, QStringLiteral("\\\\?\\UNC\\nas\\s\\") + deep},
        {deep + deep, deep + deep}, // relative: no long form exists
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.path.toStdString());
        EXPECT_EQ(windowsSystemPath(r.path), r.expected);
    }
}

// A save goes through a hidden temporary name beside the file, 16 to 25 characters longer
// than the file's own (the process id's digits): a path that works must not stop working
// while it is saved.
TEST(PathRules, TheTemporaryNameOfASaveNeverPushesAPathOverTheLimit)
{
    // The drive root and the network root take different prefixes, "\\?\" and "\\?\UNC\", so both
    // are walked across the limit.
    for (const QString &root : {QStringLiteral("C:\\data"), QStringLiteral("\\\\nas\\share\\案件資料")}) {
        // The file's path comes out 7 characters shorter than length, so it runs from 193 to 593.
        // At length 250 the file has 243 and its temporary name at least 259: the two fall on
        // different sides of the limit, which is the case this test is after.
        for (qsizetype length = 200; length <= 600; ++length) {
            const QString name = QString(std::max<qsizetype>(1, length - root.size() - 20), QChar(0x738B)) + QStringLiteral(".jpg");
            const QString file = confinePath(root, QStringLiteral("cases/A/") + name, PathFlavor::Windows);
            // Swaps only the last part, since the temporary file lies in the same folder as the
            // file it will replace.
            const QString temporary = file.left(file.lastIndexOf(u'\\') + 1) + FileCommands::temporaryName(name);
            SCOPED_TRACE(temporary.size());
            // Makes sure the temporary path really is the longer one; otherwise the checks below
            // would say nothing about the extra characters.
            ASSERT_GE(temporary.size(), file.size() + 16);
            for (const QString &path : {file, temporary}) {
                const QString system = windowsSystemPath(path);
                // Either the path is short enough to be passed plain, or it carries the prefix. No
                // length between the two may slip through.
                EXPECT_TRUE(system.size() < kWindowsShortPathLimit || system.startsWith(QStringLiteral("\\\\?\\")))
                    << system.size();
                // The long form names the same file.
                EXPECT_TRUE(system.endsWith(path.mid(path.indexOf(QStringLiteral("cases")))));
            }
        }
    }
}
