#pragma once

#include <QString>

#include <stdexcept>

namespace corvane {

// A failure the user is shown as it stands: the message is Traditional Chinese.
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

enum class StorageErrorCode { Io, InvalidPath, Conflict };

class StorageError : public AppError {
public:
    explicit StorageError(const QString &message, StorageErrorCode code = StorageErrorCode::Io)
        : AppError(message), m_code(code) {}
    StorageErrorCode code() const { return m_code; }
    // "io", "invalid-path" or "conflict".
    QString codeName() const;

private:
    StorageErrorCode m_code;
};

} // namespace corvane
