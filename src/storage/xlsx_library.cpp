/*
 * Loads libxlsxwriter on first use and hands out its table of function pointers, or throws when
 * loading failed.
 */
#include "storage/xlsx_library.h"

#include "storage/loaded_library.h"
#include "storage/storage_error.h"

namespace corvane {

namespace {

// The name the system loads it by, from the build (libxlsxwriter.so.4 on Debian 12).
QString libraryName()
{
#if defined(CORVANE_XLSXWRITER_FILE)
    return QStringLiteral(CORVANE_XLSXWRITER_FILE);
#else
    // A bare name leaves the platform's prefix and suffix to QLibrary.
    return QStringLiteral("xlsxwriter");
#endif
}

LoadedLibrary<XlsxLibrary> load()
{
    return loadLibrary<XlsxLibrary>(libraryName(), [](QLibrary &library, XlsxLibrary &functions) -> QString {
        CORVANE_XLSX_FUNCTIONS(CORVANE_RESOLVE_FUNCTION)
        return {};
    });
}

} // namespace

const XlsxLibrary &xlsxLibrary()
{
    // Runs once, even with several threads calling. A reported problem is kept as well: later
    // calls throw again without another try.
    static const LoadedLibrary<XlsxLibrary> loaded = load();
    if (!loaded.problem.isEmpty())
        throw StorageError(QStringLiteral("無法載入寫 Excel 檔所需的程式庫（%1），請重新安裝案務簿，或改存成 CSV")
                               .arg(loaded.problem));
    return loaded.functions;
}

} // namespace corvane
