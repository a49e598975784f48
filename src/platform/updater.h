#pragma once

#include "model/update.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QThread;

namespace corvane {

// Why the updater may not fetch from a URL: only https, or plain http to this computer
// itself (the tests' feed). Empty when it may.
QString updateUrlProblem(const QString &url);

struct UpdaterConfig {
    QString feedUrl;            // the release feed's latest.json
    QByteArray publicKey;       // minisign public key (see readMinisignPublicKey)
    QString currentVersion;
    QString platform;           // the manifest's key for this computer, e.g. "linux-x86_64"
    QString downloadFolder;     // where a package waits for its checks; empty: the temp folder
    int timeoutMs = 30000;      // without a byte moving
    int manifestDeadlineMs = 60000;        // the whole manifest request
    qint64 minPackageBytesPerSecond = 10 * 1024; // a package download slower than this over
    int rateWindowMs = 60000;                    // a window this long is given up
    qint64 maxManifestBytes = 1 << 20;
    qint64 maxPackageBytes = qint64(1) << 30;
    bool packagesFromThisComputerOnly = false; // a feed named for tests: its packages too
};

// A newer release than the running one, with this computer's package.
struct UpdateOffer {
    QString currentVersion;
    QString version;
    QString notes;
    QString pubDate;
    QString url;
    QByteArray signature;
};

struct UpdateCheckResult {
    std::optional<UpdateOffer> offer; // none: nothing newer (or no package for this computer)
    QString error;                    // set when the check failed
};

// Puts a checked package in place; runs on the download's thread.
struct InstallOutcome {
    QString error;            // empty on success
    bool keepPackage = false; // the package must outlive the program (an installer it started)
};
using InstallStep = std::function<InstallOutcome(const QString &package, const UpdateOffer &offer)>;

// The release feed, the download and the signature check. The check asks for the
// manifest and nothing else; the download runs on a thread of its own into a file of
// the download folder, which is removed unless the package passed every check and the
// install step wants it kept.
class Updater : public QObject {
    Q_OBJECT
public:
    explicit Updater(UpdaterConfig config, QObject *parent = nullptr);
    ~Updater() override;

    const UpdaterConfig &config() const { return m_config; }
    // `done` is called later on this thread, never at once.
    void check(std::function<void(UpdateCheckResult)> done);
    // Events and `done` (empty text on success, else why it failed) arrive on this thread.
    void downloadAndInstall(const UpdateOffer &offer, InstallStep install,
                            std::function<void(const UpdateEvent &)> events, std::function<void(QString)> done);
    bool downloading() const { return m_download != nullptr; }

private:
    UpdaterConfig m_config;
    QNetworkAccessManager *m_network = nullptr;
    QThread *m_download = nullptr;
};

} // namespace corvane
