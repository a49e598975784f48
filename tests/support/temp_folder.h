#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <map>

namespace corvane::test {

// A real folder on disk that disappears after the test.
class TempFolder {
public:
    TempFolder();
    const QString &path() const { return m_path; }
    QString file(const QString &relative) const { return m_path + u'/' + relative; }

    void write(const QString &relative, const QByteArray &bytes) const;
    QByteArray read(const QString &relative) const;
    bool exists(const QString &relative) const;

    // Every file below the folder (hidden ones too) with its bytes, for before/after
    // comparisons.
    using Snapshot = std::map<QString, QByteArray>;
    Snapshot snapshot() const { return snapshotOf(m_path); }
    // The same of any folder; folders are listed as "name/".
    static Snapshot snapshotOf(const QString &root);

private:
    QTemporaryDir m_dir;
    QString m_path;
};

} // namespace corvane::test
