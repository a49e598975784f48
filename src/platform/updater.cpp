/*
 * Asks a release feed for a newer version, and downloads, checks and installs the package it
 * offers. Updater::check runs on the caller's event loop and ends in an offer, an error or
 * neither; downloadAndInstall hands an offer to a worker thread, where downloadCheckInstall
 * fetches the package, verifies its signature and signed comment, and only then calls the install
 * step. Both requests share the redirect rule and a Guard that keeps the first reason for
 * refusing. Events and results return to the Updater's thread through its event queue.
 */
#include "platform/updater.h"

#include "identity.h"

#include "platform/minisign.h"
#include "platform/network_rules.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace corvane {

namespace {

const QString kNoKey = QStringLiteral("這個版本沒有設定更新簽章金鑰，無法更新");
const QString kInterrupted = QStringLiteral("下載更新檔中斷，請稍後再試");

// Release files are often served from another host (a download CDN): any https target
// is fine, plain http only within the same loopback origin.
bool redirectAllowed(const QUrl &from, const QUrl &to)
{
    return to.scheme() == u"https" || sameOrigin(from, to);
}

QNetworkRequest makeRequest(const QUrl &url, const UpdaterConfig &config)
{
    QNetworkRequest request(url);
    // The version is all the program tells the feed (the help page says so).
    request.setRawHeader("user-agent", "CorvaneCaseManager/" + config.currentVersion.toLatin1());
    // The size we count is the size on the wire.
    request.setRawHeader("accept-encoding", "identity");
    // Caps the chain even when the redirect rule approves each step.
    request.setMaximumRedirectsAllowed(10);
    applyRequestDefaults(request, config.timeoutMs);
    return request;
}

QString networkFailure(QNetworkReply *reply, const QString &refused)
{
    // A refusal aborts the reply, which Qt then reports as a cancelled operation; asked later, the
    // real reason would turn into "no response".
    if (!refused.isEmpty())
        return refused;
    switch (reply->error()) {
    // Qt ends a transfer that hits its stall timeout with this error too.
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::TimeoutError:
        return QStringLiteral("更新伺服器沒有回應，請稍後再試");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("無法確認更新伺服器的安全憑證（TLS），連線已中止");
    case QNetworkReply::RemoteHostClosedError:
        return kInterrupted;
    default:
        break;
    }
    // HTTP errors such as 404 also arrive as Qt errors; the status, when there is one, tells the
    // user more.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid() && status.toInt() != 200)
        return QStringLiteral("更新伺服器回應錯誤（HTTP %1）").arg(status.toInt());
    return QStringLiteral("無法連線到更新伺服器，請確認網路");
}

// Guards one reply: redirects by the rule above, a size limit. The first refusal wins.
struct Guard {
    // Empty means not refused. The Guard is held by shared_ptr because the reply's handlers
    // outlive the function that connects them.
    QString refused;
    void refuse(QNetworkReply *reply, const QString &why)
    {
        // The reason is stored before abort(), since that can emit finished at once and the
        // finished handler reads it.
        if (refused.isEmpty()) {
            refused = why;
            reply->abort();
        }
    }
};

void guardRedirects(QNetworkReply *reply, const QUrl &from, std::shared_ptr<Guard> guard)
{
    // With the user-verified policy Qt waits at each redirect for the reply's redirectAllowed
    // signal. `from` stays the address first asked for, not the previous hop, so plain http is
    // accepted only at that first origin.
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, from, guard](const QUrl &to) {
        if (redirectAllowed(from, to) && updateUrlProblem(to.toString()).isEmpty())
            emit reply->redirectAllowed();
        else
            guard->refuse(reply, QStringLiteral("更新伺服器把請求轉到不安全的網址，已拒絕"));
    });
}

qint64 declaredLength(QNetworkReply *reply)
{
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // -1 stands for a length not declared: it passes the "too large" tests, and stays distinct
    // from a true 0.
    return length.isValid() ? length.toLongLong() : -1;
}

// The package's file-name ending, so that an installer keeps its ".exe".
QString packageSuffix(const QUrl &url)
{
    const QString name = url.fileName();
    // The double ending is named on its own, else "app.tar.gz" would keep only ".gz". A name
    // without a fitting ending gives no suffix.
    static const QRegularExpression ending(QStringLiteral("(\\.tar\\.gz|\\.[A-Za-z0-9]{1,8})$"));
    const auto match = ending.match(name);
    return match.hasMatch() ? match.captured(1) : QString();
}

// The release tool signs "CorvaneCaseManager {version} {file}", naming the version and the
// package file the manifest offers. Nothing else passes: minisign's own default comment
// ("timestamp:… file:…") would let an old genuine package pose as a version that is a
// number in it.
bool signedForOffer(const QByteArray &comment, const UpdateOffer &offer)
{
    const QString file = QUrl(offer.url).fileName(QUrl::FullyDecoded);
    // A URL that ends in "/" has no file name and can match no comment. The comparison is exact,
    // so extra text or other letter case fails.
    return !file.isEmpty()
           && QString::fromUtf8(comment)
                  == QStringLiteral("%1 %2 %3").arg(QString::fromLatin1(identity::productName), offer.version, file);
}

// Runs on the download's own thread.
// Fetches the package into `file` with its progress; empty when it arrived whole.
QString downloadPackage(const UpdaterConfig &config, const QUrl &url, QFile &file,
                        const std::function<void(const UpdateEvent &)> &post)
{
    // A network manager belongs to the thread that made it, so the worker cannot borrow the
    // Updater's.
    QNetworkAccessManager network;
    network.setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
    QNetworkReply *reply = network.get(makeRequest(url, config));
    auto guard = std::make_shared<Guard>();
    guardRedirects(reply, url, guard);
    bool started = false;
    qint64 received = 0;
    const auto start = [&] {
        // Posts Started once. It is called at the first piece and again at the end, so that a
        // package without a body still gets Started before Finished.
        if (std::exchange(started, true))
            return;
        const qint64 length = declaredLength(reply);
        UpdateEvent event{UpdateEvent::Kind::Started};
        if (length >= 0)
            event.contentLength = length;
        post(event);
    };
    requireMinimumRate(reply, config.minPackageBytesPerSecond, config.rateWindowMs, [reply, guard] {
        guard->refuse(reply, QStringLiteral("下載更新檔的速度過慢，已停止下載，請稍後再試"));
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Tested before anything is written, so an error page never lands in the package file.
        if (status.toInt() != 200) {
            guard->refuse(reply, QStringLiteral("更新伺服器回應錯誤（HTTP %1）").arg(status.toInt()));
            return;
        }
        // Stops an honest server before the first write; the running count below catches one that
        // declares no length or a wrong one.
        if (declaredLength(reply) > config.maxPackageBytes) {
            guard->refuse(reply, QStringLiteral("更新檔過大，已停止下載"));
            return;
        }
        start();
        const QByteArray piece = reply->readAll();
        received += piece.size();
        if (received > config.maxPackageBytes) {
            guard->refuse(reply, QStringLiteral("更新檔過大，已停止下載"));
            return;
        }
        if (file.write(piece) != piece.size()) {
            guard->refuse(reply, QStringLiteral("無法寫入暫存的更新檔：%1").arg(file.errorString()));
            return;
        }
        // Progress carries the size of this piece, not the total so far.
        post({UpdateEvent::Kind::Progress, std::nullopt, piece.size()});
    });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The program may end while a download runs.
    QTimer poll;
    // requestInterruption() only sets a flag and does not wake the event loop, so the flag is
    // polled. The refusal aborts the reply, its finished signal ends the loop, and the function
    // returns the reason.
    QObject::connect(&poll, &QTimer::timeout, reply, [&] {
        if (QThread::currentThread()->isInterruptionRequested())
            guard->refuse(reply, QStringLiteral("下載已取消"));
    });
    poll.start(100);
    // A reply that has already finished will not emit the signal again, and exec() would then wait
    // for ever.
    if (!reply->isFinished())
        loop.exec();
    poll.stop();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The status is tested again because an answer without a body never reaches the readyRead
    // handler.
    if (!guard->refused.isEmpty() || reply->error() != QNetworkReply::NoError || status.toInt() != 200)
        return networkFailure(reply, guard->refused);
    const qint64 length = declaredLength(reply);
    // Without a declared length a cut-off body cannot be noticed here; the signature check comes
    // later.
    if (length >= 0 && received != length)
        return kInterrupted;
    start();
    // The signature check opens the file by its path, so bytes still in the QFile's buffer must
    // reach it first.
    if (!file.flush())
        return QStringLiteral("無法寫入暫存的更新檔：%1").arg(file.errorString());
    post({UpdateEvent::Kind::Finished});

    return {};
}

// Runs on the download's thread, the install step included. The cheap checks come first, so a bad
// offer or a missing key costs no download. Returns the reason for a failure, or an empty text.
QString downloadCheckInstall(const UpdaterConfig &config, const UpdateOffer &offer, const InstallStep &install,
                             const std::function<void(const UpdateEvent &)> &post)
{
    if (const QString problem = updateUrlProblem(offer.url); !problem.isEmpty())
        return problem;
    // updateUrlProblem lets plain http through only for this computer, so asking for http here
    // means a local address.
    if (config.packagesFromThisComputerOnly && QUrl(offer.url).scheme() != u"http")
        return QStringLiteral("更新網址有誤");
    // Checked here as well as in check(), since the offer comes from the caller. An equal version
    // is refused too.
    if (compareVersions(offer.version, config.currentVersion) <= 0)
        return QStringLiteral("提供的版本（%1）並不比目前的版本（%2）新，已停止更新").arg(offer.version, config.currentVersion);
    const auto key = readMinisignPublicKey(config.publicKey);
    if (!key)
        return kNoKey;
    const QUrl url(offer.url, QUrl::StrictMode);
    const QString folder = config.downloadFolder.isEmpty() ? QDir::tempPath() : config.downloadFolder;
    // Until auto-removal is switched off below, each early return deletes the file along with this
    // object.
    auto file = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/corvane-update-XXXXXX") + packageSuffix(url));
    if (!file->open())
        return QStringLiteral("無法建立暫存的更新檔：%1").arg(file->errorString());

    if (const QString failed = downloadPackage(config, url, *file, post); !failed.isEmpty())
        return failed;

    const QString package = file->fileName();
    QByteArray comment;
    if (const QString refused = verifyMinisignFile(*key, offer.signature, package, &comment); !refused.isEmpty())
        return refused;
    // The feed itself is not signed: the signed comment must name the version and file it
    // offers, so an older genuine package cannot be passed off as a newer one.
    if (!signedForOffer(comment, offer))
        return QStringLiteral("更新檔簽章上的版本與更新資訊不符，已停止更新");
    // QTemporaryFile::close() keeps its handle open for writing until the object goes,
    // and Windows starts no program from a file held so.
    file->setAutoRemove(false);
    // From here on the file outlives its object, and deleting it is up to the code below.
    file.reset();
    const InstallOutcome outcome = install(package, offer);
    // After an error the package goes even if the step asked to keep it.
    if (!outcome.error.isEmpty() || !outcome.keepPackage)
        QFile::remove(package);
    return outcome.error;
}

} // namespace

QString updateUrlProblem(const QString &url)
{
    switch (secureOrLoopback(url)) {
    case UrlVerdict::Allowed:
        return {};
    case UrlVerdict::Malformed:
        return QStringLiteral("更新網址有誤");
    case UrlVerdict::NotHttps:
        break;
    }
    return QStringLiteral("更新網址必須以 https:// 開頭");
}

Updater::Updater(UpdaterConfig config, QObject *parent) : QObject(parent), m_config(std::move(config)) {}

// The disconnect drops the finished handler, so `done` is not called and the thread must be
// deleted here. A running download notices the request within about 100 ms, but an install step
// under way is waited for to its end.
Updater::~Updater()
{
    if (m_download) {
        m_download->disconnect(this);
        m_download->requestInterruption();
        m_download->wait();
        delete m_download;
    }
}

void Updater::check(std::function<void(UpdateCheckResult)> done)
{
    // Queued, so that `done` never runs before check() has returned, just as with a real answer.
    // If the Updater goes first, the call is dropped.
    const auto fail = [this, done](const QString &why) {
        QMetaObject::invokeMethod(this, [done, why] { done({std::nullopt, why}); }, Qt::QueuedConnection);
    };
    // Without a key nothing could be installed: do not even ask.
    if (!readMinisignPublicKey(m_config.publicKey))
        return fail(kNoKey);
    if (const QString problem = updateUrlProblem(m_config.feedUrl); !problem.isEmpty())
        return fail(problem);
    if (!m_network) {
        m_network = new QNetworkAccessManager(this);
        m_network->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
    }
    const QUrl url(m_config.feedUrl, QUrl::StrictMode);
    QNetworkReply *reply = m_network->get(makeRequest(url, m_config));
    auto guard = std::make_shared<Guard>();
    guardRedirects(reply, url, guard);
    const auto tooLarge = [this, reply, guard](qint64 size) {
        if (size > m_config.maxManifestBytes)
            guard->refuse(reply, QStringLiteral("更新資訊過大，已拒收"));
    };
    // The declared size is tested as soon as the headers arrive, the received size with each
    // progress signal.
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, tooLarge] { tooLarge(declaredLength(reply)); });
    limitDuration(reply, m_config.manifestDeadlineMs, [reply, guard] {
        guard->refuse(reply, QStringLiteral("更新伺服器沒有回應，請稍後再試"));
    });
    connect(reply, &QNetworkReply::downloadProgress, reply, [tooLarge](qint64 received, qint64) { tooLarge(received); });
    connect(reply, &QNetworkReply::finished, this, [this, reply, guard, done] {
        // Deferred deletion is set up first so that it covers each return below; the reply stays
        // readable until control is back in the event loop.
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!guard->refused.isEmpty() || reply->error() != QNetworkReply::NoError || status.toInt() != 200) {
            done({std::nullopt, networkFailure(reply, guard->refused)});
            return;
        }
        // Takes at most one byte more than the limit into memory, however much has arrived.
        const ManifestReading reading = readReleaseManifest(reply->read(m_config.maxManifestBytes + 1));
        if (!reading.manifest) {
            done({std::nullopt, reading.error});
            return;
        }
        const ReleaseManifest &manifest = *reading.manifest;
        const auto package = manifest.platforms.find(m_config.platform);
        // A version that is not newer and a release without a package for this platform end alike:
        // no offer and no error.
        if (compareVersions(manifest.version, m_config.currentVersion) <= 0 || package == manifest.platforms.end()) {
            done({});
            return;
        }
        // The URL and signature are passed on unchecked; downloadCheckInstall tests them.
        done({UpdateOffer{m_config.currentVersion, manifest.version, manifest.notes, manifest.pubDate,
                          package->second.url, package->second.signature},
              {}});
    });
}

void Updater::downloadAndInstall(const UpdateOffer &offer, InstallStep install,
                                 std::function<void(const UpdateEvent &)> events, std::function<void(QString)> done)
{
    // One download at a time. The running one is left alone, and the refusal is queued so that
    // `done` does not run inside this call.
    if (m_download) {
        QMetaObject::invokeMethod(
            this, [done] { done(QStringLiteral("更新正在下載中")); }, Qt::QueuedConnection);
        return;
    }
    // Written by the worker and read only after the thread has finished, so it needs no lock.
    auto result = std::make_shared<QString>();
    QPointer<Updater> home(this);
    // Called on the worker thread. Events are queued to the same object as the finished signal, so
    // they arrive in order and before `done`.
    const auto post = [home, events](const UpdateEvent &event) {
        if (home)
            QMetaObject::invokeMethod(home, [events, event] { events(event); }, Qt::QueuedConnection);
    };
    // The worker gets its own copies of the configuration and the offer.
    m_download = QThread::create([config = m_config, offer, install = std::move(install), post, result] {
        *result = downloadCheckInstall(config, offer, install, post);
    });
    connect(m_download, &QThread::finished, this, [this, result, done] {
        m_download->deleteLater();
        // Cleared before `done` runs, so that `done` may start another download.
        m_download = nullptr;
        done(*result);
    });
    m_download->start();
}

} // namespace corvane
