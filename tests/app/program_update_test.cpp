/*
 * Checks where the updater takes its feed and public key from, and what an update check reports
 * for a copy that the system's package manager installed. Environment puts both values into the
 * process environment, and programUpdateSetup reads them there, so the guard must exist before
 * that call.
 */
#include "app/program_update.h"
#include "identity.h"
#include "support/fake_signing_server.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace corvane;

namespace {

// Sets both variables for one scope. The destructor removes them, so that one case cannot leak its
// feed into the next.
struct Environment {
    Environment(const char *feed, const char *key)
    {
        qputenv("CORVANE_UPDATE_FEED", feed);
        qputenv("CORVANE_UPDATE_PUBLIC_KEY", key);
    }
    ~Environment()
    {
        qunsetenv("CORVANE_UPDATE_FEED");
        qunsetenv("CORVANE_UPDATE_PUBLIC_KEY");
    }
};

} // namespace

TEST(ProgramUpdateTest, TheEnvironmentMayNameOnlyAFeedOnThisComputer)
{
    struct Case {
        const char *feed;
        bool taken;
    };
    for (const Case c : {Case{"http://127.0.0.1:8123/latest.json", true}, Case{"http://localhost/latest.json", true},
                         Case{"https://updates.example.com/latest.json", false},
                         Case{"http://updates.example.com/latest.json", false}, Case{"file:///tmp/latest.json", false}}) {
        Environment env(c.feed, "a-key");
        const ProgramUpdateSetup setup = programUpdateSetup();
        // Compared with the expected outcome in both directions: a local feed must be taken, and
        // any other must not be.
        EXPECT_EQ(setup.config.feedUrl == QString::fromLatin1(c.feed), c.taken) << c.feed;
        EXPECT_EQ(setup.config.publicKey == "a-key", c.taken) << c.feed;
        // Feed and key fall back together, so the built-in feed is not paired with a key from the
        // environment.
        if (!c.taken) {
            EXPECT_EQ(setup.config.feedUrl, QString::fromUtf8(identity::updateFeedUrl));
            EXPECT_EQ(setup.config.publicKey, QByteArray(identity::updatePublicKey));
        }
    }
}

TEST(ProgramUpdateTest, ACopyInstalledByTheSystemIsToldNotOfferedTheInstall)
{
#ifdef Q_OS_WIN
    GTEST_SKIP() << "Windows has no system package: every copy updates through the installer";
#endif
    // The test program is no portable folder, like a copy from the .deb.
    test::FakeSigningServer feed;
    // Both processor types are listed, so the reply has an entry for the machine whichever of the
    // two runs the test.
    feed.answer(200, R"({"version":"99.0.0","platforms":{"linux-x86_64":{"url":"https://example.com/p.tar.gz","signature":"c2ln"},
        "linux-aarch64":{"url":"https://example.com/p.tar.gz","signature":"c2ln"}}})");
    const QByteArray key = "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgMDAwMDAwMDAwMDAwMDAwMApSV1FBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQUFBQQo=";
    Environment env((feed.base() + QStringLiteral("/latest.json")).toLatin1(), key);
    ProgramUpdateSetup setup = programUpdateSetup();
    ASSERT_EQ(setup.kind, ProgramUpdateSetup::Kind::SystemPackage);
    ProgramUpdater updater(setup);
    std::optional<ui::UpdateCheckReply> reply;
    // The reply comes through a callback, so the test keeps the event loop running until it is
    // there, for at most 10 seconds.
    updater.check([&](ui::UpdateCheckReply r) { reply = r; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply.has_value(); }, 10000));
    ASSERT_FALSE(reply->failed) << reply->message.toStdString();
    ASSERT_TRUE(reply->update);
    EXPECT_EQ(reply->update->version, QStringLiteral("99.0.0"));
    // The newer version is still reported; this text tells the user why it cannot be installed
    // from here.
    EXPECT_EQ(reply->update->notInstallable, QStringLiteral("這份程式由系統的套件管理安裝，請用系統的軟體更新來更新。"));
}
