// Loaded with LD_PRELOAD into a probe: a folder that answers like an rclone mount, EIO
// for every hard link and no rename that refuses to replace.
#include <dlfcn.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstdarg>

namespace {

template <typename Function> Function real(const char *name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

int link(const char *, const char *) noexcept
{
    errno = EIO;
    return -1;
}

int linkat(int, const char *, int, const char *, int) noexcept
{
    errno = EIO;
    return -1;
}

int renameat2(int fromDir, const char *from, int toDir, const char *to, unsigned int flags) noexcept
{
    if (flags != 0) {
        errno = EINVAL;
        return -1;
    }
    static const auto renameat = real<int (*)(int, const char *, int, const char *)>("renameat");
    return renameat(fromDir, from, toDir, to);
}

long syscall(long number, ...) noexcept
{
    if (number == SYS_renameat2) {
        errno = ENOSYS;
        return -1;
    }
    if (number == SYS_link || number == SYS_linkat) {
        errno = EIO;
        return -1;
    }
    va_list args;
    va_start(args, number);
    long a[6];
    for (long &value : a)
        value = va_arg(args, long);
    va_end(args);
    static const auto forward = real<long (*)(long, ...)>("syscall");
    return forward(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}
}
