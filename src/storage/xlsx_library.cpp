#include "storage/xlsx_library.h"

#include "storage/storage_error.h"

#include <QLibrary>

namespace corvane {

namespace {

// The name the system loads it by, from the build (libxlsxwriter.so.4 on Debian 12).
QString libraryName()
{
#if defined(CORVANE_XLSXWRITER_FILE)
    return QStringLiteral(CORVANE_XLSXWRITER_FILE);
#else
    return QStringLiteral("xlsxwriter");
#endif
}

struct Loaded {
    XlsxLibrary functions;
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
#define CORVANE_XLSX_RESOLVE(name)                                                                                     \
    loaded.functions.name = reinterpret_cast<decltype(&::name)>(library.resolve(#name));                               \
    if (!loaded.functions.name) {                                                                                      \
        loaded.problem = QStringLiteral(#name);                                                                         \
        return loaded;                                                                                                 \
    }
    CORVANE_XLSX_FUNCTIONS(CORVANE_XLSX_RESOLVE)
#undef CORVANE_XLSX_RESOLVE
    return loaded; // the library stays loaded: a QLibrary unloads only when asked
}

} // namespace

const XlsxLibrary &xlsxLibrary()
{
    static const Loaded loaded = load();
    if (!loaded.problem.isEmpty())
        throw StorageError(QStringLiteral("無法載入寫 Excel 檔所需的程式庫（%1），請重新安裝案務簿，或改存成 CSV")
                               .arg(loaded.problem));
    return loaded.functions;
}

} // namespace corvane
