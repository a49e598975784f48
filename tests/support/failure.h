#pragma once

#include "storage/storage_error.h"

#include <QString>

#include <functional>

namespace corvane::test {

// The message the call fails with, or an empty text when it does not fail.
inline QString failureOf(const std::function<void()> &call, StorageErrorCode *code = nullptr)
{
    try {
        call();
    } catch (const StorageError &e) {
        if (code)
            *code = e.code();
        return e.message();
    } catch (const AppError &e) {
        return e.message();
    }
    return {};
}

} // namespace corvane::test
