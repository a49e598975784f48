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

// What lies at a path, links never followed: the installer removes or renames only
// real folders that carry the portable marker.
enum class Found { Nothing, OurFolder, SomethingElse };

Found lookAt(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || info.isJunction())
        return Found::SomethingElse; // dangling ones too
    if (!info.exists())
        return Found::Nothing;
    if (!info.isDir())
        return Found::SomethingElse;
    const QFileInfo marker(QDir(path).filePath(QString::fromLatin1(kPortableMarker)));
    return marker.isFile() && !marker.isSymLink() ? Found::OurFolder : Found::SomethingElse;
}

bool isPortableFolder(const QString &folder)
{
    return lookAt(folder) == Found::OurFolder;
}

// A rename that never replaces what lies at `to`.
bool renameNoReplace(const QString &from, const QString &to)
{
#ifdef Q_OS_LINUX
    if (::renameat2(AT_FDCWD, QFile::encodeName(from).constData(), AT_FDCWD, QFile::encodeName(to).constData(),
                    RENAME_NOREPLACE)
        == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    if (lookAt(to) != Found::Nothing)
        return false;
    return QDir().rename(from, to);
}

// A name beside `path` where nothing lies yet.
QString freeNameBeside(const QString &path, const QString &ending)
{
    QString candidate = path + ending;
    for (int n = 2; lookAt(candidate) != Found::Nothing; ++n)
        candidate = path + ending + u'-' + QString::number(n);
    return candidate;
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
    const QString aside = freeNameBeside(a, QStringLiteral(".swap"));
    if (!renameNoReplace(a, aside))
        return false;
    if (!renameNoReplace(b, a)) {
        renameNoReplace(aside, a);
        return false;
    }
    // The old version stays at `aside` if it cannot take b's place; the new one is in.
    renameNoReplace(aside, b);
    return true;
}

QString notOurs(const QString &path)
{
    return QStringLiteral("程式資料夾旁的 %1 不是本程式留下的版本資料夾，為了安全已停止更新；請把它移到別處後再試")
        .arg(QDir::toNativeSeparators(path));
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

    const QString installed = rootInfo.absoluteFilePath();
    if (lookAt(installed) != Found::OurFolder)
        return notOurs(installed);
    const QString previous = previousPortableFolder(installed);
    // An older kept version: the running one is known to start, so that one may go. Only
    // a real folder of ours; a link there is never followed, anything else stays as it is.
    switch (lookAt(previous)) {
    case Found::Nothing:
        break;
    case Found::OurFolder:
        if (!QDir(previous).removeRecursively())
            return QStringLiteral("無法移除舊版本的資料夾（%1）").arg(QDir::toNativeSeparators(previous));
        break;
    case Found::SomethingElse:
        return notOurs(previous);
    }
    if (!swapFolders(installed, unpacked))
        return QStringLiteral("無法換上新版本（%1）").arg(QDir::toNativeSeparators(installed));
    // `unpacked` now holds the running version; keep it until the new one has started,
    // where it is if it cannot move.
    if (!renameNoReplace(unpacked, previous))
        staging.setAutoRemove(false);
    return {};
}

void removePreviousPortableVersion(const QString &root)
{
    const QString previous = previousPortableFolder(root);
    // Only a real folder this program left there, never what a link points at.
    if (lookAt(previous) == Found::OurFolder)
        QDir(previous).removeRecursively();
}

} // namespace corvane
