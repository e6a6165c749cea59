// A file system that tells which zips a program opens, for running the programs themselves on
// it: preloaded (LD_PRELOAD), it appends the path of every file whose name ends in ".zip" (any
// letter case) that the program opens to the file that COUNT_ZIP_OPENS_LOG names, one a line,
// and passes every open on. With CLOCK_SHIFT_SECONDS set, the system's real-time clock runs that
// many seconds ahead in the program, so that files made a moment before count as old.

#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

static void Note(const char* path) {
    const char* log = getenv("COUNT_ZIP_OPENS_LOG");
    const size_t length = path != NULL ? strlen(path) : 0;
    if (log == NULL || length < 4 || strcasecmp(path + length - 4, ".zip") != 0) {
        return;
    }
    const int fd =
        (int)syscall(SYS_openat, AT_FDCWD, log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    // One write per line: lines of several threads never mix.
    char line[4097];
    const size_t take = length < sizeof line - 1 ? length : sizeof line - 1;
    memcpy(line, path, take);
    line[take] = '\n';
    (void)!write(fd, line, take + 1);
    close(fd);
}

static int OpenAt(int folder, const char* path, int flags, mode_t mode) {
    Note(path);
    return (int)syscall(SYS_openat, folder, path, flags, mode);
}

static mode_t ModeOf(int flags, va_list args) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? (mode_t)va_arg(args, int) : 0;
}

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return OpenAt(AT_FDCWD, path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return OpenAt(AT_FDCWD, path, flags, mode);
}

int openat(int folder, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return OpenAt(folder, path, flags, mode);
}

int openat64(int folder, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return OpenAt(folder, path, flags, mode);
}

int __open_2(const char* path, int flags) {
    return OpenAt(AT_FDCWD, path, flags, 0);
}

int __open64_2(const char* path, int flags) {
    return OpenAt(AT_FDCWD, path, flags, 0);
}

int __openat_2(int folder, const char* path, int flags) {
    return OpenAt(folder, path, flags, 0);
}

int clock_gettime(clockid_t clock, struct timespec* time) {
    static int (*next)(clockid_t, struct timespec*);
    if (next == NULL) {
        next = (int (*)(clockid_t, struct timespec*))dlsym(RTLD_NEXT, "clock_gettime");
    }
    const int result = next(clock, time);
    const char* shift = getenv("CLOCK_SHIFT_SECONDS");
    if (result == 0 && shift != NULL &&
        (clock == CLOCK_REALTIME || clock == CLOCK_REALTIME_COARSE)) {
        time->tv_sec += atol(shift);
    }
    return result;
}
