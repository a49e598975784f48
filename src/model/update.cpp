/*
 * Decides which of two versions is newer, reads the release feed's manifest and turns download
 * events into percents. Version texts go through one parser, so a text accepted by isVersion is
 * also one that compareVersions can order, and a manifest is refused unless its version passes
 * that test. Comparison goes by the numeric parts first and by the pre-release suffix only when
 * those are equal. UpdateProgress is the only part that keeps state between calls.
 */
#include "model/update.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace corvane {

namespace {

struct Version {
    QList<qulonglong> parts;
    QStringList pre; // empty: a release
};

// "v1.2.0-beta.2+5" gives the parts 1, 2, 0 and the suffix "beta", "2". One bad part makes the
// whole text unreadable.
std::optional<Version> parseVersion(QString text)
{
    text = text.trimmed();
    if (text.startsWith(u'v') || text.startsWith(u'V'))
        text.remove(0, 1);
    // Build metadata goes first because it may contain a "-" itself: "1.2.0+a-b" is a release, not
    // a pre-release.
    if (const qsizetype plus = text.indexOf(u'+'); plus >= 0)
        text.truncate(plus);
    Version v;
    QString core = text;
    if (const qsizetype dash = text.indexOf(u'-'); dash >= 0) {
        core = text.left(dash);
        v.pre = text.mid(dash + 1).split(u'.');
        // "1.0-" splits into one empty identifier and is refused here, so an empty `pre` can only
        // mean a release.
        for (const QString &id : v.pre)
            if (id.isEmpty())
                return std::nullopt;
    }
    // At most 18 digits fit in 64 bits, so the conversion below cannot overflow. An empty part, as
    // in "1..2" or an empty text, does not match either.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,18}$"));
    for (const QString &part : core.split(u'.')) {
        if (!digits.match(part).hasMatch())
            return std::nullopt;
        v.parts << part.toULongLong();
    }
    return v;
}

int sign(qlonglong d) { return d < 0 ? -1 : d > 0 ? 1 : 0; }

// Identifiers are compared from the left and the first difference decides: "beta.2" comes before
// "beta.10" because both second identifiers are read as numbers.
int comparePre(const QStringList &a, const QStringList &b)
{
    if (a.isEmpty() || b.isEmpty())
        return sign(qlonglong(b.size() > 0) - qlonglong(a.size() > 0)); // a release beats its pre-release
    for (qsizetype i = 0; i < std::min(a.size(), b.size()); ++i) {
        bool aNum = false, bNum = false;
        const qulonglong x = a[i].toULongLong(&aNum), y = b[i].toULongLong(&bNum);
        if (aNum && bNum) {
            if (x != y)
                return x < y ? -1 : 1;
        } else if (aNum != bNum) {
            return aNum ? -1 : 1; // numbers before words
        } else if (const int c = a[i].compare(b[i]); c != 0) {
            return sign(c);
        }
    }
    // With all shared identifiers equal, the shorter list is older: "beta" before "beta.1".
    return sign(a.size() - b.size());
}

} // namespace

bool isVersion(const QString &text)
{
    return parseVersion(text).has_value();
}

int compareVersions(const QString &a, const QString &b)
{
    const auto x = parseVersion(a), y = parseVersion(b);
    // Two unreadable texts compare as equal, 0 - 0.
    if (!x || !y) // an unreadable version is older than any readable one
        return sign(qlonglong(x.has_value()) - qlonglong(y.has_value()));
    for (qsizetype i = 0; i < std::max(x->parts.size(), y->parts.size()); ++i) {
        // Missing parts count as 0, so "1.2" equals "1.2.0".
        const qulonglong p = i < x->parts.size() ? x->parts[i] : 0;
        const qulonglong q = i < y->parts.size() ? y->parts[i] : 0;
        if (p != q)
            return p < q ? -1 : 1;
    }
    return comparePre(x->pre, y->pre);
}

ManifestReading readReleaseManifest(const QByteArray &json)
{
    const QString broken = QStringLiteral("更新資訊格式有誤");
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return {std::nullopt, broken};
    const QJsonObject root = doc.object();
    ReleaseManifest manifest;
    // A missing or non-string value reads as an empty string, which isVersion then refuses; for
    // notes and date below, empty is accepted.
    manifest.version = root.value(u"version").toString();
    if (!isVersion(manifest.version))
        return {std::nullopt, QStringLiteral("更新資訊的版本號有誤")};
    manifest.notes = root.value(u"notes").toString();
    manifest.pubDate = root.value(u"pub_date").toString();
    // Missing platforms give an empty map and still a valid manifest, so whoever looks up a
    // platform must expect to find none.
    const QJsonObject platforms = root.value(u"platforms").toObject();
    for (auto it = platforms.begin(); it != platforms.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        const QString url = entry.value(u"url").toString();
        const QString signature = entry.value(u"signature").toString();
        if (url.isEmpty() || signature.isEmpty())
            continue; // an incomplete entry is as good as none
        manifest.platforms[it.key()] = {url, signature.toLatin1()};
    }
    return {manifest, {}};
}

// Started must come before the pieces, since it brings the size. It does not reset the bytes
// counted, so each download needs its own object.
std::optional<int> UpdateProgress::take(const UpdateEvent &event)
{
    switch (event.kind) {
    case UpdateEvent::Kind::Started:
        m_total = event.contentLength.value_or(0);
        return std::nullopt;
    case UpdateEvent::Kind::Progress:
        // Bytes are counted even while the size is unknown; the zero check then avoids a division
        // by zero.
        m_downloaded += event.chunkLength;
        if (m_total == 0)
            return std::nullopt;
        // 512 of 2048 bytes give 25; halves round up, so 1 of 200 gives 1.
        return int(std::lround(double(m_downloaded) / double(m_total) * 100.0));
    case UpdateEvent::Kind::Finished:
        return 100;
    }
    return std::nullopt;
}

} // namespace corvane
