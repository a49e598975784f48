/* The "new version" the Windows update test installs: answers --version as the program
 * does and notes that it was started, with its command line, in the file named by
 * CORVANE_STARTED_FILE. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>
#include <windows.h>

int main(void)
{
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc > 1 && wcscmp(argv[1], L"--version") == 0) {
        fputs("\xe6\xa1\x88\xe5\x8b\x99\xe7\xb0\xbf " STAND_IN_VERSION "\n", stdout); /* 案務簿 */
        return 0;
    }
    const wchar_t *log = _wgetenv(L"CORVANE_STARTED_FILE");
    if (!log)
        return 2;
    FILE *out = _wfopen(log, L"ab");
    if (!out)
        return 3;
    fprintf(out, "started %s, %d arguments\n", STAND_IN_VERSION, argc - 1);
    fclose(out);
    return 0;
}
