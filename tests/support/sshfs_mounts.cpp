/*
 * Mounts one folder several times through sshfs, so that a single machine can act as several
 * clients of a file server. On Linux the constructor makes throwaway keys, starts a private sshd
 * on loopback, waits until it accepts connections and then mounts. Each step depends on the one
 * before, and the first failure ends the setup with a reason in m_whyNot. The destructor takes
 * down whatever was set up, also after a partial start. On Windows nothing is started and the
 * reason is set at once.
 */
#include "support/sshfs_mounts.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#ifdef Q_OS_WIN

namespace corvane::test {

// sshfs is how a Linux computer mounts the shop's NAS; Windows reaches it over SMB.
SshfsMounts::SshfsMounts(const QString &, int, const QStringList &)
    : m_whyNot(QStringLiteral("sshfs mounts are a Linux client's; a Windows computer reaches a NAS over SMB"))
{
}

SshfsMounts::~SshfsMounts() = default;

} // namespace corvane::test

#else

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace corvane::test {

namespace {

// A port of 127.0.0.1 that nobody listens on just now.
int freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    // The port is left at 0, which makes the kernel pick a free one; getsockname then tells which.
    // The socket is closed again so that sshd can bind that port. A return of 0 means failure.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), size) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

bool isFuseMount(const QString &path)
{
    struct statfs st;
    // The mount point is an ordinary directory before sshfs covers it, so its existence proves
    // nothing; the file system type does.
    return ::statfs(QFile::encodeName(path).constData(), &st) == 0 && st.f_type == 0x65735546;
}

QString tool(const QString &name)
{
    QString found = QStandardPaths::findExecutable(name);
    // sshd usually lives in an sbin folder, which an ordinary user's PATH often leaves out. Empty
    // when the program is in neither place.
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    return found;
}

} // namespace

SshfsMounts::SshfsMounts(const QString &folder, int count, const QStringList &sshfsOptions)
{
    // Some steps in start() return false without a reason, such as a failed key copy; the general
    // text covers those and never replaces a more exact one.
    if (!start(folder, count, sshfsOptions) && m_whyNot.isEmpty())
        m_whyNot = QStringLiteral("sshfs could not be mounted");
}

bool SshfsMounts::run(const QString &program, const QStringList &arguments, int timeoutMs)
{
    QProcess process;
    // Error text goes to stderr, so the channels are merged to get it into the message below.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(2000);
        m_whyNot = program + QStringLiteral(" did not finish in time");
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_whyNot = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAll()).trimmed();
        return false;
    }
    return true;
}

bool SshfsMounts::start(const QString &folder, int count, const QStringList &sshfsOptions)
{
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        m_whyNot = QStringLiteral("no usable /dev/fuse");
        return false;
    }
    const QString sshfs = tool(QStringLiteral("sshfs")), sshd = tool(QStringLiteral("sshd")),
                  keygen = tool(QStringLiteral("ssh-keygen"));
    for (const auto &[path, name] : {std::pair{sshfs, "sshfs"}, {sshd, "sshd (openssh-server)"}, {keygen, "ssh-keygen"}}) {
        if (path.isEmpty()) {
            m_whyNot = QStringLiteral("%1 is not installed").arg(QLatin1String(name));
            return false;
        }
    }
    if (!m_work.isValid())
        return false;
    const QString work = m_work.path();
    // The server's privilege separation needs its folder (as root).
    if (::geteuid() == 0)
        QDir().mkpath(QStringLiteral("/run/sshd"));
    // Two key pairs: host_key identifies the server, client_key logs the mounts in.
    if (!run(keygen, {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"), QString(),
                      QStringLiteral("-f"), work + QStringLiteral("/host_key")}, 20000)
        || !run(keygen, {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"), QStringLiteral("-N"),
                         QString(), QStringLiteral("-f"), work + QStringLiteral("/client_key")}, 20000))
        return false;
    // The client's public key becomes the whole list of accepted keys. It is the way in, since the
    // configuration below turns password and keyboard logins off.
    if (!QFile::copy(work + QStringLiteral("/client_key.pub"), work + QStringLiteral("/authorized_keys")))
        return false;
    const int port = freeLoopbackPort();
    if (port == 0) {
        m_whyNot = QStringLiteral("no free port on 127.0.0.1");
        return false;
    }
    QFile config(work + QStringLiteral("/sshd_config"));
    if (!config.open(QIODevice::WriteOnly))
        return false;
    // StrictModes is off because sshd would otherwise refuse the key file over the ownership or
    // modes of the folders above it. The first arg() fills %1 with the port, the second fills both
    // %2 with the work folder.
    config.write(QStringLiteral("Port %1\nListenAddress 127.0.0.1\nHostKey %2/host_key\nAuthorizedKeysFile %2/authorized_keys\n"
                                "PidFile none\nStrictModes no\nUsePAM no\nPasswordAuthentication no\n"
                                "KbdInteractiveAuthentication no\nPermitRootLogin prohibit-password\n"
                                "Subsystem sftp internal-sftp\nLogLevel ERROR\n")
                     .arg(port)
                     .arg(work)
                     .toUtf8());
    config.close();
    m_server.setStandardErrorFile(work + QStringLiteral("/sshd.log"));
    // With -D sshd stays in the foreground, so m_server remains the process that the destructor
    // has to stop. With -e its log goes to stderr and so into sshd.log.
    m_server.start(sshd, {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"), config.fileName()});
    if (!m_server.waitForStarted(10000)) {
        m_whyNot = QStringLiteral("sshd did not start");
        return false;
    }
    // A started process is not yet a listening one, so the port is tried up to 200 times, 50 ms
    // apart, about ten seconds in all.
    for (int i = 0; i < 200 && !accepts(port); ++i) {
        if (m_server.state() != QProcess::Running) {
            m_whyNot = QStringLiteral("sshd stopped at once");
            return false;
        }
        QThread::msleep(50);
    }
    // The login is the user running the tests, because an sshd without root rights cannot switch
    // to another account.
    const passwd *user = ::getpwuid(::geteuid());
    const QString login = QString::fromLocal8Bit(user ? user->pw_name : "root");
    // The host key is new each time, so no known_hosts file could hold it, and /dev/null keeps it
    // out of the user's own. BatchMode makes ssh fail instead of waiting for an answer at a
    // prompt.
    QStringList options{QStringLiteral("IdentityFile=") + work + QStringLiteral("/client_key"),
                        QStringLiteral("StrictHostKeyChecking=no"), QStringLiteral("UserKnownHostsFile=/dev/null"),
                        QStringLiteral("BatchMode=yes"), QStringLiteral("LogLevel=ERROR")};
    options += sshfsOptions;
    for (int i = 0; i < count; ++i) {
        const QString mount = work + QStringLiteral("/mount-%1").arg(i);
        QDir().mkpath(mount);
        // sshfs goes to the background once the mount stands, so run() returns while the mount
        // lives on.
        if (!run(sshfs, {QStringLiteral("-p"), QString::number(port), QStringLiteral("-o"), options.join(u','),
                         login + QStringLiteral("@127.0.0.1:") + folder, mount},
                 30000))
            return false;
        // Noted before the check, so that the destructor also unmounts one that fails it.
        m_mounts.push_back(mount);
        if (!isFuseMount(mount)) {
            m_whyNot = QStringLiteral("%1 is no FUSE mount after sshfs").arg(mount);
            return false;
        }
    }
    return true;
}

SshfsMounts::~SshfsMounts()
{
    // FUSE 3 names its helper fusermount3; the older name is the fallback.
    const QString unmount = tool(QStringLiteral("fusermount3")).isEmpty() ? tool(QStringLiteral("fusermount"))
                                                                          : tool(QStringLiteral("fusermount3"));
    for (const QString &mount : m_mounts) {
        QProcess process;
        // With -z the mount is detached even while a file in it is still open.
        process.start(unmount, {QStringLiteral("-u"), QStringLiteral("-z"), mount});
        if (!process.waitForFinished(20000))
            process.kill();
        process.waitForFinished(2000);
    }
    // The server goes last, since the mounts talk to it until they are detached. It gets five
    // seconds to end by itself before it is killed.
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished(2000);
        }
    }
}

} // namespace corvane::test

#endif
