#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace corvane::test {

// A folder of this machine mounted several times over sshfs, as computers of a shop reach
// one NAS: its own sshd on a free port of 127.0.0.1 with a host key, a client key and a
// configuration in a temporary folder. Every step is bounded in time; the destructor
// unmounts everything and stops the server, also after a failure.
class SshfsMounts {
public:
    SshfsMounts(const QString &folder, int count, const QStringList &sshfsOptions = {});
    ~SshfsMounts();
    SshfsMounts(const SshfsMounts &) = delete;
    SshfsMounts &operator=(const SshfsMounts &) = delete;

    // Empty when the mounts are there; else why not (no /dev/fuse, a tool missing, ...).
    const QString &whyNot() const { return m_whyNot; }
    const QString &mount(int i) const { return m_mounts.at(static_cast<size_t>(i)); }

private:
    bool start(const QString &folder, int count, const QStringList &sshfsOptions);
    bool run(const QString &program, const QStringList &arguments, int timeoutMs);

    QTemporaryDir m_work;
    QProcess m_server;
    std::vector<QString> m_mounts;
    QString m_whyNot;
};

} // namespace corvane::test
