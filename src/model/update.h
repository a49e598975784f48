#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>

namespace corvane {

// Compares release versions such as "1.1.10" and "1.2.0-beta.2" part by part as numbers;
// a pre-release sorts before its release, build metadata after "+" is ignored and a
// leading "v" is allowed. Negative, zero or positive like strcmp.
int compareVersions(const QString &a, const QString &b);
// A version the comparison understands: numeric parts, then optionally "-" and a suffix.
bool isVersion(const QString &text);

// One package of a release: where to fetch it and its minisign signature (the signature
// file's text, Base64-encoded as the release feed carries it).
struct ReleasePackage {
    QString url;
    QByteArray signature;
};

// The release feed's manifest (latest.json) of the newest published release.
struct ReleaseManifest {
    QString version;
    QString notes;
    QString pubDate;
    std::map<QString, ReleasePackage> platforms; // "linux-x86_64", "windows-x86_64", …
};

struct ManifestReading {
    std::optional<ReleaseManifest> manifest;
    QString error; // set when there is no manifest
};
ManifestReading readReleaseManifest(const QByteArray &json);

// What a download reports while it runs.
struct UpdateEvent {
    enum class Kind { Started, Progress, Finished };
    Kind kind = Kind::Progress;
    std::optional<qint64> contentLength; // Started: the package's size when the server says it
    qint64 chunkLength = 0;              // Progress: bytes of this piece
};

// Turns the events into whole percents: nothing while the size is unknown, 100 at the end.
class UpdateProgress {
public:
    std::optional<int> take(const UpdateEvent &event);

private:
    qint64 m_downloaded = 0;
    qint64 m_total = 0;
};

} // namespace corvane
