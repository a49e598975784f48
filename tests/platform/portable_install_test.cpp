/*
 * Runs portable updates on real folders in temporary directories and checks what lies on disk
 * afterwards. makeInstall lays out a small fake version, packageOf packs one with the system's
 * tar, and installPortablePackage gets that archive together with the install root. The marker
 * file holds the version text, so versionIn can tell which version sits in the install folder and
 * which in its .previous neighbour. The refusal tests look at the returned message and also at the
 * install and the folder around it, which must be as before. On Windows each test skips itself.
 */
#include "platform/portable_install.h"
#include "support/temp_folder.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <functional>

#include <gtest/gtest.h>

using namespace corvane;
using corvane::test::TempFolder;

namespace {

// A portable folder of one version: bin/corvane-case-manager (a script naming its
// version) and the marker, unless told otherwise.
void makeInstall(const QString &folder, const QString &version, bool marker = true, bool program = true)
{
    // mkpath also creates `folder` itself, so the marker can be written even when the program is
    // left out.
    QDir().mkpath(folder + QStringLiteral("/bin"));
    if (program) {
        QFile exe(folder + QStringLiteral("/bin/corvane-case-manager"));
        exe.open(QIODevice::WriteOnly);
        exe.write("#!/bin/sh\necho " + version.toUtf8() + "\n");
        // tar stores these mode bits, and the first test expects the program to be executable
        // after unpacking.
        exe.setPermissions(exe.permissions() | QFile::ExeOwner | QFile::ExeUser);
    }
    if (marker) {
        QFile m(folder + u'/' + QString::fromLatin1(kPortableMarker));
        m.open(QIODevice::WriteOnly);
        m.write(version.toUtf8());
    }
}

// Lays the version out under src/, packs it as a single top folder and returns the archive's path.
// For 1.2.0 the archive holds CorvaneCaseManager-1.2.0-linux-x86_64/ with bin/ and the marker
// inside. Passing false for marker or program gives a well-formed archive that is still no
// portable build.
QString packageOf(const TempFolder &work, const QString &version, bool marker = true, bool program = true)
{
    const QString top = QStringLiteral("CorvaneCaseManager-%1-linux-x86_64").arg(version);
    makeInstall(work.file(QStringLiteral("src/") + top), version, marker, program);
    const QString package = work.file(top + QStringLiteral(".tar.gz"));
    QProcess tar;
    // With -C the names in the archive begin at the top folder, not at the temporary directory's
    // path.
    tar.start(QStringLiteral("tar"), {QStringLiteral("-czf"), package, QStringLiteral("-C"), work.file(QStringLiteral("src")), top});
    // tar has to end before its source tree is removed below.
    tar.waitForFinished();
    EXPECT_EQ(tar.exitCode(), 0);
    QDir(work.file(QStringLiteral("src"))).removeRecursively();
    return package;
}

// A marker that can't be opened gives an empty array, so a missing folder shows up as a failed
// comparison with the expected version.
QByteArray versionIn(const QString &root)
{
    QFile m(root + u'/' + QString::fromLatin1(kPortableMarker));
    return m.open(QIODevice::ReadOnly) ? m.readAll() : QByteArray();
}

} // namespace

TEST(PortableInstallTest, ANewVersionIsSwappedInAndTheOldOneKeptUntilItStarts)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "a Windows copy updates through its installer, never as a portable folder";
#endif
    // The packages are built in a folder of their own, so a listing of `place` shows just the
    // install and what the update put beside it.
    TempFolder place;
    TempFolder work;
    const QString root = place.file(QStringLiteral("CorvaneCaseManager"));
    makeInstall(root, QStringLiteral("1.1.5"));
    ASSERT_EQ(portableInstallRoot(root + QStringLiteral("/bin/corvane-case-manager")), root);
    // This path has the same bin/ shape, but no install was made there, so no root may come back.
    EXPECT_FALSE(portableInstallRoot(place.file(QStringLiteral("bin/corvane-case-manager"))));

    const QString error = installPortablePackage(packageOf(work, QStringLiteral("1.2.0")), root,
                                                 QStringLiteral("corvane-case-manager"));
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(versionIn(root), "1.2.0");
    EXPECT_EQ(versionIn(previousPortableFolder(root)), "1.1.5");
    EXPECT_TRUE(QFileInfo(root + QStringLiteral("/bin/corvane-case-manager")).isExecutable());
    // Nothing else is left beside the install folder.
    EXPECT_EQ(QDir(place.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{QStringLiteral("CorvaneCaseManager"), QStringLiteral("CorvaneCaseManager.previous")}));

    // Once the new one runs, the old one goes; a second update replaces the kept one.
    removePreviousPortableVersion(root);
    EXPECT_FALSE(QFileInfo::exists(previousPortableFolder(root)));
    ASSERT_TRUE(installPortablePackage(packageOf(work, QStringLiteral("1.3.0")), root,
                                       QStringLiteral("corvane-case-manager")).isEmpty());
    // No clean-up runs between these two updates. The 1.3.0 update moves 1.2.0 to .previous; the
    // 1.4.0 update then finds 1.2.0 there, drops it and keeps 1.3.0 instead.
    ASSERT_TRUE(installPortablePackage(packageOf(work, QStringLiteral("1.4.0")), root,
                                       QStringLiteral("corvane-case-manager")).isEmpty());
    EXPECT_EQ(versionIn(root), "1.4.0");
    EXPECT_EQ(versionIn(previousPortableFolder(root)), "1.3.0");
}

TEST(PortableInstallTest, APackageThatIsNoPortableBuildLeavesTheInstallAlone)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "a Windows copy updates through its installer, never as a portable folder";
#endif
    TempFolder place;
    TempFolder work;
    const QString root = place.file(QStringLiteral("CorvaneCaseManager"));
    makeInstall(root, QStringLiteral("1.1.5"));
    QFile garbage(work.file(QStringLiteral("garbage.tar.gz")));
    garbage.open(QIODevice::WriteOnly);
    garbage.write("not a tar file");
    // Closing flushes the text to disk, so the update doesn't meet an empty file.
    garbage.close();
    struct Case {
        const char *what;
        QString package;
    };
    // The two built packages carry different versions because packageOf names the archive after
    // the version; with the same one, the second would overwrite the first.
    const Case cases[] = {
        {"not an archive", garbage.fileName()},
        {"no marker", packageOf(work, QStringLiteral("2.0.0"), false, true)},
        {"no program", packageOf(work, QStringLiteral("2.0.1"), true, false)},
    };
    // One install serves all three cases, so each refusal must leave it whole for the next.
    for (const Case &c : cases) {
        const QString error = installPortablePackage(c.package, root, QStringLiteral("corvane-case-manager"));
        EXPECT_FALSE(error.isEmpty()) << c.what;
        EXPECT_EQ(versionIn(root), "1.1.5") << c.what;
        // Hidden entries are listed too, so a staging folder with a leading dot would also fail
        // here.
        EXPECT_EQ(QDir(place.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{QStringLiteral("CorvaneCaseManager")})
            << c.what;
    }
    // A folder beside it that this program did not leave is never removed.
    QDir().mkpath(previousPortableFolder(root) + QStringLiteral("/keep"));
    removePreviousPortableVersion(root);
    EXPECT_TRUE(QFileInfo::exists(previousPortableFolder(root) + QStringLiteral("/keep")));
}

// Whatever lies at <install>.previous that this program did not leave there stays as it
// is, and a link there is never followed: neither the update nor the clean-up after it
// deletes another folder's files.
TEST(PortableInstallTest, NothingBesideTheInstallIsDeletedUnlessItIsOurs)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "a Windows copy updates through its installer, never as a portable folder";
#endif
    struct Case {
        const char *what;
        // Puts something at `previous`. `elsewhere` is a folder in another temporary directory,
        // for the links to point at.
        std::function<void(const QString &previous, const QString &elsewhere)> plant;
    };
    const Case cases[] = {
        {"link to a folder of someone else's",
         [](const QString &previous, const QString &elsewhere) { QFile::link(elsewhere, previous); }},
        {"link to an older portable version",
         [](const QString &previous, const QString &elsewhere) {
             // The target has a genuine marker, so looking for the marker through the link would
             // take it for a version of ours. Being a link must be enough to rule it out.
             makeInstall(elsewhere, QStringLiteral("0.9.0"));
             QFile::link(elsewhere, previous);
         }},
        {"dangling link",
         [](const QString &previous, const QString &elsewhere) { QFile::link(elsewhere + QStringLiteral("/gone"), previous); }},
        {"real folder without the marker",
         [](const QString &previous, const QString &) {
             QDir().mkpath(previous);
             QFile f(previous + QStringLiteral("/notes.txt"));
             f.open(QIODevice::WriteOnly);
             f.write("mine");
         }},
        {"a file", [](const QString &previous, const QString &) {
             QFile f(previous);
             f.open(QIODevice::WriteOnly);
             f.write("mine");
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder place;
        TempFolder work;
        TempFolder other;
        const QString root = place.file(QStringLiteral("App"));
        makeInstall(root, QStringLiteral("1.1.5"));
        other.write(QStringLiteral("keep/precious.txt"), "do not delete");
        const QString elsewhere = other.file(QStringLiteral("keep"));
        const QString previous = previousPortableFolder(root);
        c.plant(previous, elsewhere);
        // Taken after planting, because the older-version case itself writes into `elsewhere`.
        const auto before = other.snapshot();
        const QFileInfo planted(previous);

        const QString error = installPortablePackage(packageOf(work, QStringLiteral("1.2.0")), root,
                                                     QStringLiteral("corvane-case-manager"));
        // The text must be the one about something this program did not leave there; another
        // message would mean the update stopped for a different reason.
        EXPECT_TRUE(error.contains(QStringLiteral("不是本程式留下的"))) << error.toStdString();
        EXPECT_EQ(versionIn(root), "1.1.5");
        // The clean-up is run although the update was refused, since it is the other step that
        // could delete what was planted.
        removePreviousPortableVersion(root);

        EXPECT_EQ(other.snapshot(), before);
        const QFileInfo after(previous);
        EXPECT_EQ(after.isSymLink(), planted.isSymLink());
        EXPECT_EQ(after.isDir(), planted.isDir());
        // Nothing new beside the install: no half-done swap, no staging folder.
        EXPECT_EQ(QDir(place.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
                  (QStringList{QStringLiteral("App"), QStringLiteral("App.previous")}));
    }

    // An install folder reached through a link is not swapped either.
    TempFolder place;
    TempFolder work;
    makeInstall(place.file(QStringLiteral("real")), QStringLiteral("1.1.5"));
    // Renaming App would move the link and leave the real folder where it is, so a swap here would
    // not replace the install behind it.
    QFile::link(place.file(QStringLiteral("real")), place.file(QStringLiteral("App")));
    const QString error = installPortablePackage(packageOf(work, QStringLiteral("1.2.0")), place.file(QStringLiteral("App")),
                                                 QStringLiteral("corvane-case-manager"));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(QFileInfo(place.file(QStringLiteral("App"))).isSymLink());
    EXPECT_EQ(versionIn(place.file(QStringLiteral("real"))), "1.1.5");
}
