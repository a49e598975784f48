// New files (photos, attachments, signatures, PDFs) never replace one, also on folders
// that have neither a rename that refuses to replace nor hard links (an rclone mount
// answers link() with EIO). The seam: a library preloaded into the probe that makes
// the system answer so.
#include "platform/file_commands.h"
#include "storage/data_folder_repository.h"
#include "storage/host_folder_storage.h"
#include "support/temp_folder.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <set>

using namespace corvane;
using corvane::test::TempFolder;

namespace {

struct PhotoRun {
    std::vector<std::pair<QString, QByteArray>> stored; // path inside the case folder, marker
    int claims = -1;
    std::string errors;
    bool crashed = false;
};

PhotoRun parsePhotos(QProcess &probe)
{
    PhotoRun run;
    run.crashed = probe.exitStatus() == QProcess::CrashExit;
    for (QByteArray line : probe.readAllStandardOutput().split('\n')) {
        if (line.endsWith('\r')) // a Windows console's line end
            line.chop(1);
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 3 && parts[0] == "ok")
            run.stored.emplace_back(QString::fromUtf8(parts[1]), parts[2]);
        else if (parts.size() == 2 && parts[0] == "claims")
            run.claims = parts[1].toInt();
        else if (!line.isEmpty())
            run.errors += line.toStdString() + "\n";
    }
    return run;
}

void startPhotos(QProcess &probe, bool withoutLinks, const QString &root, const QString &folder, const QString &writer,
                 int count, const QStringList &flags = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
#ifdef CORVANE_NO_HARD_LINKS
    if (withoutLinks)
        environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(CORVANE_NO_HARD_LINKS));
#else
    (void)withoutLinks;
#endif
    probe.setProcessEnvironment(environment);
    probe.start(QStringLiteral(CORVANE_SAVE_PROBE),
                QStringList{QStringLiteral("photos"), root, folder, writer, QString::number(count)} + flags);
}

QByteArray photoOf(const QByteArray &marker)
{
    return (marker + '\n').repeated(4096);
}

struct Folder {
    TempFolder dir;
    QString caseFolder;
    Folder()
    {
        DataFolderRepository repo(std::make_shared<HostFolderStorage>(dir.path()));
        repo.initialize("青禾");
        caseFolder = repo.saveCase(makeCaseRecord({.id = "CVC-1"}), "", std::nullopt).folder;
    }
    QString photos() const { return QStringLiteral("cases/") + caseFolder + QStringLiteral("/photos/"); }
};

} // namespace

TEST(CreateWithoutReplacing, TwoWritersOfOneNameKeepEveryPhotoWhereLinksFail)
{
    const int count = 100;
#ifdef CORVANE_NO_HARD_LINKS
    const std::initializer_list<bool> cases{false, true};
#else
    const std::initializer_list<bool> cases{false}; // no preload on Windows
#endif
    for (const bool withoutLinks : cases) {
        SCOPED_TRACE(withoutLinks ? "link() fails with EIO, no rename without replacing" : "a local disk");
        Folder folder;
        QProcess a, b;
        startPhotos(a, withoutLinks, folder.dir.path(), folder.caseFolder, QStringLiteral("A"), count);
        startPhotos(b, withoutLinks, folder.dir.path(), folder.caseFolder, QStringLiteral("B"), count);
        ASSERT_TRUE(a.waitForFinished(120000));
        ASSERT_TRUE(b.waitForFinished(120000));
        std::set<QString> paths;
        int claims = 0;
        for (QProcess *probe : {&a, &b}) {
            const PhotoRun run = parsePhotos(*probe);
            EXPECT_FALSE(run.crashed);
            EXPECT_EQ(run.errors, "");
            EXPECT_EQ(static_cast<int>(run.stored.size()), count);
            claims += run.claims;
            for (const auto &[path, marker] : run.stored) {
                paths.insert(path);
                // Each photo holds what its writer stored: none was replaced by another.
                EXPECT_EQ(folder.dir.read(QStringLiteral("cases/") + folder.caseFolder + u'/' + path), photoOf(marker))
                    << path.toStdString();
            }
        }
        EXPECT_EQ(static_cast<int>(paths.size()), 2 * count);
        // The exclusive-create path is the one taken when links fail, and only then.
        EXPECT_EQ(claims, withoutLinks ? 2 * count : 0);
        // Nothing else is left: no claim, no temporary file.
        int files = 0;
        for (const auto &[name, bytes] : folder.dir.snapshot()) {
            if (!name.startsWith(folder.photos()) || name.endsWith(u'/'))
                continue;
            ++files;
            EXPECT_FALSE(name.section(u'/', -1).startsWith(u'.')) << name.toStdString();
            EXPECT_FALSE(bytes.isEmpty()) << name.toStdString();
        }
        EXPECT_EQ(files, 2 * count);
    }
}

// Killed after the name was claimed and before the finished file took it: the name
// shows nothing (today's fault was an empty 報價單_v1_6.pdf under its final name).
TEST(CreateWithoutReplacing, AKillBetweenClaimAndRenameLeavesNothingUnderTheName)
{
#ifndef CORVANE_NO_HARD_LINKS
    GTEST_SKIP() << "Windows creates a file without replacing in one step: no claim to die after";
#endif
    Folder folder;
    QProcess killed;
    startPhotos(killed, true, folder.dir.path(), folder.caseFolder, QStringLiteral("K"), 1,
                {QStringLiteral("--die-when-claimed")});
    ASSERT_TRUE(killed.waitForFinished(60000));
    const PhotoRun died = parsePhotos(killed);
    EXPECT_TRUE(died.crashed);
    EXPECT_TRUE(died.stored.empty());
    int leftovers = 0;
    for (const auto &[name, bytes] : folder.dir.snapshot()) {
        if (!name.startsWith(folder.photos()) || name.endsWith(u'/'))
            continue;
        ++leftovers;
        EXPECT_TRUE(FileCommands::isTemporaryName(name.section(u'/', -1))) << name.toStdString();
    }
    EXPECT_EQ(leftovers, 2); // the claim and the finished temporary file, both hidden

    // The next photo is stored whole beside the claim; the sweep then takes the leftovers.
    QProcess next;
    startPhotos(next, true, folder.dir.path(), folder.caseFolder, QStringLiteral("N"), 1);
    ASSERT_TRUE(next.waitForFinished(60000));
    const PhotoRun stored = parsePhotos(next);
    ASSERT_EQ(stored.stored.size(), 1u) << stored.errors;
    const QString path = QStringLiteral("cases/") + folder.caseFolder + u'/' + stored.stored[0].first;
    EXPECT_EQ(folder.dir.read(path), photoOf("N-1"));
    EXPECT_EQ(FileCommands().removeStaleTemporaries(folder.dir.path(), -1), 2);
    std::set<QString> left;
    for (const auto &[name, bytes] : folder.dir.snapshot())
        if (name.startsWith(folder.photos()) && !name.endsWith(u'/'))
            left.insert(name);
    EXPECT_EQ(left, std::set<QString>{path});
}
