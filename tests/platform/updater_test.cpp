/*
 * Runs the updater against a fake server with signatures made by the minisign tool, then checks
 * messages, events, what the install step saw and which files stay behind. Feed ties the parts
 * together: it signs a random package, serves it with a matching manifest, and turns the updater's
 * callbacks into plain results by running the event loop until they arrive. The tests change the
 * body, signature, version or limits and compare the outcome, some counting requests to show what
 * was not asked for. The two Minisign tests call the public key reader directly, without an
 * updater.
 */
#include "platform/minisign.h"
#include "platform/updater.h"
#include "support/host_tool.h"
#include "support/fake_signing_server.h"
#include "support/temp_folder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <gtest/gtest.h>

#include <sodium.h>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <array>
#include <cstring>

using namespace corvane;
using corvane::test::FakeSigningServer;
using corvane::test::TempFolder;

namespace {

// Debian's minisign tool makes the keys and signatures, as the release tool does.
struct Keys {
    // Each Keys has its own folder, so a second set in the same test doesn't overwrite the first
    // one's k.pub and k.sec.
    TempFolder dir;
    QByteArray publicKeyBase64; // as the build setting holds it

    explicit Keys(const char *name = "release")
    {
        // -W makes a key without a password, so neither this call nor sign() waits for one to be
        // typed.
        run({"-G", "-W", "-p", pub(), "-s", sec()});
        QFile file(pub());
        file.open(QIODevice::ReadOnly);
        // The whole key file is encoded, its comment line included, not just the line with the
        // key.
        publicKeyBase64 = file.readAll().toBase64();
        (void)name;
    }
    QString pub() const { return dir.file(QStringLiteral("k.pub")); }
    QString sec() const { return dir.file(QStringLiteral("k.sec")); }

    // The signature file's text for `file`, "ED" (hashed) or the older "Ed" form.
    QByteArray sign(const QString &file, bool legacy = false, const QString &comment = QStringLiteral("CorvaneCaseManager 1.2.0 pkg.tar.gz")) const
    {
        // The signature goes beside the signed file and is removed once read, so the same file can
        // be signed again with another comment or in the older form.
        const QString out = file + QStringLiteral(".minisig");
        QStringList args{"-S", "-s", sec(), "-m", file, "-x", out, "-t", comment};
        if (legacy)
            args.prepend(QStringLiteral("-l"));
        run(args);
        QFile sig(out);
        sig.open(QIODevice::ReadOnly);
        const QByteArray text = sig.readAll();
        QFile::remove(out);
        return text;
    }

    // The ASSERT macros return from the function they stand in, which therefore has to return
    // void. A failure ends run() alone; the caller goes on, with an empty key or signature.
    static void run(const QStringList &args)
    {
        const test::ToolRun p = test::runTool(QStringLiteral("minisign"), args, 20000);
        ASSERT_TRUE(p.finished) << "minisign did not run (is the minisign package installed?) " << p.err.toStdString();
        ASSERT_EQ(p.exitCode, 0) << p.err.toStdString();
    }
};

QByteArray randomBytes(int n)
{
    QByteArray bytes(n, '\0');
    // bounded(256) excludes its limit, so each byte is from 0 to 255.
    for (char &c : bytes)
        c = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// Builds a manifest with one platform entry. minisign's text has several lines, so it is put in
// Base64 to fit in a JSON string; UpdateOffer::signature carries the same encoding. The four
// values are filled in by one arg() call, so a percent sign inside a url is not taken for a place
// to fill.
QByteArray manifest(const QString &version, const QString &url, const QByteArray &signature,
                    const char *platform = "linux-x86_64")
{
    return QStringLiteral(R"({"version":"%1","notes":"修正列印","pub_date":"2026-12-16T08:00:00Z",
        "platforms":{"%2":{"url":"%3","signature":"%4"}}})")
        .arg(version, QString::fromLatin1(platform), url, QString::fromLatin1(signature.toBase64()))
        .toUtf8();
}

// A published release and the server offering it. The server's handler keeps a pointer to this
// object and reads its fields at each request, so a Feed must not be copied or moved, and a change
// to packageResponse between two downloads takes effect without setting the handler again.
struct Feed {
    Keys keys;
    TempFolder work;      // packages as published
    TempFolder downloads; // the updater's download folder
    FakeSigningServer server;
    QByteArray package = randomBytes(1000);
    QByteArray signature;
    QString feedVersion = QStringLiteral("1.2.0");
    FakeSigningServer::Response packageResponse;

    Feed()
    {
        // minisign signs a file, so the package has to be on disk before sign() is called; the
        // server sends the copy in memory.
        work.write(QStringLiteral("pkg.tar.gz"), package);
        signature = keys.sign(work.file(QStringLiteral("pkg.tar.gz")));
        packageResponse.body = package;
        server.answer([this](const FakeSigningServer::Request &r) {
            if (r.path == "/latest.json")
                return FakeSigningServer::Response{200, manifest(feedVersion, url("/pkg.tar.gz"), signature)};
            if (r.path == "/pkg.tar.gz")
                return packageResponse;
            // Paths other than these two get a 404, so a request for a wrong address fails
            // visibly.
            return FakeSigningServer::Response{404, "{}"};
        });
    }
    QString url(const char *path) const { return server.base() + QString::fromLatin1(path); }
    UpdaterConfig config(const QString &current = QStringLiteral("1.1.5")) const
    {
        return {url("/latest.json"), keys.publicKeyBase64, current, QStringLiteral("linux-x86_64"), downloads.path(), 2000};
    }
    UpdateCheckResult check(Updater &updater)
    {
        // Empty until the callback runs, which tells "no answer yet" apart from an answer without
        // an offer.
        std::optional<UpdateCheckResult> result;
        updater.check([&](UpdateCheckResult r) { result = std::move(r); });
        // qWaitFor runs the event loop, which the network traffic needs. After ten seconds the
        // check fails and the caller gets "no answer" as the error.
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 10000));
        return result.value_or(UpdateCheckResult{std::nullopt, QStringLiteral("no answer")});
    }

    struct Run {
        QString error;
        std::vector<UpdateEvent> events;
        QByteArray installed; // what the install step saw
        bool installCalled = false;
    };
    // Downloads `offer` with an install step that just reads the package and reports success. It
    // has to read it inside the callback, because the updater deletes the package afterwards
    // unless the outcome asks to keep it.
    Run install(Updater &updater, const UpdateOffer &offer)
    {
        Run run;
        std::optional<QString> done;
        updater.downloadAndInstall(
            offer,
            [&run](const QString &package, const UpdateOffer &) {
                // Set before the file is opened, so a step that was called but couldn't read the
                // package still counts as called.
                run.installCalled = true;
                QFile f(package);
                EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << package.toStdString();
                run.installed = f.readAll();
                return InstallOutcome{};
            },
            [&run](const UpdateEvent &e) { run.events.push_back(e); }, [&done](QString e) { done = e; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return done.has_value(); }, 15000));
        run.error = done.value_or(QStringLiteral("no answer"));
        return run;
    }
    // Made by hand, so the install tests need no check() first. The first value stays 1.1.5 even
    // when the updater is configured as 1.3.0; a refusal for being no newer therefore comes from
    // the updater's own configuration.
    UpdateOffer offer() const
    {
        return {QStringLiteral("1.1.5"), feedVersion, {}, {}, url("/pkg.tar.gz"), signature.toBase64()};
    }
    // Hidden files count too, so a partial download under a dotted name would be noticed.
    QStringList leftovers() const { return QDir(downloads.path()).entryList(QDir::Files | QDir::Hidden); }
};

} // namespace

TEST(UpdaterTest, FindsOnlyANewerVersionAndAsksForNothingButTheManifest)
{
    Feed feed;
    struct Case {
        const char *current;
        bool newer;
    };
    // The feed offers 1.2.0. The same version is no update, 1.3.0 is already past it, and
    // 1.2.0-rc.1 comes before the release it leads to, so it is offered 1.2.0.
    for (const Case c : {Case{"1.1.5", true}, Case{"1.2.0", false}, Case{"1.3.0", false}, Case{"1.2.0-rc.1", true}}) {
        Updater updater(feed.config(QString::fromLatin1(c.current)));
        const UpdateCheckResult result = feed.check(updater);
        EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
        ASSERT_EQ(result.offer.has_value(), c.newer) << c.current;
        if (result.offer) {
            EXPECT_EQ(result.offer->version, QStringLiteral("1.2.0"));
            EXPECT_EQ(result.offer->url, feed.url("/pkg.tar.gz"));
            EXPECT_EQ(result.offer->notes, QStringLiteral("修正列印"));
        }
    }
    // Four checks made four requests, so even the two that found a newer version did not fetch the
    // package.
    ASSERT_EQ(feed.server.requests.size(), 4);
    for (const auto &request : feed.server.requests) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.path, "/latest.json");
        EXPECT_TRUE(request.body.isEmpty());
        EXPECT_FALSE(request.headers.contains("cookie"));
        EXPECT_FALSE(request.headers.contains("authorization"));
    }
    // The user agent ends with the running version, which was 1.1.5 in the first case.
    EXPECT_TRUE(feed.server.requests[0].headers.value("user-agent").endsWith("/1.1.5"));

    // A release without a package for this computer is no update for it.
    Updater windowsOnly(feed.config());
    // 9.0.0 is newer than 1.1.5, so the platform's name is what keeps this from being an offer.
    // Setting an answer here replaces the Feed's own handler.
    feed.server.answer(200, manifest(QStringLiteral("9.0.0"), feed.url("/x.exe"), "c2ln", "windows-x86_64"));
    const UpdateCheckResult none = feed.check(windowsOnly);
    EXPECT_TRUE(none.error.isEmpty());
    EXPECT_FALSE(none.offer);
}

TEST(UpdaterTest, CheckFailuresCarryAMessageAndUnsafeFeedsAreNeverAsked)
{
    Feed feed;
    struct Case {
        const char *what;
        // Changes the configuration, the server's answer or both, just before the updater is made.
        std::function<void(UpdaterConfig &)> change;
        const char *message;
        // False means the updater must refuse before it sends a request.
        bool asks;
    };
    // An answer set by one case stays for the next. The two cases that set none would get the HTTP
    // 500 of the case before them, but they are refused before asking, which the request count
    // shows.
    const Case cases[] = {
        {"broken manifest", [&](UpdaterConfig &) { feed.server.answer(200, "<html>"); }, "更新資訊格式有誤", true},
        {"server error", [&](UpdaterConfig &) { feed.server.answer(500, "{}"); }, "HTTP 500", true},
        {"plain http elsewhere", [](UpdaterConfig &c) { c.feedUrl = QStringLiteral("http://example.com/latest.json"); },
         "https://", false},
        {"no key in this build", [](UpdaterConfig &c) { c.publicKey.clear(); }, "金鑰", false},
        {"manifest too large",
         [&](UpdaterConfig &c) {
             // 500 bytes against a limit of 100, so the size is what fails here and not the
             // content.
             c.maxManifestBytes = 100;
             feed.server.answer(200, QByteArray(500, ' '));
         },
         "過大", true},
    };
    for (const Case &c : cases) {
        UpdaterConfig config = feed.config();
        c.change(config);
        // Requests add up over the cases, so each one compares with the count just before it.
        const qsizetype before = feed.server.requests.size();
        Updater updater(config);
        const UpdateCheckResult result = feed.check(updater);
        EXPECT_FALSE(result.offer) << c.what;
        EXPECT_TRUE(result.error.contains(QString::fromUtf8(c.message))) << c.what << ": " << result.error.toStdString();
        EXPECT_EQ(feed.server.requests.size() > before, c.asks) << c.what;
    }
}

TEST(UpdaterTest, ASignedPackageIsDownloadedWithProgressAndHandedToTheInstaller)
{
    Feed feed;
    Updater updater(feed.config());
    const Feed::Run run = feed.install(updater, feed.offer());
    EXPECT_TRUE(run.error.isEmpty()) << run.error.toStdString();
    EXPECT_TRUE(run.installCalled);
    EXPECT_EQ(run.installed, feed.package);
    // Started, at least one Progress and Finished. How many chunks arrive is up to the network, so
    // the count is open and the sum is checked instead.
    ASSERT_GE(run.events.size(), 3u);
    EXPECT_EQ(run.events.front().kind, UpdateEvent::Kind::Started);
    EXPECT_EQ(run.events.front().contentLength, 1000);
    EXPECT_EQ(run.events.back().kind, UpdateEvent::Kind::Finished);
    qint64 sum = 0;
    // Leaves out the first and last event. Writing i + 1 < size avoids size - 1, which would wrap
    // round for an empty list.
    for (size_t i = 1; i + 1 < run.events.size(); ++i) {
        EXPECT_EQ(run.events[i].kind, UpdateEvent::Kind::Progress);
        sum += run.events[i].chunkLength;
    }
    EXPECT_EQ(sum, 1000);
    EXPECT_TRUE(feed.leftovers().isEmpty()) << feed.leftovers().join(u' ').toStdString();

    // Without a length the download still ends with Finished.
    feed.packageResponse.withoutLength = true;
    // The length is absent, not zero, in the Started event, so a progress display can tell an
    // unknown size from an empty package.
    const Feed::Run unsized = feed.install(updater, feed.offer());
    EXPECT_TRUE(unsized.error.isEmpty()) << unsized.error.toStdString();
    ASSERT_FALSE(unsized.events.empty());
    EXPECT_FALSE(unsized.events.front().contentLength.has_value());
    EXPECT_EQ(unsized.installed, feed.package);
}

TEST(UpdaterTest, PackagesFailingTheSignatureTestAreRefusedAndDeleted)
{
    Feed feed;
    Keys other;
    QByteArray flipped = feed.package;
    // One bit changes and the size stays 1000, so a check of the length alone would let this
    // package through.
    flipped[500] = char(flipped[500] ^ 0x01);
    QByteArray tampered = feed.signature;
    // The signature lines stay as they were. minisign signs the trusted comment as well, so
    // changing its text must be noticed even though the package still matches.
    tampered.replace("trusted comment: CorvaneCaseManager 1.2.0", "trusted comment: CorvaneCaseManager 9.9.9");
    // Without this, a change in the comment's wording would make replace() find nothing, and the
    // case would quietly test a genuine signature.
    ASSERT_NE(tampered, feed.signature);

    struct Case {
        const char *what;
        QByteArray body;
        QByteArray signature;
        const char *message; // empty: accepted
    };
    // Apart from the first case the body is the genuine package, so the outcome hangs on the
    // signature and its comment. The signatures for other versions and files are made with the
    // right key: they pass as signatures and fail because the comment doesn't name this release
    // and this file.
    const Case cases[] = {
        {"one flipped byte", flipped, feed.signature, "簽章不符"},
        {"signed by another key", feed.package, other.sign(feed.work.file(QStringLiteral("pkg.tar.gz"))), "金鑰"},
        {"tampered trusted comment", feed.package, tampered, "附註"},
        {"not a signature", feed.package, "untrusted comment: x\nabc\n", "格式"},
        {"legacy signature", feed.package, feed.keys.sign(feed.work.file(QStringLiteral("pkg.tar.gz")), true), ""},
        // A genuine older package offered as the newer version.
        {"signed for another version", feed.package,
         feed.keys.sign(feed.work.file(QStringLiteral("pkg.tar.gz")), false, QStringLiteral("CorvaneCaseManager 1.1.0 pkg.tar.gz")),
         "版本"},
        {"signed for another file", feed.package,
         feed.keys.sign(feed.work.file(QStringLiteral("pkg.tar.gz")), false, QStringLiteral("CorvaneCaseManager 1.2.0 setup.exe")),
         "版本"},
        {"version as a word of some other comment", feed.package,
         feed.keys.sign(feed.work.file(QStringLiteral("pkg.tar.gz")), false, QStringLiteral("release 1.2.0 pkg.tar.gz")),
         "版本"},
        {"version named in the release tool's form", feed.package,
         feed.keys.sign(feed.work.file(QStringLiteral("pkg.tar.gz")), false, QStringLiteral("CorvaneCaseManager 1.2.0 pkg.tar.gz")),
         ""},
    };
    for (const Case &c : cases) {
        feed.packageResponse.body = c.body;
        UpdateOffer offer = feed.offer();
        offer.signature = c.signature.toBase64();
        Updater updater(feed.config());
        const Feed::Run run = feed.install(updater, offer);
        // An empty message starts with the terminating zero, so this is false for the cases that
        // must be accepted.
        if (*c.message) {
            EXPECT_TRUE(run.error.contains(QString::fromUtf8(c.message))) << c.what << ": " << run.error.toStdString();
            EXPECT_FALSE(run.installCalled) << c.what;
        } else {
            EXPECT_TRUE(run.error.isEmpty()) << c.what << ": " << run.error.toStdString();
            EXPECT_TRUE(run.installCalled) << c.what;
        }
        // Holds for both outcomes: a refused package is deleted, and an accepted one goes once the
        // install step is done with it.
        EXPECT_TRUE(feed.leftovers().isEmpty()) << c.what;
    }
}

namespace {

// Whether this process still has `path` open. An installer started from a file its
// downloader holds open for writing does not start on Windows.
bool heldOpenHere(const QString &path)
{
#ifdef Q_OS_WIN
    // Refusing others write access fails while any handle may write.
    const HANDLE h = CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    // A sharing violation means some handle may write. Other failures, such as a missing file,
    // count as not held.
    if (h == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(h);
    return false;
#else
    // By identity: a temporary file may be open under another name than its own.
    struct stat target {};
    if (::stat(QFile::encodeName(path).constData(), &target) != 0)
        return false;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // Each entry stands for one open descriptor of this process, and stat follows it to the file
    // itself. Device and inode number together identify that file whatever name it was opened
    // under.
    for (const QString &fd : fds.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        struct stat open {};
        // An entry whose descriptor was closed since the listing, such as the listing's own, fails
        // stat and is passed over.
        if (::stat(QFile::encodeName(fds.filePath(fd)).constData(), &open) == 0 && open.st_dev == target.st_dev &&
            open.st_ino == target.st_ino)
            return true;
    }
    return false;
#endif
}

} // namespace

TEST(UpdaterTest, TheInstallStepGetsAPackageNobodyHoldsAndWhatItAsksDecidesItsFate)
{
    struct Case {
        const char *what;
        InstallOutcome outcome;
        // Whether the package must still exist after the updater has finished.
        bool kept;
    };
    // The second value of an outcome asks for the package to be kept. An installer that is still
    // running needs its file, so it stays; in the last case the error outweighs the request and
    // the package is deleted.
    const Case cases[] = {
        {"an installer started from it", {QString(), true}, true},
        {"put in place and done", {QString(), false}, false},
        {"failed, though it wanted it kept", {QStringLiteral("無法啟動安裝程式"), true}, false},
    };
    for (const Case &c : cases) {
        Feed feed;
        Updater updater(feed.config());
        QString seen;
        // Starts as true, so the check below can't pass merely because the install step did not
        // run.
        bool held = true;
        std::optional<QString> done;
        updater.downloadAndInstall(
            feed.offer(),
            [&](const QString &package, const UpdateOffer &) {
                seen = package;
                // Has to be asked inside the step: this is the moment an installer would be
                // started, and later the package may be gone.
                held = heldOpenHere(package);
                return c.outcome;
            },
            [](const UpdateEvent &) {}, [&done](QString e) { done = e; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done.has_value(); }, 15000)) << c.what;
        ASSERT_FALSE(seen.isEmpty()) << c.what;
        // The step's error reaches the caller unchanged, and an empty one means success.
        EXPECT_EQ(*done, c.outcome.error) << c.what;
        EXPECT_FALSE(held) << c.what << ": the package was still open when handed over";
        EXPECT_EQ(QFile::exists(seen), c.kept) << c.what;
        EXPECT_EQ(feed.leftovers().size(), c.kept ? 1 : 0) << c.what;
    }
}

// minisign's own comment names a time stamp: a feed offering that number as the version
// must not get an old genuine package installed, and nothing older than the running
// version is fetched at all.
TEST(UpdaterTest, NoDowngradeThroughTheSignaturesComment)
{
    Feed feed;
    const QString file = feed.work.file(QStringLiteral("pkg.tar.gz"));
    const QByteArray defaultComment = feed.keys.sign(file, false, QStringLiteral("timestamp:1797448989\tfile:pkg.tar.gz\thashed"));
    // As a version, 1797448989 is newer than 1.1.5, and package, key and signature are genuine.
    // What is left to refuse it is that the comment isn't in the release tool's form, though it
    // contains the number.
    UpdateOffer posing = feed.offer();
    posing.version = QStringLiteral("1797448989");
    posing.signature = defaultComment.toBase64();
    Updater updater(feed.config());
    const Feed::Run run = feed.install(updater, posing);
    EXPECT_TRUE(run.error.contains(QStringLiteral("版本"))) << run.error.toStdString();
    EXPECT_FALSE(run.installCalled);
    EXPECT_TRUE(feed.leftovers().isEmpty());

    // 1.2.0 is the offered version itself: installing the same version again is refused just like
    // going back from 1.3.0.
    for (const char *current : {"1.2.0", "1.3.0"}) {
        const qsizetype before = feed.server.requests.size();
        Updater newer(feed.config(QString::fromLatin1(current)));
        const Feed::Run older = feed.install(newer, feed.offer());
        EXPECT_TRUE(older.error.contains(QStringLiteral("並不比目前的版本"))) << current << older.error.toStdString();
        EXPECT_FALSE(older.installCalled);
        EXPECT_EQ(feed.server.requests.size(), before) << current; // nothing fetched
    }
}

TEST(UpdaterTest, BrokenDownloadsLeaveNoPackageBehind)
{
    Feed feed;
    struct Case {
        const char *what;
        FakeSigningServer::Response response;
        const char *message;
    };
    // A second server is another origin. It would send the genuine package, which would pass the
    // signature test, so the refusal must come from the redirect and not from the content.
    FakeSigningServer elsewhere;
    elsewhere.answer(200, feed.package);
    // The cut-short response carries just the first 500 of the 1000 signed bytes. The last case
    // sends the updater to the other server, which must not receive a request at all.
    const Case cases[] = {
        {"cut short", {200, feed.package.left(500), {}, false, 1000}, "中斷"},
        {"not found", {404, "{}"}, "HTTP 404"},
        {"silent server", {200, {}, {}, true}, "沒有回應"},
        {"redirect to plain http elsewhere", {302, {}, elsewhere.base().toUtf8() + "/pkg.tar.gz"}, "不安全"},
    };
    for (const Case &c : cases) {
        feed.packageResponse = c.response;
        Updater updater(feed.config());
        const Feed::Run run = feed.install(updater, feed.offer());
        EXPECT_TRUE(run.error.contains(QString::fromUtf8(c.message))) << c.what << ": " << run.error.toStdString();
        EXPECT_FALSE(run.installCalled) << c.what;
        EXPECT_TRUE(feed.leftovers().isEmpty()) << c.what;
    }
    EXPECT_TRUE(elsewhere.requests.isEmpty());

    // A redirect within the same origin is followed.
    feed.server.answer([&](const FakeSigningServer::Request &r) {
        // This handler answers each other path with a redirect here, so the package's own address
        // leads to /moved on the same server.
        if (r.path == "/moved")
            return FakeSigningServer::Response{200, feed.package};
        return FakeSigningServer::Response{302, {}, feed.url("/moved").toUtf8()};
    });
    Updater updater(feed.config());
    const Feed::Run moved = feed.install(updater, feed.offer());
    EXPECT_TRUE(moved.error.isEmpty()) << moved.error.toStdString();
    EXPECT_EQ(moved.installed, feed.package);

    // A package over the limit is refused as it arrives.
    UpdaterConfig small = feed.config();
    // The package has 1000 bytes, ten times this limit.
    small.maxPackageBytes = 100;
    Updater limited(small);
    const Feed::Run large = feed.install(limited, feed.offer());
    EXPECT_TRUE(large.error.contains(QStringLiteral("過大"))) << large.error.toStdString();
    EXPECT_TRUE(feed.leftovers().isEmpty());
}

// A server that sends a byte now and then never trips the stall timeout: the manifest has
// a deadline of its own and a package a minimum rate.
TEST(UpdaterTest, ADrippingServerIsGivenUp)
{
    Feed feed;
    UpdaterConfig config = feed.config();
    // The stall timeout is longer than the 4000 ms the test allows, so it can't be what ends
    // either transfer in time; the limits below have to.
    config.timeoutMs = 5000;
    config.manifestDeadlineMs = 400;
    config.rateWindowMs = 400;
    // At one byte every 20 ms about 50 bytes arrive in a second, or 20 in a window of 400 ms,
    // where this rate asks for 400. The manifest, several hundred bytes long, would take seconds
    // and so runs past its own deadline.
    config.minPackageBytesPerSecond = 1000;

    feed.server.answer([&](const FakeSigningServer::Request &r) {
        FakeSigningServer::Response response{200, manifest(feed.feedVersion, feed.url("/pkg.tar.gz"), feed.signature)};
        if (r.path == "/pkg.tar.gz")
            response.body = feed.package;
        response.dripMs = 20;
        return response;
    });
    Updater updater(config);
    QElapsedTimer clock;
    clock.start();
    const UpdateCheckResult checked = feed.check(updater);
    EXPECT_FALSE(checked.offer);
    EXPECT_EQ(checked.error, QStringLiteral("更新伺服器沒有回應，請稍後再試"));
    EXPECT_LT(clock.elapsed(), 4000);

    clock.restart();
    const Feed::Run run = feed.install(updater, feed.offer());
    // The text differs from the one for a silent server, so the user learns that the download was
    // too slow and not that nothing came.
    EXPECT_EQ(run.error, QStringLiteral("下載更新檔的速度過慢，已停止下載，請稍後再試"));
    EXPECT_FALSE(run.installCalled);
    EXPECT_LT(clock.elapsed(), 4000);
    EXPECT_TRUE(feed.leftovers().isEmpty());

    // A package that arrives fast enough is not cut off by the window.
    feed.packageResponse.body = feed.package;
    // Replaces the dripping handler. The same updater is used again, so a download that was given
    // up must not block the next one.
    feed.server.answer([&](const FakeSigningServer::Request &) { return feed.packageResponse; });
    const Feed::Run fast = feed.install(updater, feed.offer());
    EXPECT_TRUE(fast.error.isEmpty()) << fast.error.toStdString();
}

TEST(MinisignTest, ReadsPublicKeysInEveryFormTheyAreGiven)
{
    Keys keys;
    QFile file(keys.pub());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    const auto fromFile = readMinisignPublicKey(text);
    const auto fromBase64 = readMinisignPublicKey(keys.publicKeyBase64);
    // The second line of the key file is the key without its comment.
    const auto fromLine = readMinisignPublicKey(text.split('\n').value(1));
    ASSERT_TRUE(fromFile && fromBase64 && fromLine);
    EXPECT_EQ(fromFile->key, fromBase64->key);
    EXPECT_EQ(fromFile->id, fromLine->id);
    // Base64 makes four characters of every three bytes, so 152 stands for a file of 112 to 114
    // bytes, the comment line included. The key line alone has 56 characters.
    EXPECT_EQ(keys.publicKeyBase64.size(), 152);
    // None of these holds a complete key: nothing at all, a comment without its key line, a line
    // that is too short, and plain text.
    for (const char *bad : {"", "untrusted comment: x\n", "RWQ=", "not base64 at all!"})
        EXPECT_FALSE(readMinisignPublicKey(bad)) << bad;
}

// Key bytes are random: about one key in six holds a line feed, and one in 256 per byte
// a carriage return. A bare key line is a key whatever its bytes are.
TEST(MinisignTest, KeyLinesWhoseBytesHoldLineBreaksAreStillKeys)
{
    // sodium_init gives 1 when the library was set up before, for instance by an earlier test, so
    // any value from 0 up is fine.
    ASSERT_GE(sodium_init(), 0);
    struct Case {
        const char *what;
        std::array<unsigned char, 8> id;
        unsigned char seedByte;
    };
    const Case cases[] = {
        {"line feed in the id", {0x0A, 1, 2, 3, 4, 5, 6, 7}, 1},
        {"carriage return and line feed", {'\r', '\n', 0x0A, 0x0D, 9, 9, 9, 9}, 2},
        {"id that reads as the comment", {'u', 'n', 't', 'r', 'u', 's', 't', 'e'}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        unsigned char seed[crypto_sign_SEEDBYTES];
        // A fixed seed gives the same key pair in each run, so a failure can be repeated.
        std::fill(std::begin(seed), std::end(seed), c.seedByte);
        unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
        crypto_sign_seed_keypair(pk, sk, seed);
        // Two letters, eight bytes of id and 32 of key make 42 bytes, which Base64 turns into 56
        // characters without padding.
        const QByteArray raw = "Ed" + QByteArray(reinterpret_cast<const char *>(c.id.data()), 8)
                               + QByteArray(reinterpret_cast<const char *>(pk), sizeof pk);
        const QByteArray line = raw.toBase64();
        const QByteArray file = "untrusted comment: minisign public key\n" + line + "\n";
        // Decoding the bare line gives the raw key, while decoding the encoded file gives text
        // that holds a further line to decode. The reader has to tell the two apart even when the
        // raw bytes contain line breaks or begin like the comment. The last form has a Windows
        // line ending, which must not count as part of the key.
        for (const QByteArray &given : {line, file, file.toBase64(), line + "\r\n"}) {
            const auto key = readMinisignPublicKey(given);
            ASSERT_TRUE(key) << given.constData();
            // Comparing the bytes shows that the id was not cut off or shifted at a line break.
            EXPECT_EQ(0, std::memcmp(key->id.data(), c.id.data(), 8));
            EXPECT_EQ(0, std::memcmp(key->key.data(), pk, sizeof pk));
        }
    }
}
