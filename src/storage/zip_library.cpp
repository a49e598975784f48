#include "storage/zip_library.h"

#include "storage/storage_error.h"

#include <QLibrary>

#include <optional>

namespace corvane {

namespace {

// The name the system loads it by, from the build (libzip.so.4 on Debian 12).
QString libraryName()
{
#if defined(CORVANE_LIBZIP_FILE)
    return QStringLiteral(CORVANE_LIBZIP_FILE);
#else
    return QStringLiteral("zip");
#endif
}

struct Loaded {
    ZipLibrary functions;
    QString problem; // why it could not be loaded; empty once it is
};

Loaded load()
{
    Loaded loaded;
    QLibrary library(libraryName());
    if (!library.load()) {
        loaded.problem = library.errorString();
        return loaded;
    }
#define CORVANE_ZIP_RESOLVE(name)                                                                                      \
    loaded.functions.name = reinterpret_cast<decltype(&::name)>(library.resolve(#name));                               \
    if (!loaded.functions.name) {                                                                                      \
        loaded.problem = QStringLiteral(#name);                                                                         \
        return loaded;                                                                                                 \
    }
    CORVANE_ZIP_FUNCTIONS(CORVANE_ZIP_RESOLVE)
#undef CORVANE_ZIP_RESOLVE
    return loaded; // the library stays loaded: a QLibrary unloads only when asked
}

} // namespace

const ZipLibrary &zipLibrary()
{
    static const Loaded loaded = load();
    if (!loaded.problem.isEmpty())
        throw StorageError(QStringLiteral("無法載入備份所需的 zip 程式庫（%1），請重新安裝案務簿").arg(loaded.problem));
    return loaded.functions;
}

} // namespace corvane
