#pragma once

#ifdef _WIN32
#include <windows.h>
#endif

namespace corvane::test {

// Whether this Windows program runs under wine, for the few things wine does not do as
// Windows does (each use says which).
inline bool underWine()
{
#ifdef _WIN32
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}

} // namespace corvane::test
