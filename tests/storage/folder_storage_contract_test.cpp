/*
 * Runs one set of expectations against three ways of building a FolderStorage: on a temporary disk
 * folder, in memory, and on disk behind a wrapper that keeps versions. The fixture chooses one
 * from the test parameter in SetUp, and the contract tests then work through the FolderStorage
 * pointer with relative, slash-separated paths. The fixture is built anew for each test, so
 * nothing written by one is seen by the next. Plain tests after the instantiation pin behaviour
 * that belongs to one storage: host errors, dot names in listings, and how broken UTF-8 is read.
 */
#include "storage/host_folder_storage.h"
#include "storage/kept_versions.h"
#include "storage/memory_folder_storage.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <QDir>

#include <functional>
#include <initializer_list>
#include <memory>

using namespace corvane;

// The same expectations for the disk and for memory: the repository must not be able
// to tell them apart.
enum class Adapter { Host, Memory, KeepingVersions };

class FolderStorageContract : public ::testing::TestWithParam<Adapter> {
protected:
    // The last branch takes whatever is neither Host nor Memory, so a new Adapter needs its own
    // branch here, plus an entry in the value list and the name function at the instantiation.
    void SetUp() override
    {
        if (GetParam() == Adapter::Host)
            storage = std::make_unique<HostFolderStorage>(folder.path());
        else if (GetParam() == Adapter::Memory)
            storage = std::make_unique<MemoryFolderStorage>();
        else // the program's own: the disk, with the versions of record files kept aside
            storage = std::make_unique<VersionKeepingStorage>(
                std::make_shared<HostFolderStorage>(folder.path()),
                std::make_shared<KeptVersions>(local.path(), folder.path()));
    }
    // The folders are declared before storage because members are destroyed in reverse order:
    // storage goes first, while the folders it was given still exist.
    corvane::test::TempFolder folder;
    // Separate from folder, so files placed here cannot appear in the listings or in the emptiness
    // check made on folder.
    corvane::test::TempFolder local;
    std::unique_ptr<FolderStorage> storage;
};

// Absence is an ordinary answer, an empty optional or an empty list. A StorageError from one of
// these calls would fail the test.
TEST_P(FolderStorageContract, MissingThingsReadAsNothing)
{
    EXPECT_FALSE(storage->readText(QStringLiteral("settings.json")).has_value());
    EXPECT_FALSE(storage->readBytes(QStringLiteral("logo.png")).has_value());
    EXPECT_FALSE(storage->exists(QStringLiteral("cases")));
    EXPECT_TRUE(storage->listDirs(QStringLiteral("cases")).isEmpty());
    EXPECT_TRUE(storage->listFiles(QStringLiteral("cases")).isEmpty());
    storage->remove(QStringLiteral("cases/none")); // no error
}

TEST_P(FolderStorageContract, WritingAFileMakesItsFolders)
{
    storage->writeText(QStringLiteral("cases/A/case.json"), "{\"title\": \"王宅\"}\n");
    EXPECT_EQ(storage->listDirs(QStringLiteral("cases")), QStringList{"A"});
    EXPECT_TRUE(storage->exists(QStringLiteral("cases/A")));
    EXPECT_TRUE(storage->exists(QStringLiteral("cases/A/case.json")));
    EXPECT_EQ(storage->listFiles(QStringLiteral("cases/A")), QStringList{"case.json"});
    EXPECT_EQ(storage->readText(QStringLiteral("cases/A/case.json")).value(),
              "{\"title\": \"王宅\"}\n");

    // Removal takes the folder with its contents but stops there: the parent "cases" must still
    // exist although nothing is left in it.
    storage->remove(QStringLiteral("cases/A"));
    EXPECT_TRUE(storage->listDirs(QStringLiteral("cases")).isEmpty());
    EXPECT_FALSE(storage->exists(QStringLiteral("cases/A/case.json")));
    EXPECT_TRUE(storage->exists(QStringLiteral("cases")));
}

TEST_P(FolderStorageContract, BytesAndListingsInOrder)
{
    // The length is given because the ninth byte is zero; without it the array would end after
    // eight bytes and the round trip would not cover the last two.
    const QByteArray png("\x89PNG\r\n\x1a\n\x00\xff", 10);
    storage->writeBytes(QStringLiteral("logo.png"), png);
    EXPECT_EQ(storage->readBytes(QStringLiteral("logo.png")).value(), png);
    for (const char *name : {"b.jpg", "a.jpg", "B.jpg", "10.jpg", "9.jpg"})
        storage->writeBytes(QStringLiteral("cases/X/photos/") + QString::fromUtf8(name), "x");
    // Order is by character code, not by number or by letter regardless of case: '1' comes before
    // '9', so 10.jpg precedes 9.jpg, and capital B precedes small a.
    EXPECT_EQ(storage->listFiles(QStringLiteral("cases/X/photos")),
              (QStringList{"10.jpg", "9.jpg", "B.jpg", "a.jpg", "b.jpg"}));
    // One call must create both levels, Y and attachments, and a folder without files must still
    // be listed.
    storage->mkdir(QStringLiteral("cases/Y/attachments"));
    EXPECT_TRUE(storage->exists(QStringLiteral("cases/Y")));
    EXPECT_EQ(storage->listDirs(QStringLiteral("cases")), (QStringList{"X", "Y"}));
    EXPECT_EQ(storage->listDirs(QStringLiteral("cases/Y")), QStringList{"attachments"});
}

TEST_P(FolderStorageContract, PathsAreCheckedBeforeAnythingHappens)
{
    for (const char *path : {"", "/etc/passwd", "../x", "cases/../../x", "C:/x", "cases/"}) {
        SCOPED_TRACE(path);
        try {
            storage->writeText(QString::fromUtf8(path), "x");
            ADD_FAILURE() << "accepted";
        } catch (const StorageError &e) {
            EXPECT_EQ(e.code(), StorageErrorCode::InvalidPath);
            // The message ends with the path exactly as the caller gave it, so for the empty path
            // it is the prefix alone.
            EXPECT_EQ(e.message(), QStringLiteral("不合法的路徑：") + QString::fromUtf8(path));
        }
    }
}

// The folder is shared with Windows computers, where these name devices: refused on every
// system, for reading as for writing, and nothing is left on the disk.
TEST_P(FolderStorageContract, WindowsDeviceNamesAreRefusedWithTheirReason)
{
    for (const char *path : {"CON", "cases/nul", "cases/X/photos/PRN.x", "cases/aux.txt/case.json", "COM1.json",
                             "attachments/lpt9 .jpg", "NUL."}) {
        SCOPED_TRACE(path);
        // Holds the path only when it has no slash, and is empty otherwise. "NUL." stays whole and
        // must be quoted in the message; "cases/nul" gives "cases" as its first section, which
        // differs, so the quoted name is not checked for it.
        const QString name = QString::fromUtf8(path).section(u'/', 0, 0) == QString::fromUtf8(path)
                                 ? QString::fromUtf8(path)
                                 : QString();
        for (const auto &[what, call] : std::initializer_list<std::pair<const char *, std::function<void()>>>{
                 {"write", [&] { storage->writeText(QString::fromUtf8(path), "x"); }},
                 {"read", [&] { (void)storage->readText(QString::fromUtf8(path)); }},
                 {"exists", [&] { (void)storage->exists(QString::fromUtf8(path)); }}}) {
            SCOPED_TRACE(what);
            try {
                call();
                ADD_FAILURE() << "accepted";
            } catch (const StorageError &e) {
                EXPECT_EQ(e.code(), StorageErrorCode::InvalidPath);
                EXPECT_TRUE(e.message().contains(QStringLiteral("是 Windows 保留給裝置的名稱"))) << e.message().toStdString();
                if (!name.isEmpty()) {
                    EXPECT_TRUE(e.message().contains(u'「' + name + u'」'));
                }
            }
        }
    }
    // Has to run before the ordinary names below are written. Hidden is among the filters so that
    // a leftover dot file would also count as something left behind.
    EXPECT_TRUE(QDir(folder.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    // Names that only look like one are ordinary.
    for (const char *path : {"console.txt", "cases/COM10.json", "cases/X/photos/auxiliary.jpg", "NULL", "CON-2.pdf"}) {
        SCOPED_TRACE(path);
        // A near miss differs in the part before the dot: COM10 has a second digit, NULL a further
        // letter, CON-2 a suffix. Reading back shows that the name was accepted and the file
        // really stored.
        storage->writeText(QString::fromUtf8(path), "x");
        EXPECT_EQ(storage->readText(QString::fromUtf8(path)).value(), "x");
    }
}

// A case folder renamed whole, never over another folder, full or empty.
TEST_P(FolderStorageContract, AFolderIsRenamedWithEverythingInItAndNeverOverAnother)
{
    storage->writeText(QStringLiteral("cases/A_林/case.json"), "{}\n");
    storage->writeBytes(QStringLiteral("cases/A_林/photos/p.jpg"), QByteArray("jpg"));
    storage->writeText(QStringLiteral("cases/B/case.json"), "{\"id\": \"B\"}\n");
    // The empty target matters because a POSIX rename may replace an empty directory, so a storage
    // relying on rename alone would pass for B and fail for C.
    storage->mkdir(QStringLiteral("cases/C"));

    for (const char *taken : {"cases/B", "cases/C"}) {
        SCOPED_TRACE(taken);
        // A taken target is reported by false, with the source left intact, whereas a missing
        // source throws, as the last line of this test expects.
        EXPECT_FALSE(storage->renameFolderNew(QStringLiteral("cases/A_林"), QString::fromUtf8(taken)));
        EXPECT_EQ(storage->readBytes(QStringLiteral("cases/A_林/photos/p.jpg")), QByteArray("jpg"));
    }
    EXPECT_EQ(storage->readText(QStringLiteral("cases/B/case.json")), std::string("{\"id\": \"B\"}\n"));
    EXPECT_TRUE(storage->listFiles(QStringLiteral("cases/C")).isEmpty());

    EXPECT_TRUE(storage->renameFolderNew(QStringLiteral("cases/A_林"), QStringLiteral("cases/D_林")));
    EXPECT_EQ(storage->listDirs(QStringLiteral("cases")), (QStringList{"B", "C", "D_林"}));
    EXPECT_EQ(storage->readText(QStringLiteral("cases/D_林/case.json")), std::string("{}\n"));
    EXPECT_EQ(storage->listDirs(QStringLiteral("cases/D_林")), QStringList{"photos"});
    EXPECT_EQ(storage->readBytes(QStringLiteral("cases/D_林/photos/p.jpg")), QByteArray("jpg"));
    EXPECT_FALSE(storage->exists(QStringLiteral("cases/A_林")));
    EXPECT_FALSE(storage->exists(QStringLiteral("cases/A_林/photos/p.jpg")));
    EXPECT_THROW(storage->renameFolderNew(QStringLiteral("cases/A_林"), QStringLiteral("cases/E")), StorageError);
}

// The function supplies readable suffixes in place of indexes 0, 1 and 2. GoogleTest requires them
// to be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Adapters, FolderStorageContract,
                         ::testing::Values(Adapter::Host, Adapter::Memory, Adapter::KeepingVersions),
                         [](const auto &info) {
                             return info.param == Adapter::Host     ? "Host"
                                    : info.param == Adapter::Memory ? "Memory"
                                                                    : "KeepingVersions";
                         });

TEST(HostFolderStorage, HostRefusalsBecomeInvalidPathAndOtherFailuresIo)
{
    corvane::test::TempFolder dir;
    HostFolderStorage storage(dir.path());
    try {
        // Backslashes instead of slashes: the error has a different text from the one the contract
        // test pins, yet must carry the same InvalidPath code, so callers can decide by code.
        storage.writeText(QStringLiteral("a\\..\\b"), "x");
        ADD_FAILURE() << "accepted";
    } catch (const StorageError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("path outside root"));
        EXPECT_EQ(e.code(), StorageErrorCode::InvalidPath);
    }
    // Written through the temp folder, past the storage, to get a byte on disk that can never
    // occur in UTF-8.
    dir.write(QStringLiteral("bad.txt"), "\xff");
    try {
        storage.readText(QStringLiteral("bad.txt"));
        ADD_FAILURE() << "accepted";
    } catch (const StorageError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("stream did not contain valid UTF-8"));
        EXPECT_EQ(e.code(), StorageErrorCode::Io);
    }
    // Construction stands outside the try block: a relative root is accepted there and is reported
    // only at the first access, as Io because the requested path itself is fine.
    HostFolderStorage relative(QStringLiteral("data"));
    try {
        relative.readText(QStringLiteral("settings.json"));
        ADD_FAILURE() << "accepted";
    } catch (const StorageError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("root must be absolute"));
        EXPECT_EQ(e.code(), StorageErrorCode::Io);
    }
}

// Both writes succeed and only the listings differ, so a contract test must not expect a dot name
// in a listing.
TEST(HostFolderStorage, DotNamesAreHiddenOnDiskButNotInMemory)
{
    corvane::test::TempFolder dir;
    HostFolderStorage disk(dir.path());
    MemoryFolderStorage memory;
    for (FolderStorage *s : std::initializer_list<FolderStorage *>{&disk, &memory})
        s->writeText(QStringLiteral("a/.hidden"), "x");
    EXPECT_TRUE(disk.listFiles(QStringLiteral("a")).isEmpty());
    EXPECT_EQ(memory.listFiles(QStringLiteral("a")), QStringList{".hidden"});
}

// The byte ff becomes U+FFFD, encoded as ef bf bd, where the disk storage throws an Io error
// instead.
TEST(MemoryFolderStorage, BrokenUtf8ReadsWithReplacementCharacters)
{
    MemoryFolderStorage memory;
    memory.writeBytes(QStringLiteral("x.txt"), QByteArray("a\xff"));
    EXPECT_EQ(memory.readText(QStringLiteral("x.txt")).value(), "a\xef\xbf\xbd");
}

// "cases/A" is also the start of "cases/AB", so matching on the bare text would delete both; the
// match has to end at a slash or at the end of the path.
TEST(MemoryFolderStorage, RemovingAFolderLeavesItsNeighboursWithTheSamePrefix)
{
    MemoryFolderStorage memory;
    memory.writeText(QStringLiteral("cases/A/case.json"), "{}");
    memory.writeText(QStringLiteral("cases/AB/case.json"), "{}");
    memory.writeText(QStringLiteral("cases/A/photos/p.jpg"), "x");
    memory.remove(QStringLiteral("cases/A"));
    EXPECT_EQ(memory.listDirs(QStringLiteral("cases")), QStringList{"AB"});
    EXPECT_TRUE(memory.exists(QStringLiteral("cases/AB/case.json")));
    EXPECT_FALSE(memory.exists(QStringLiteral("cases/A/photos")));
}
