/*
 * Checks the pieces behind an update: comparing versions, reading the release manifest and turning
 * download events into percentages. The three tests are independent and work on literal input,
 * without any download. The manifest reader answers with either a manifest or an error text, and
 * the progress object with a percentage or nothing.
 */
#include "model/update.h"

#include <gtest/gtest.h>

using namespace corvane;

TEST(VersionTest, ComparesPartByPartAsNumbers)
{
    struct Case {
        const char *a;
        const char *b;
        int expected;
    };
    // Missing parts count as 0, so 1.1 equals 1.1.0. A leading v and build data after the plus
    // sign make no difference. Numeric pre-release parts compare as numbers too, which puts beta.2
    // before beta.10.
    const Case cases[] = {
        {"1.1.10", "1.1.9", 1},
        {"1.2.0", "1.10.0", -1},
        {"1.1.5", "1.1.5", 0},
        {"v1.1.5", "1.1.5", 0},
        {"1.1", "1.1.0", 0},
        {"2.0.0", "1.99.99", 1},
        {"1.2.0-beta.1", "1.2.0", -1},   // a pre-release comes before its release
        {"1.2.0-beta.1", "1.1.9", 1},
        {"1.2.0-beta.2", "1.2.0-beta.10", -1},
        {"1.2.0-alpha", "1.2.0-beta", -1},
        {"1.2.0-1", "1.2.0-alpha", -1},  // numbers before words
        {"1.2.0+build.7", "1.2.0", 0},
        {"nonsense", "0.0.1", -1},       // unreadable is older than anything
    };
    for (const Case &c : cases) {
        const int forward = compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b));
        const int backward = compareVersions(QString::fromLatin1(c.b), QString::fromLatin1(c.a));
        // Reduces the result to -1, 0 or 1, so the test relies only on its sign. Swapping the
        // arguments must flip that sign.
        EXPECT_EQ((forward > 0) - (forward < 0), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ((backward > 0) - (backward < 0), -c.expected) << c.b << " vs " << c.a;
    }
    for (const char *bad : {"", "1..2", "1.x", "1.2-", "-1", "1.2.3-a..b"})
        EXPECT_FALSE(isVersion(QString::fromLatin1(bad))) << bad;
}

TEST(ReleaseManifestTest, ReadsTheFeedAndRefusesWhatIsNotOne)
{
    const ManifestReading good = readReleaseManifest(R"({"version":"1.2.0","notes":"修正","pub_date":"2026-12-16T08:00:00Z",
        "platforms":{"linux-x86_64":{"url":"https://example.com/a.tar.gz","signature":"c2ln"},
                     "windows-x86_64":{"url":"https://example.com/a.exe"}}})");
    ASSERT_TRUE(good.manifest) << good.error.toStdString();
    EXPECT_EQ(good.manifest->version, QStringLiteral("1.2.0"));
    EXPECT_EQ(good.manifest->notes, QStringLiteral("修正"));
    EXPECT_EQ(good.manifest->pubDate, QStringLiteral("2026-12-16T08:00:00Z"));
    ASSERT_EQ(good.manifest->platforms.size(), 1u); // the entry without a signature is none
    EXPECT_EQ(good.manifest->platforms.at(QStringLiteral("linux-x86_64")).signature, QByteArray("c2ln"));

    // These fail in different ways: empty text, a non-object, an unreadable version, a version
    // that is a number, and JSON cut off before its closing brace.
    for (const char *bad : {"", "[]", "{\"version\":\"latest\"}", "{\"version\":1.2}", "{\"version\":\"1.2.0\""}) {
        const ManifestReading reading = readReleaseManifest(bad);
        EXPECT_FALSE(reading.manifest) << bad;
        EXPECT_FALSE(reading.error.isEmpty()) << bad;
    }
}

TEST(UpdateProgressTest, TurnsDownloadEventsIntoWholePercents)
{
    using Kind = UpdateEvent::Kind;
    struct Case {
        std::optional<qint64> length;
        std::vector<qint64> pieces;
        std::vector<int> expected;
    };
    // Pieces are increments, so 333 and 333 of 1000 make 66.6 %, rounded to 67. The second 100
    // comes from Finished, which also supplies the only value when the length is 0 or unknown.
    const Case cases[] = {
        {1000, {333, 333, 334}, {33, 67, 100, 100}},
        {std::nullopt, {333, 333, 334}, {100}}, // unknown size: nothing until the end
        {3, {1, 1, 1}, {33, 67, 100, 100}},
        {0, {}, {100}},
    };
    for (const Case &c : cases) {
        // A fresh object for each case, because the length and the bytes received so far carry
        // over between events.
        UpdateProgress progress;
        std::vector<int> reported;
        const auto feed = [&](const UpdateEvent &e) {
            if (const auto p = progress.take(e))
                reported.push_back(*p);
        };
        feed({Kind::Started, c.length});
        for (qint64 piece : c.pieces)
            feed({Kind::Progress, std::nullopt, piece});
        feed({Kind::Finished});
        EXPECT_EQ(reported, c.expected) << c.pieces.size() << " pieces";
    }
}
