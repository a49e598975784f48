/*
 * Turns an error's code into a short text name; Io leaves the switch and takes the final return.
 */
#include "storage/storage_error.h"

namespace corvane {

QString StorageError::codeName() const
{
    switch (m_code) {
    case StorageErrorCode::InvalidPath:
        return QStringLiteral("invalid-path");
    case StorageErrorCode::Conflict:
        return QStringLiteral("conflict");
    case StorageErrorCode::Io:
        break;
    }
    return QStringLiteral("io");
}

} // namespace corvane
