#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace corvane {

// The failure text of a file command, as the storage layer shows it.
class FileCommandError : public std::runtime_error {
public:
    explicit FileCommandError(const QString &text)
        : std::runtime_error(text.toStdString()), m_text(text) {}
    const QString &text() const { return m_text; }

private:
    QString m_text;
};

// The steps of an atomic write, named so a test can fail any one of them.
enum class WriteStep { CreateTemp, Write, Fsync, Close, Rename, SyncFolder };

// The ten file operations on the data folder. Every operation confines `path` to
// `root` first; nothing is cached between calls.
class FileCommands {
public:
    // Returns an OS error number to fail the step with, or 0 to let it run. A failure
    // injected at Write writes half the bytes first (a short write).
    using FaultInjector = std::function<int(WriteStep)>;

    void setFaultInjector(FaultInjector injector) { m_fault = std::move(injector); }

    QString mobileDataRoot() const;
    void mkdir(const QString &root, const QString &path) const;
    QStringList listFiles(const QString &root, const QString &path) const;
    QStringList listDirs(const QString &root, const QString &path) const;
    void writeBytes(const QString &root, const QString &path, const QByteArray &bytes) const;
    std::optional<QByteArray> readBytes(const QString &root, const QString &path) const;
    void writeText(const QString &root, const QString &path, std::string_view utf8) const;
    // The text as UTF-8; a byte-order mark stays in front.
    std::optional<std::string> readText(const QString &root, const QString &path) const;
    bool exists(const QString &root, const QString &path) const;
    void remove(const QString &root, const QString &path) const;

    // The hidden name the write goes through before it replaces `name`.
    static QString temporaryName(const QString &name);

private:
    void writeAtomically(const QString &root, const QString &path, const char *data,
                         qsizetype size) const;
    int fault(WriteStep step) const { return m_fault ? m_fault(step) : 0; }

    FaultInjector m_fault;
};

// "The description (os error N)", the shape callers recognise.
QString osErrorText(int code);

} // namespace corvane
