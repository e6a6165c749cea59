// A write path that corrupts bytes, for running the programs themselves on it: preloaded
// (LD_PRELOAD), it flips one byte in the middle of the first write of 512 bytes or more that
// goes to a zip being written (a file whose name holds ".zip.new"), and lets every other write
// through unchanged. The write reports success, as a failing disk's does. A copy inside the
// kernel into such a zip is refused as one across file systems is, so that its bytes are
// written, and may be flipped, as well.

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int flipped;

static int WritesAZip(int fd) {
    char link[64];
    char target[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, target, sizeof target - 1);
    if (length < 0) {
        return 0;
    }
    target[length] = '\0';
    return strstr(target, ".zip.new") != NULL;
}

ssize_t write(int fd, const void* data, size_t size) {
    static ssize_t (*next)(int, const void*, size_t);
    if (next == NULL) {
        next = (ssize_t(*)(int, const void*, size_t))dlsym(RTLD_NEXT, "write");
    }
    if (size < 512 || __atomic_load_n(&flipped, __ATOMIC_SEQ_CST) || !WritesAZip(fd) ||
        __atomic_exchange_n(&flipped, 1, __ATOMIC_SEQ_CST)) {
        return next(fd, data, size);
    }
    char* copy = malloc(size);
    if (copy == NULL) {
        return next(fd, data, size);
    }
    memcpy(copy, data, size);
    copy[size / 2] ^= 0x10;
    const ssize_t written = next(fd, copy, size);
    free(copy);
    return written;
}

ssize_t copy_file_range(int from, loff_t* fromOffset, int to, loff_t* toOffset, size_t size,
                        unsigned int flags) {
    static ssize_t (*next)(int, loff_t*, int, loff_t*, size_t, unsigned int);
    if (next == NULL) {
        next = (ssize_t(*)(int, loff_t*, int, loff_t*, size_t, unsigned int))dlsym(
            RTLD_NEXT, "copy_file_range");
    }
    if (WritesAZip(to)) {
        errno = EXDEV;
        return -1;
    }
    return next(from, fromOffset, to, toOffset, size, flags);
}
