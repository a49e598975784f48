/*
 * Checks the two ways exportCalendarEvents hands over a calendar. Given a repository, a root path
 * and a case folder, it stores a file among the case's attachments and passes the path to the
 * first callback; given no repository, it passes bytes, name and MIME type to the second. The
 * callbacks write into locals captured by reference, which must outlive the delivery.
 */
#include "storage/calendar_export.h"
#include "storage/data_folder_repository.h"
#include "storage/host_folder_storage.h"
#include "storage/platform.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

using namespace corvane;

TEST(CalendarExport, DesktopStoresEveryExportAndOpensIt)
{
    corvane::test::TempFolder dir;
    DataFolderRepository repo(std::make_shared<HostFolderStorage>(dir.path()));
    repo.initialize("青禾");
    const CalendarEvent e{"measurement", "CVC-1", "CVC-1-measure@corvane-case-manager",
                          "丈量｜王 王宅", "2026-09-20", "下午 2:00–4:00", "", "CVC-1"};
    QStringList opened;
    int offered = 0;
    const CalendarDelivery delivery{[&](const QString &p) { opened << p; },
                                    [&](const QByteArray &, const QString &, const QString &) { ++offered; }};
    // The second pass finds the name taken and gets the suffix _2, leaving the first file in
    // place. The root ends in a slash here, yet the opened paths must not contain a double one.
    for (int i = 0; i < 2; ++i)
        exportCalendarEvents(&repo, dir.path() + u'/', QStringLiteral("CVC-1_王"), {e},
                             QStringLiteral("CVC-1_丈量.ics"), delivery);
    EXPECT_EQ(offered, 0);
    EXPECT_EQ(opened, (QStringList{dir.path() + QStringLiteral("/cases/CVC-1_王/attachments/CVC-1_丈量.ics"),
                                   dir.path() + QStringLiteral("/cases/CVC-1_王/attachments/CVC-1_丈量_2.ics")}));
    for (const QString &name : {QStringLiteral("CVC-1_丈量.ics"), QStringLiteral("CVC-1_丈量_2.ics")}) {
        const QByteArray text = dir.read(QStringLiteral("cases/CVC-1_王/attachments/") + name);
        EXPECT_TRUE(text.contains("UID:CVC-1-measure@corvane-case-manager\r\n"));
        // These three bytes are the UTF-8 byte order mark.
        EXPECT_FALSE(text.startsWith("\xef\xbb\xbf"));
    }
}

TEST(CalendarExport, WithoutACaseFolderOrInPreviewTheBytesAreOffered)
{
    QString name, mime;
    QByteArray bytes;
    QStringList opened;
    const CalendarDelivery delivery{[&](const QString &p) { opened << p; },
                                    [&](const QByteArray &b, const QString &n, const QString &m) {
                                        bytes = b;
                                        name = n;
                                        mime = m;
                                    }};
    // Even an empty event list must give a calendar header.
    exportCalendarEvents(nullptr, std::nullopt, std::nullopt, {}, QStringLiteral("行程_2026-09-22.ics"), delivery);
    EXPECT_EQ(name, QStringLiteral("行程_2026-09-22.ics"));
    EXPECT_EQ(mime, QStringLiteral("text/calendar"));
    EXPECT_TRUE(bytes.startsWith("BEGIN:VCALENDAR\r\n"));

    corvane::test::TempFolder dir;
    DataFolderRepository repo(std::make_shared<HostFolderStorage>(dir.path()));
    // Preview mode hands over no repository: the bytes are offered, nothing is stored.
    bytes.clear();
    // Root and case folder are set this time, so the null repository alone decides.
    exportCalendarEvents(nullptr, dir.path(), QStringLiteral("CVC-1"), {}, QStringLiteral("a.ics"), delivery);
    EXPECT_FALSE(bytes.isEmpty());
    // Covers both calls, since the list is not cleared between them.
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_EQ(dir.snapshot().size(), 0u);
}
