/*
 * Adds a code to storage failures so that a catcher can tell a refused save from other trouble;
 * without one they are Io.
 */
#pragma once

#include "model/errors.h"

namespace corvane {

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
