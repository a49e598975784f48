/*
 * Describes the part of libzip the program uses as a table of function pointers. One macro lists
 * the functions; ZipLibrary expands it to declare a pointer for each, and the loader expands the
 * same list over the table it fills. Callers reach the table through zipLibrary(), as in
 * zipLibrary().zip_open(...), and get it as const, so they cannot change an entry.
 */
#pragma once

// libzip, loaded when the first backup is written or read rather than with the program:
// it brings OpenSSL's library, and the two together cost a noticeable part of every
// start. The backup code calls libzip only through zipLibrary().

#include <zip.h>

namespace corvane {

// X is applied to each bare function name, so what an entry becomes is up to the macro passed in.
// To use another libzip function, add it here: the member and its place in the loader's list both
// follow. Each line but the last needs its closing backslash, or the list ends there.
#define CORVANE_ZIP_FUNCTIONS(X)                                                                                       \
    X(zip_close)                                                                                                       \
    X(zip_discard)                                                                                                     \
    X(zip_error_fini)                                                                                                  \
    X(zip_error_init)                                                                                                  \
    X(zip_error_init_with_code)                                                                                        \
    X(zip_error_set)                                                                                                   \
    X(zip_error_strerror)                                                                                              \
    X(zip_error_to_data)                                                                                               \
    X(zip_fclose)                                                                                                      \
    X(zip_file_add)                                                                                                    \
    X(zip_file_get_external_attributes)                                                                                \
    X(zip_fopen_index)                                                                                                 \
    X(zip_fread)                                                                                                       \
    X(zip_get_name)                                                                                                    \
    X(zip_get_num_entries)                                                                                             \
    X(zip_open)                                                                                                        \
    X(zip_open_from_source)                                                                                            \
    X(zip_set_file_compression)                                                                                        \
    X(zip_source_free)                                                                                                 \
    X(zip_source_function)                                                                                             \
    X(zip_source_function_create)                                                                                      \
    X(zip_source_make_command_bitmap)                                                                                  \
    X(zip_stat_index)                                                                                                  \
    X(zip_stat_init)                                                                                                   \
    X(zip_strerror)

// Every pointer starts as null and is usable only after loading, which is why the table should
// come from zipLibrary() and not be made by hand.
struct ZipLibrary {
// The type is taken from the declaration in zip.h, so a call through the pointer is checked like a
// direct one. decltype does not evaluate its operand, so naming the function here creates no
// link-time need for libzip. The leading :: picks the global function rather than the member of
// the same name.
#define CORVANE_ZIP_MEMBER(name) decltype(&::name) name = nullptr;
    // For example, X(zip_close) becomes decltype(&::zip_close) zip_close = nullptr;
    CORVANE_ZIP_FUNCTIONS(CORVANE_ZIP_MEMBER)
#undef CORVANE_ZIP_MEMBER
};

// The loaded library. The first call loads it and throws a StorageError the user can
// read when it cannot; once loaded it stays.
const ZipLibrary &zipLibrary();

} // namespace corvane
