/*
 * Gives tests a real temporary directory to write, read and probe by relative path, and captures a
 * folder tree as a sorted map that two moments can be compared by.
 */
#include "support/temp_folder.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace corvane::test {

// `m_path` is taken from `m_dir`, so `m_dir` must stay declared first in the class.
TempFolder::TempFolder() : m_path(m_dir.path())
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot make a temporary folder");
}

void TempFolder::write(const QString &relative, const QByteArray &bytes) const
{
    const QString target = file(relative);
    // Missing parent folders are created first, because opening a file for writing does not create
    // them.
    QDir().mkpath(QFileInfo(target).path());
    QFile f(target);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write test file");
}

QByteArray TempFolder::read(const QString &relative) const
{
    QFile f(file(relative));
    // A missing file reads the same as an empty one; use exists() to tell them apart.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool TempFolder::exists(const QString &relative) const
{
    return QFileInfo::exists(file(relative));
}

TempFolder::Snapshot TempFolder::snapshotOf(const QString &root)
{
    Snapshot files;
    QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(root).relativeFilePath(path);
        if (QFileInfo(path).isDir()) {
            // The slash keeps empty folders in the comparison.
            files[relative + u'/'] = QByteArray();
        } else {
            QFile file(path);
            files[relative] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
        }
    }
    return files;
}

} // namespace corvane::test
