/*
 * Loads libzip on first use and hands out its table of function pointers, or throws when loading
 * failed.
 */
#include "storage/zip_library.h"

#include "storage/loaded_library.h"
#include "storage/storage_error.h"

#include <optional>

namespace corvane {

namespace {

// The name the system loads it by, from the build (libzip.so.4 on Debian 12).
QString libraryName()
{
#if defined(CORVANE_LIBZIP_FILE)
    return QStringLiteral(CORVANE_LIBZIP_FILE);
#else
    // Without a name from the build, QLibrary adds the platform's prefix and suffix.
    return QStringLiteral("zip");
#endif
}

LoadedLibrary<ZipLibrary> load()
{
    return loadLibrary<ZipLibrary>(libraryName(), [](QLibrary &library, ZipLibrary &functions) -> QString {
        CORVANE_ZIP_FUNCTIONS(CORVANE_RESOLVE_FUNCTION)
        return {};
    });
}

} // namespace

const ZipLibrary &zipLibrary()
{
    // Initialised once, also under concurrent calls. A problem stays for the life of the process,
    // and each later call throws it again.
    static const LoadedLibrary<ZipLibrary> loaded = load();
    if (!loaded.problem.isEmpty())
        throw StorageError(QStringLiteral("無法載入備份所需的 zip 程式庫（%1），請重新安裝案務簿").arg(loaded.problem));
    return loaded.functions;
}

} // namespace corvane
