#pragma once

// libxlsxwriter, loaded by the first export to a workbook rather than with the program:
// it brings OpenSSL's library, which every start would otherwise pay for. The export
// calls it only through xlsxLibrary().

#include <xlsxwriter.h>

namespace corvane {

#define CORVANE_XLSX_FUNCTIONS(X)                                                                                      \
    X(workbook_new_opt)                                                                                                \
    X(workbook_add_format)                                                                                             \
    X(workbook_add_worksheet)                                                                                          \
    X(workbook_close)                                                                                                  \
    X(format_set_bold)                                                                                                 \
    X(format_set_bg_color)                                                                                             \
    X(format_set_bottom)                                                                                               \
    X(format_set_num_format)                                                                                           \
    X(format_set_text_wrap)                                                                                            \
    X(format_set_align)                                                                                                \
    X(worksheet_set_column)                                                                                            \
    X(worksheet_freeze_panes)                                                                                          \
    X(worksheet_autofilter)                                                                                            \
    X(worksheet_write_string)                                                                                          \
    X(worksheet_write_number)                                                                                          \
    X(worksheet_write_datetime)                                                                                        \
    X(lxw_strerror)

struct XlsxLibrary {
#define CORVANE_XLSX_MEMBER(name) decltype(&::name) name = nullptr;
    CORVANE_XLSX_FUNCTIONS(CORVANE_XLSX_MEMBER)
#undef CORVANE_XLSX_MEMBER
};

// The loaded library. The first call loads it and throws a StorageError the user can
// read when it cannot; once loaded it stays.
const XlsxLibrary &xlsxLibrary();

} // namespace corvane
