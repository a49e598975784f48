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

} // namespace corvane
