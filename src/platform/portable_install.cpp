#include "platform/portable_install.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#endif

namespace corvane {

namespace {

bool isPortableFolder(const QString &folder)
{
    return QFileInfo(QDir(folder).filePath(QString::fromLatin1(kPortableMarker))).isFile();
}

// Exchanges two folders in one step where the system can; else by two renames, put back
// when the second fails.
bool swapFolders(const QString &a, const QString &b)
{
#ifdef Q_OS_LINUX
    if (::renameat2(AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD, QFile::encodeName(b).constData(),
                    RENAME_EXCHANGE)
        == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    const QString aside = a + QStringLiteral(".swap");
    if (!QDir().rename(a, aside))
        return false;
    if (!QDir().rename(b, a)) {
        QDir().rename(aside, a);
        return false;
    }
    // The old version stays at `aside` if it cannot take b's place; the new one is in.
    QDir().rename(aside, b);
    return true;
}

} // namespace

std::optional<QString> portableInstallRoot(const QString &executablePath)
{
    const QFileInfo exe(executablePath);
    QDir bin = exe.absoluteDir();
    if (bin.dirName() != u"bin" || !bin.cdUp())
        return std::nullopt;
    const QString root = bin.absolutePath();
    if (!isPortableFolder(root))
        return std::nullopt;
    return root;
}

QString previousPortableFolder(const QString &root)
{
    return QDir::cleanPath(root) + QStringLiteral(".previous");
}

QString installPortablePackage(const QString &package, const QString &root, const QString &executable)
{
    const QFileInfo rootInfo(QDir::cleanPath(root));
    const QString parent = rootInfo.absolutePath();
    // Unpacked beside the install folder, so the swap is a rename on one drive.
    QTemporaryDir staging(parent + QStringLiteral("/.") + rootInfo.fileName() + QStringLiteral(".update-XXXXXX"));
    if (!staging.isValid())
        return QStringLiteral("沒有權限寫入程式所在的資料夾（%1），無法更新").arg(QDir::toNativeSeparators(parent));

    QProcess tar;
    tar.start(QStringLiteral("tar"), {QStringLiteral("-xzf"), package, QStringLiteral("-C"), staging.path(),
                                      QStringLiteral("--no-same-owner")});
    if (!tar.waitForFinished(10 * 60 * 1000) || tar.exitStatus() != QProcess::NormalExit || tar.exitCode() != 0)
        return QStringLiteral("無法解開更新檔：%1")
            .arg(QString::fromLocal8Bit(tar.readAllStandardError()).trimmed().section(u'\n', 0, 0));

    const QStringList tops = QDir(staging.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    const QString unpacked = tops.size() == 1 ? QDir(staging.path()).filePath(tops.first()) : QString();
    const QFileInfo program(unpacked + QStringLiteral("/bin/") + executable);
    if (unpacked.isEmpty() || !isPortableFolder(unpacked) || !program.isFile() || !program.isExecutable())
        return QStringLiteral("更新檔的內容不完整，已停止更新");

    const QString previous = previousPortableFolder(rootInfo.absoluteFilePath());
    // An older kept version: the running one is known to start, so that one may go.
    if (QFileInfo::exists(previous) && !QDir(previous).removeRecursively())
        return QStringLiteral("無法移除舊版本的資料夾（%1）").arg(QDir::toNativeSeparators(previous));
    if (!swapFolders(rootInfo.absoluteFilePath(), unpacked))
        return QStringLiteral("無法換上新版本（%1）").arg(QDir::toNativeSeparators(rootInfo.absoluteFilePath()));
    // `unpacked` now holds the running version; keep it until the new one has started,
    // where it is if it cannot move.
    if (!QDir().rename(unpacked, previous))
        staging.setAutoRemove(false);
    return {};
}

void removePreviousPortableVersion(const QString &root)
{
    const QString previous = previousPortableFolder(root);
    // Only a folder this program left there.
    if (isPortableFolder(previous))
        QDir(previous).removeRecursively();
}

} // namespace corvane
