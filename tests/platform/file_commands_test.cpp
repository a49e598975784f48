/*
 * Exercises the file operations under a root folder: reading, writing through a temporary file,
 * listing, removing and making folders, down to the wording of errors. The tests pass a temporary
 * folder as the root with a relative path, and mostly check the result through TempFolder or Qt,
 * so that the code under test does not vouch for itself. An injected fault can stop a write at a
 * chosen step, which shows what is left on disk. Links, permissions and a second thread cover what
 * injection cannot, with separate branches where Windows and Linux differ.
 */
#include "platform/file_commands.h"
#include "support/temp_folder.h"
#include "support/wine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

using namespace corvane;
using corvane::test::TempFolder;

namespace {

// Returns the text of a FileCommandError, or an empty string when the call succeeds. Other
// exceptions are not caught here and fail the test that made the call.
QString errorOf(const std::function<void()> &call)
{
    try {
        call();
    } catch (const FileCommandError &e) {
        return e.text();
    }
    return {};
}

// GoogleTest builds a new fixture for each test, so no files and no injected fault carry over from
// one to the next.
class FileCommandsTest : public ::testing::Test {
protected:
    TempFolder dir;
    FileCommands fs;
    QString root() const { return dir.path(); }
};

} // namespace

TEST_F(FileCommandsTest, WriteCreatesParentsAndReadsBack)
{
    fs.writeText(root(), QStringLiteral("cases/X/case.json"), "{\"a\": \"窗簾\"}\n");
    EXPECT_TRUE(dir.exists(QStringLiteral("cases/X")));
    EXPECT_EQ(fs.readText(root(), QStringLiteral("cases/X/case.json")).value(),
              "{\"a\": \"窗簾\"}\n");
    // The length is given because the data begins with a NUL; without it the array would end there
    // and be empty.
    const QByteArray bytes("\x00\x01\xff\x80", 4);
    fs.writeBytes(root(), QStringLiteral("photos/p.jpg"), bytes);
    EXPECT_EQ(fs.readBytes(root(), QStringLiteral("photos/p.jpg")).value(), bytes);
    EXPECT_EQ(dir.read(QStringLiteral("photos/p.jpg")), bytes);
    // Writing again replaces the whole file.
    fs.writeBytes(root(), QStringLiteral("photos/p.jpg"), QByteArray("z"));
    // One byte replaces four, so a write that left the old tail in place would show.
    EXPECT_EQ(dir.read(QStringLiteral("photos/p.jpg")), QByteArray("z"));
}

TEST_F(FileCommandsTest, ReadsOfMissingThingsGiveNothing)
{
    dir.write(QStringLiteral("folder/f.txt"), "x");
    EXPECT_FALSE(fs.readText(root(), QStringLiteral("missing.json")).has_value());
    // A folder read as a file gives no value and a file listed as a folder gives an empty list;
    // neither counts as an error. Callers thus need no separate check before they read.
    EXPECT_FALSE(fs.readText(root(), QStringLiteral("folder")).has_value());
    EXPECT_FALSE(fs.readBytes(root(), QStringLiteral("folder")).has_value());
    EXPECT_FALSE(fs.readBytes(root(), QStringLiteral("no/such/file")).has_value());
    EXPECT_TRUE(fs.listDirs(root(), QStringLiteral("missing")).isEmpty());
    EXPECT_TRUE(fs.listFiles(root(), QStringLiteral("folder/f.txt")).isEmpty());
}

TEST_F(FileCommandsTest, TextMustBeUtf8AndKeepsItsByteOrderMark)
{
    // The bytes ff and fe occur in no UTF-8 text, and ed a0 80 encodes a surrogate, which UTF-8
    // forbids. Both are refused: putting replacement characters in their place would destroy the
    // original bytes at the next save.
    dir.write(QStringLiteral("bad.json"), QByteArray("{\"a\": \"\xff\xfe\"}"));
    dir.write(QStringLiteral("surrogate.txt"), QByteArray("\xed\xa0\x80"));
    dir.write(QStringLiteral("bom.json"), QByteArray("\xef\xbb\xbf{}"));
    EXPECT_EQ(errorOf([&] { fs.readText(root(), QStringLiteral("bad.json")); }),
              QStringLiteral("stream did not contain valid UTF-8"));
    EXPECT_EQ(errorOf([&] { fs.readText(root(), QStringLiteral("surrogate.txt")); }),
              QStringLiteral("stream did not contain valid UTF-8"));
    EXPECT_EQ(fs.readText(root(), QStringLiteral("bom.json")).value(), "\xef\xbb\xbf{}");
    // Bytes read whatever they hold.
    EXPECT_EQ(fs.readBytes(root(), QStringLiteral("bad.json"))->size(), 11);
}

namespace {

// A symbolic link; false where the system grants none (Windows without developer mode).
bool makeLink(const QString &target, const QString &link, bool folder)
{
#ifdef Q_OS_WIN
    // Windows has to be told whether the link stands for a folder, and the first flag lets an
    // ordinary user create links in developer mode. A POSIX link needs neither, so the other
    // branch ignores the argument.
    const DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE | (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
    // The link comes first and the target second here, the reverse of symlink. The converted
    // strings are temporaries that live until the call has returned.
    return CreateSymbolicLinkW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(link).utf16()),
                               reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(target).utf16()), flags);
#else
    (void)folder;
    return ::symlink(target.toUtf8().constData(), link.toUtf8().constData()) == 0;
#endif
}

} // namespace

TEST_F(FileCommandsTest, ListingsHideDotNamesLinksAndSortByUtf8Bytes)
{
    for (const char *name : {"a", "B", "10", "9", "王", "Ａ", "😀", ".case.json.tmp-1"})
        dir.write(QStringLiteral("files/") + QString::fromUtf8(name), "x");
#ifdef Q_OS_WIN
    // "b" and "B" are one name here: folders of names no file has.
    const QStringList folders{"d", "C", ".hidden", "cases"}, listed{"C", "cases", "d"};
#else
    // On a file system that tells case apart, these folders differ from the files "a" and "B" by
    // case alone, so both kinds can stand side by side.
    const QStringList folders{"b", "A", ".hidden", "cases"}, listed{"A", "b", "cases"};
#endif
    for (const QString &name : folders)
        QDir().mkpath(dir.file(QStringLiteral("files/") + name));
    // Both links are needed: without them the listings would pass without having had a link to
    // leave out.
    if (!makeLink(dir.file(QStringLiteral("files/a")), dir.file(QStringLiteral("files/link-to-file")), false) ||
        !makeLink(dir.file(QStringLiteral("files/") + folders.front()), dir.file(QStringLiteral("files/link-to-dir")), true))
        GTEST_SKIP() << "this system makes no symbolic links here";

    // Sorting by UTF-8 bytes puts the emoji (f0) behind the full-width letter (ef). By UTF-16
    // units, as QString compares, its surrogate d83d would come before ff21. The dot file and both
    // links are absent.
    EXPECT_EQ(fs.listFiles(root(), QStringLiteral("files")),
              (QStringList{"10", "9", "B", "a", "王", "Ａ", "😀"}));
    EXPECT_EQ(fs.listDirs(root(), QStringLiteral("files")), listed);
}

TEST_F(FileCommandsTest, NamesThatAreNotUtf8AreListedWithReplacementCharacters)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "Windows names are UTF-16: no name of bytes that are not UTF-8 can be made";
#endif
    QDir().mkpath(dir.file(QStringLiteral("odd")));
    // The path is put together as bytes, because a QString cannot carry ff and fe through to the
    // file system.
    const QByteArray raw = QFile::encodeName(dir.file(QStringLiteral("odd"))) + "/bad-\xff\xfe.txt";
    FILE *f = std::fopen(raw.constData(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    // QTemporaryDir cannot name this file, so it could not remove the folder either.
    struct RemoveRaw {
        QByteArray path;
        // A destructor runs also when a failed assertion leaves the test early, and before the
        // fixture removes its folder.
        ~RemoveRaw() { std::remove(path.constData()); }
    } cleanup{raw};
    const QStringList names = fs.listFiles(root(), QStringLiteral("odd"));
    ASSERT_EQ(names.size(), 1);
    EXPECT_TRUE(names[0].startsWith(QStringLiteral("bad-")));
    EXPECT_TRUE(names[0].contains(QChar(0xFFFD)));
}

TEST_F(FileCommandsTest, ExistsAndRemove)
{
    dir.write(QStringLiteral("cases/A/case.json"), "{}");
    dir.write(QStringLiteral("cases/A/photos/p.jpg"), "x");
    EXPECT_TRUE(fs.exists(root(), QStringLiteral("cases/A")));
    EXPECT_TRUE(fs.exists(root(), QStringLiteral("cases/A/case.json")));
    EXPECT_FALSE(fs.exists(root(), QStringLiteral("cases/B")));

    // Removes the folder with everything in it, but leaves its parent, even when that is now
    // empty.
    fs.remove(root(), QStringLiteral("cases/A"));
    EXPECT_FALSE(dir.exists(QStringLiteral("cases/A")));
    EXPECT_TRUE(dir.exists(QStringLiteral("cases")));
    fs.remove(root(), QStringLiteral("cases/A")); // again: nothing to do
    fs.remove(root(), QStringLiteral("missing/deeper/file"));

    dir.write(QStringLiteral("single.txt"), "x");
    fs.remove(root(), QStringLiteral("single.txt"));
    EXPECT_FALSE(dir.exists(QStringLiteral("single.txt")));
}

TEST_F(FileCommandsTest, RemovingALinkNeverTouchesWhatItPointsAt)
{
    // A second temporary folder, so the link leads out of the root that the commands work in.
    TempFolder outside;
    outside.write(QStringLiteral("precious/photo.jpg"), "keep me");
    if (!makeLink(outside.file(QStringLiteral("precious")), dir.file(QStringLiteral("link")), true))
        GTEST_SKIP() << "this system makes no symbolic links here";
    fs.remove(root(), QStringLiteral("link"));
    // isSymLink asks about the link itself, whereas QFileInfo::exists follows it and answers for
    // the target.
    EXPECT_FALSE(QFileInfo(dir.file(QStringLiteral("link"))).isSymLink());
    EXPECT_EQ(outside.read(QStringLiteral("precious/photo.jpg")), QByteArray("keep me"));
}

TEST_F(FileCommandsTest, MkdirMakesParentsAndAcceptsExistingFolders)
{
    fs.mkdir(root(), QStringLiteral("a/b/c"));
    EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("a/b/c"))).isDir());
    // A folder that is already there is no error, so callers can ask for one without looking
    // first.
    fs.mkdir(root(), QStringLiteral("a/b/c"));
    fs.mkdir(root(), QString()); // the root itself
}

TEST_F(FileCommandsTest, BadInputFailsCleanly)
{
    // Each character takes three bytes in UTF-8, 15000 in all, which is over Linux's limits of 255
    // bytes for a name and 4096 for a path. Writing reports this, while reading and exists answer
    // as they do for a missing file.
    const QString longName(5000, u'窗');
    EXPECT_EQ(errorOf([&] { fs.writeText(root(), longName, "x"); }), QStringLiteral("檔名或路徑太長 (os error 36)"));
    EXPECT_FALSE(fs.readText(root(), longName).has_value());
    EXPECT_FALSE(fs.exists(root(), longName));

    // A path handed to the system as a C string ends at the NUL, so a write that let this name
    // through would create a file called "a". The check after it looks for exactly that.
    const QString nul = QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b");
    EXPECT_FALSE(errorOf([&] { fs.writeText(root(), nul, "x"); }).isEmpty());
    EXPECT_FALSE(dir.exists(QStringLiteral("a")));

    // A root that is a file is no folder to write into.
    dir.write(QStringLiteral("plain.txt"), "x");
    // The same root is treated in two ways: writing reports that the folder cannot be found, while
    // listing and reading just give nothing. The file used as the root keeps its content.
    const QString fileRoot = dir.file(QStringLiteral("plain.txt"));
    EXPECT_EQ(errorOf([&] { fs.writeText(fileRoot, QStringLiteral("s.json"), "x"); }),
              QStringLiteral("找不到資料夾，可能已被移動、刪除或尚未連線"));
    EXPECT_TRUE(fs.listDirs(fileRoot, QStringLiteral("cases")).isEmpty());
    EXPECT_FALSE(fs.readText(fileRoot, QStringLiteral("s.json")).has_value());
    EXPECT_EQ(dir.read(QStringLiteral("plain.txt")), QByteArray("x"));

    // The root of the file system has no final name to write to.
    EXPECT_EQ(errorOf([&] { fs.writeText(QStringLiteral("/"), QString(), "x"); }),
              QStringLiteral("invalid file name"));
    EXPECT_EQ(errorOf([&] { fs.writeText(QStringLiteral("relative"), QStringLiteral("x"), "x"); }),
              QStringLiteral("root must be absolute"));
}

TEST_F(FileCommandsTest, WritingOntoAFolderFailsAndLeavesNoTemporaryFile)
{
    dir.write(QStringLiteral("cases/A/case.json"), "{}");
    // Compares the whole folder and not one file, so a leftover of the failed write would count as
    // well as a change to case.json.
    const auto before = dir.snapshot();
    EXPECT_TRUE(errorOf([&] { fs.writeText(root(), QStringLiteral("cases/A"), "x"); })
                    .contains("(os error"));
    EXPECT_EQ(dir.snapshot(), before);
}

TEST_F(FileCommandsTest, TemporaryNamesAreHiddenAndNeverShared)
{
    // Two computers whose processes share an id still write through different names.
    const QString first = FileCommands::temporaryName(QStringLiteral("case.json"));
    const QString second = FileCommands::temporaryName(QStringLiteral("case.json"));
    // The name is built from a leading dot, the file's own name and the process id; what follows
    // the id is what makes two names from one process differ.
    EXPECT_TRUE(first.startsWith(QStringLiteral(".case.json.tmp-%1-").arg(QCoreApplication::applicationPid())));
    EXPECT_NE(first, second);
    EXPECT_TRUE(FileCommands::isTemporaryName(first));
    // Accepted are a leading dot, a name, and then either ".tmp-" with a number and perhaps a
    // hexadecimal part, or ".claim" at the very end.
    for (const char *name : {".case.json.tmp-1", ".settings.json.tmp-77-0a1b2c3d", ".photo.jpg.claim"})
        EXPECT_TRUE(FileCommands::isTemporaryName(QString::fromUtf8(name))) << name;
    // Near misses, each lacking one part: ".x.tmp-" has no number, "zz" is not hexadecimal,
    // "photo.jpg.claim" has no leading dot, ".claim" has no name before it. Lock and backup files
    // are not temporary files either.
    for (const char *name : {"case.json", ".case.json.lock", ".case.json.backup-x", ".x.tmp-", ".x.tmp-1-zz",
                             "photo.jpg.claim", ".claim", ".photo.claim.jpg"})
        EXPECT_FALSE(FileCommands::isTemporaryName(QString::fromUtf8(name))) << name;
}

TEST_F(FileCommandsTest, MobileDataRootIsCreatedInDocuments)
{
    // The call creates the folder as well as naming it, which is why its existence is checked
    // below.
    const QString folder = fs.mobileDataRoot();
    EXPECT_TRUE(QDir::isAbsolutePath(folder));
    EXPECT_TRUE(folder.endsWith(QStringLiteral("案件資料")));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

// Fault injection at every step of a write: the old content survives whole.
TEST_F(FileCommandsTest, AFailedStepLeavesTheOldFileAndNoTemporaryFile)
{
    struct Row { WriteStep step; int code; };
    // One error code for each step up to the rename: no permission, a full disk, failing hardware
    // twice, and a rename across file systems.
    const Row rows[] = {
        {WriteStep::CreateTemp, EACCES}, {WriteStep::Write, ENOSPC},
        {WriteStep::Fsync, EIO}, {WriteStep::Close, EIO}, {WriteStep::Rename, EXDEV},
    };
    // Old and new content differ in both length and letter, so a mixture or a shortened file
    // cannot pass for the old one.
    const QByteArray oldBytes(100000, 'o');
    const QByteArray newBytes(200000, 'n');
    for (const Row &row : rows) {
        SCOPED_TRACE(static_cast<int>(row.step));
        dir.write(QStringLiteral("cases/A/case.json"), oldBytes);
        const auto before = dir.snapshot();
        FileCommands failing;
        // The injector is asked at each step; 0 lets the step go on and another value makes it
        // fail with that code. It holds the row by reference, which is fine because the commands
        // object ends with the same pass of the loop.
        failing.setFaultInjector([&](WriteStep step) { return step == row.step ? row.code : 0; });
        const QString error = errorOf(
            [&] { failing.writeBytes(root(), QStringLiteral("cases/A/case.json"), newBytes); });
        // Only the end is compared, since the wording before it depends on the code.
        EXPECT_TRUE(error.endsWith(QStringLiteral("(os error %1)").arg(row.code))) << error.toStdString();
        EXPECT_EQ(dir.snapshot(), before);
    }
}

TEST_F(FileCommandsTest, AFolderThatCannotBeSyncedIsNoFailureButAnIoErrorIs)
{
    dir.write(QStringLiteral("s.json"), "old");
    FileCommands unsupported;
    // Some file systems do not support syncing a folder and answer EINVAL. Treating that as a
    // failure would make saving impossible there, although the file itself has been replaced.
    unsupported.setFaultInjector([](WriteStep s) { return s == WriteStep::SyncFolder ? EINVAL : 0; });
    unsupported.writeText(root(), QStringLiteral("s.json"), "new");
    EXPECT_EQ(dir.read(QStringLiteral("s.json")), QByteArray("new"));

    FileCommands broken;
    // EIO, number 5, is a real fault of the device and so has to reach the caller, even though
    // this step comes after the rename.
    broken.setFaultInjector([](WriteStep s) { return s == WriteStep::SyncFolder ? EIO : 0; });
    EXPECT_TRUE(errorOf([&] { broken.writeText(root(), QStringLiteral("s.json"), "newer"); })
                    .endsWith(QStringLiteral("(os error 5)")));
    // The rename had happened; the report tells the caller durability is not assured.
    EXPECT_EQ(dir.read(QStringLiteral("s.json")), QByteArray("newer"));
    EXPECT_EQ(fs.listFiles(root(), QString()), QStringList{"s.json"});
    EXPECT_EQ(dir.snapshot().size(), 1u);
}

TEST_F(FileCommandsTest, AReaderNeverSeesAPartialFile)
{
    // The two contents share no letter and differ in length, so a read that mixes them or stops
    // short equals neither.
    const QByteArray first(3 * 1024 * 1024, 'A');
    const QByteArray second(5 * 1024 * 1024 + 17, 'B');
    fs.writeBytes(root(), QStringLiteral("big.bin"), first);
    // The two atomics are the only variables both threads use: the reader sets stop, the writer
    // counts its finished writes.
    std::atomic<bool> stop{false};
    std::atomic<int> writes{0};
    std::thread writer([&] {
        FileCommands own;
        for (int i = 0; i < 60 && !stop; ++i) {
            // Begins with the second content, because the first is already on disk, so each write
            // really changes the file.
            own.writeBytes(root(), QStringLiteral("big.bin"), i % 2 ? first : second);
            ++writes;
        }
    });
    int reads = 0;
    int torn = 0;
    // Ends when the writer has finished its 60 writes or after 5000 reads, whichever comes first.
    while (writes < 60 && reads < 5000) {
        const auto bytes = fs.readBytes(root(), QStringLiteral("big.bin"));
        ASSERT_TRUE(bytes.has_value());
        if (*bytes != first && *bytes != second)
            ++torn;
        ++reads;
    }
    // Lets the writer leave early when the reader reached its limit first. That is why the last
    // check asks for some writes and not for 60.
    stop = true;
    writer.join();
    EXPECT_EQ(torn, 0);
    EXPECT_GT(reads, 0);
    EXPECT_GT(writes.load(), 0);
}

#ifdef Q_OS_WIN
// Windows refuses to replace a read-only file (a folder's read-only flag means nothing).
TEST_F(FileCommandsTest, AFileThatRefusesWritesKeepsTheOldFile)
{
    if (test::underWine())
        GTEST_SKIP() << "wine replaces a read-only file that Windows refuses to replace";
    dir.write(QStringLiteral("locked/case.json"), "old content");
    const QString file = dir.file(QStringLiteral("locked/case.json"));
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadUser));
    const QString error = errorOf([&] {
        fs.writeText(root(), QStringLiteral("locked/case.json"), "new content");
    });
    // Makes the file writable again before the checks, so that the temporary folder can be removed
    // whatever they find.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    EXPECT_TRUE(error.startsWith(QStringLiteral("沒有權限存取這個檔案或資料夾"))) << error.toStdString();
    EXPECT_EQ(dir.read(QStringLiteral("locked/case.json")), QByteArray("old content"));
    EXPECT_EQ(fs.listFiles(root(), QStringLiteral("locked")), QStringList{"case.json"});
}
#else
namespace {

// Capabilities are per thread on Linux: drop the ones that let root ignore file modes.
bool dropFileOverrideCapabilities()
{
    // The pid 0 stands for the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 of the interface spreads 64 capabilities over two words of 32 bits. Dividing by 32
    // picks the word and the remainder the bit: CAP_DAC_OVERRIDE is number 1, so bit 1 of the
    // first word. Only the effective set is cleared.
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
        data[cap / 32].effective &= ~(1u << (cap % 32));
    return ::syscall(SYS_capset, &header, data) == 0;
}

} // namespace

TEST_F(FileCommandsTest, AFolderThatRefusesWritesKeepsTheOldFile)
{
    dir.write(QStringLiteral("locked/case.json"), "old content");
    const QString folder = dir.file(QStringLiteral("locked"));
    // Without write permission on the folder, no temporary file can be created in it and nothing
    // in it can be renamed.
    ASSERT_EQ(::chmod(folder.toUtf8().constData(), 0555), 0);
    QString error;
    // Begins as true because an ordinary user has nothing to drop; only root can turn it to false.
    bool dropped = true;
    // The write runs in a thread of its own, since the dropped capabilities are gone for that
    // thread alone. The main thread keeps its rights and can clean up.
    std::thread restricted([&] {
        if (::geteuid() == 0)
            dropped = dropFileOverrideCapabilities();
        if (dropped)
            error = errorOf([&] {
                fs.writeText(root(), QStringLiteral("locked/case.json"), "new content");
            });
    });
    // The thread writes error and dropped, so neither may be read before the join. The folder's
    // mode may not be restored before it either, or the write could succeed.
    restricted.join();
    ::chmod(folder.toUtf8().constData(), 0755);
    // Comes after the mode is restored, so a skipped test also leaves a folder that can be
    // removed.
    if (!dropped)
        GTEST_SKIP() << "cannot drop root's file capabilities here";
    EXPECT_EQ(error, QStringLiteral("沒有權限存取這個檔案或資料夾 (os error 13)"));
    EXPECT_EQ(dir.read(QStringLiteral("locked/case.json")), QByteArray("old content"));
    EXPECT_EQ(fs.listFiles(root(), QStringLiteral("locked")), QStringList{"case.json"});
}
#endif
