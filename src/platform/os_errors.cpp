// The system's error numbers in the user's words. Both tables are here, whatever the
// system: a Windows build meets errno values too (the C library's, and std::filesystem's
// generic codes), and a number must be read by the table its code's category names.
#include "platform/file_commands.h"

#include <cerrno>

namespace corvane {

// A bare number carries no category, so osErrorText(int) needs this to know which table fits: in a
// Windows build it is GetLastError's numbering, elsewhere errno.
ErrorNumbers nativeErrorNumbers()
{
#ifdef _WIN32
    return ErrorNumbers::Windows;
#else
    return ErrorNumbers::Errno;
#endif
}

// `systemNumbers` counts only for a code of system_category; a code of any other category is read
// as errno. So a generic_category code from std::filesystem goes to the errno table in a Windows
// build too.
ErrorNumbers numbersOf(const std::error_code &code, ErrorNumbers systemNumbers)
{
    return code.category() == std::system_category() ? systemNumbers : ErrorNumbers::Errno;
}

namespace {

QString describeErrno(int code)
{
    switch (code) {
    case ENOENT:
        return QStringLiteral("找不到檔案或資料夾");
    // Two numbers, one text: the user can do the same about either.
    case EACCES:
    case EPERM:
        return QStringLiteral("沒有權限存取這個檔案或資料夾");
    case EROFS:
        return QStringLiteral("磁碟或資料夾是唯讀的");
    case ENOSPC:
        return QStringLiteral("磁碟空間不足");
#ifdef EDQUOT
    // Not every C library defines this number, and a missing macro would not compile as a case
    // label; the other guarded labels follow the same rule.
    case EDQUOT:
        return QStringLiteral("超過磁碟的使用配額");
#endif
    case ENAMETOOLONG:
        return QStringLiteral("檔名或路徑太長");
    case EEXIST:
        return QStringLiteral("檔案已存在");
    case EIO:
        return QStringLiteral("讀寫磁碟時發生錯誤");
    case EBUSY:
#ifdef ETXTBSY
    case ETXTBSY:
#endif
        return QStringLiteral("檔案正被其他程式使用");
    case ENOTDIR:
        return QStringLiteral("路徑中有一段不是資料夾");
    case EISDIR:
        return QStringLiteral("這是資料夾，不是檔案");
    case EMFILE:
    case ENFILE:
        return QStringLiteral("同時開啟的檔案太多");
    case EXDEV:
        return QStringLiteral("無法在不同的磁碟之間搬移檔案");
    case EILSEQ:
        return QStringLiteral("檔名含有檔案系統不接受的字元");
    case ENOLCK:
        return QStringLiteral("這個資料夾不支援檔案鎖定");
#ifdef ESTALE
    // The labels from here on fall through to one text. Each has its own guard, so a system that
    // lacks some of them still maps the rest.
    case ESTALE:
#endif
#ifdef EHOSTDOWN
    case EHOSTDOWN:
#endif
#ifdef ETIMEDOUT
    case ETIMEDOUT:
#endif
#ifdef EHOSTUNREACH
    case EHOSTUNREACH:
#endif
        return QStringLiteral("網路資料夾沒有回應，請確認連線");
    default:
        break;
    }
    // Numbers without a text of ours get the C library's message, which comes in the local 8-bit
    // encoding and not necessarily in the user's language.
    return QString::fromLocal8Bit(std::generic_category().message(code).c_str()).trimmed();
}

// Windows' numbers, written out so that they are read the same on any system
// (file_commands_windows.cpp checks them against <windows.h>).
QString describeWindowsError(int code)
{
    // Several numbers share a text where the user's remedy is the same. The wording matches
    // describeErrno for the same trouble, so a message does not depend on which table was read.
    switch (code) {
    case WindowsError::FileNotFound:
    case WindowsError::PathNotFound:
        return QStringLiteral("找不到檔案或資料夾");
    case WindowsError::AccessDenied:
        return QStringLiteral("沒有權限存取這個檔案或資料夾");
    case WindowsError::WriteProtect:
        return QStringLiteral("磁碟或資料夾是唯讀的");
    case WindowsError::SharingViolation:
    case WindowsError::LockViolation:
        return QStringLiteral("檔案正被其他程式使用");
    case WindowsError::HandleDiskFull:
    case WindowsError::DiskFull:
        return QStringLiteral("磁碟空間不足");
    case WindowsError::DiskQuotaExceeded:
        return QStringLiteral("超過磁碟的使用配額");
    case WindowsError::FileExists:
    case WindowsError::AlreadyExists:
        return QStringLiteral("檔案已存在");
    case WindowsError::InvalidName:
        return QStringLiteral("檔名含有檔案系統不接受的字元");
    case WindowsError::FilenameExcedRange:
        return QStringLiteral("檔名或路徑太長");
    case WindowsError::Directory:
        return QStringLiteral("路徑中有一段不是資料夾");
    case WindowsError::DirNotEmpty:
        return QStringLiteral("資料夾不是空的");
    case WindowsError::TooManyOpenFiles:
        return QStringLiteral("同時開啟的檔案太多");
    case WindowsError::NotSameDevice:
        return QStringLiteral("無法在不同的磁碟之間搬移檔案");
    case WindowsError::NotReady:
        return QStringLiteral("磁碟沒有就緒，可能已被移除或尚未連線");
    case WindowsError::Crc:
    case WindowsError::IoDevice:
        return QStringLiteral("讀寫磁碟時發生錯誤");
    case WindowsError::DeletePending:
        return QStringLiteral("檔案正在刪除中，請稍後再試");
    case WindowsError::BadNetpath:
    case WindowsError::NetnameDeleted:
    case WindowsError::UnexpNetErr:
    case WindowsError::SemTimeout:
        return QStringLiteral("網路資料夾沒有回應，請確認連線");
    default:
        break;
    }
#ifdef _WIN32
    // Only here does system_category know Windows' numbers. Its messages may end in a line break,
    // which trimmed() takes off before a suffix is added.
    return QString::fromLocal8Bit(std::system_category().message(code).c_str()).trimmed();
#else
    // On other systems system_category would read the number as errno and name the wrong trouble,
    // so just the number is shown.
    return QStringLiteral("Windows 錯誤 %1").arg(code);
#endif
}

} // namespace

// The caller must say whose number it is: 5 is "access denied" to Windows, but EIO, a disk error,
// as errno on Linux.
QString describeError(int code, ErrorNumbers numbers)
{
    return numbers == ErrorNumbers::Windows ? describeWindowsError(code) : describeErrno(code);
}

// The number stays in the text, because several codes share one wording and could not be told
// apart without it.
QString osErrorText(int code)
{
    return describeError(code, nativeErrorNumbers()) + QStringLiteral(" (os error %1)").arg(code);
}

QString osErrorText(const std::error_code &code)
{
    // Another category's numbers mean nothing in either table, so its own message is used, without
    // the "os error" suffix.
    if (code.category() != std::system_category() && code.category() != std::generic_category())
        return QString::fromLocal8Bit(code.message().c_str()).trimmed();
    return describeError(code.value(), numbersOf(code)) + QStringLiteral(" (os error %1)").arg(code.value());
}

} // namespace corvane
