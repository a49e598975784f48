/*
 * Writes lines for the user and finds the fonts folder beside the program, with separate code for
 * Windows and for other systems. On Windows a line goes to the stream's own handle, or to the
 * console of the parent process when there is none, and the kind of handle decides between UTF-16
 * and UTF-8. The font part works out the program's folder, lets offscreenFontFolder() decide, and
 * sets the environment variable when it gives a folder.
 */
#include "app/console_text.h"

#include <QDir>
#include <QFileInfo>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdlib>
#include <vector>
#endif

namespace corvane {

#ifdef _WIN32

namespace {

// The console of the program that started this one, opened once; none when there is none.
HANDLE parentConsole()
{
    static const HANDLE console = [] {
        if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED) // denied: attached already
            return INVALID_HANDLE_VALUE;
        // CONOUT$ names the attached console's screen even when the standard handles lead nowhere.
        // A failure gives INVALID_HANDLE_VALUE, the same answer as having no console, so the
        // caller tests one value.
        return CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    }();
    return console;
}

} // namespace

void printLine(std::FILE *stream, const QString &text)
{
    // The code below writes past the C library's buffer, so text already waiting there must go out
    // first to keep the order.
    std::fflush(stream);
    if (stream != stdout && stream != stderr) {
        std::fputs((text + u'\n').toUtf8().constData(), stream);
        std::fflush(stream);
        return;
    }
    HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        handle = parentConsole();
    if (handle == INVALID_HANDLE_VALUE)
        return; // started from Explorer: nobody to tell
    const QString line = text + u'\n';
    DWORD mode = 0;
    DWORD written = 0;
    // The NUL device is also of the character type but has no console mode, so it takes the
    // WriteFile path.
    if (GetFileType(handle) == FILE_TYPE_CHAR && GetConsoleMode(handle, &mode)) {
        // The length is in UTF-16 units, as QString counts them; WriteFile below takes bytes.
        WriteConsoleW(handle, reinterpret_cast<const wchar_t *>(line.utf16()), static_cast<DWORD>(line.size()), &written,
                      nullptr);
        return;
    }
    const QByteArray utf8 = line.toUtf8();
    WriteFile(handle, utf8.constData(), static_cast<DWORD>(utf8.size()), &written, nullptr);
}

void useFontsBesideTheProgram()
{
    std::vector<wchar_t> path(MAX_PATH);
    DWORD length = 0;
    // A result equal to the buffer size means the path was cut off, so the buffer doubles, from
    // 260 to 520 and on, until it fits. A failure gives 0, which also ends the loop.
    while ((length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()))) == path.size())
        path.resize(path.size() * 2);
    if (length == 0)
        return;
    const QString program = QString::fromWCharArray(path.data(), static_cast<qsizetype>(length));
    const auto folder = offscreenFontFolder(QFileInfo(program).absolutePath(), qEnvironmentVariableIsSet("QT_QPA_FONTDIR"));
    if (folder)
        _wputenv_s(L"QT_QPA_FONTDIR", QDir::toNativeSeparators(*folder).toStdWString().c_str());
}

#else

void printLine(std::FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
    // Flushed per line so that progress shows at once, even when the output is a pipe.
    std::fflush(stream);
}

void useFontsBesideTheProgram()
{
    // fontconfig finds the system's fonts.
}

#endif

std::optional<QString> offscreenFontFolder(const QString &programFolder, bool alreadyNamed)
{
    // An empty program folder would make QDir stand for the working folder, and fonts would be
    // taken from there.
    if (alreadyNamed || programFolder.isEmpty())
        return std::nullopt;
    const QString folder = QDir(programFolder).absoluteFilePath(QStringLiteral("fonts"));
    // Also turns down a plain file that happens to be called "fonts".
    if (!QFileInfo(folder).isDir())
        return std::nullopt;
    return folder;
}

} // namespace corvane
