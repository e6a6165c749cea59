// A machine on which the program is killed while it copies a file, for running the programs
// themselves on it. Preloaded (LD_PRELOAD), it reads its orders from the environment:
//
//   KILL_COPIES_NO_LINKS=1      no hard link can be made (linkat fails with EXDEV, as between
//                               two file systems)
//   KILL_COPIES_APART=A:B       a rename from a folder whose path holds A into one whose path
//                               holds B fails with EXDEV, as when A and B are two file systems
//   KILL_COPIES_INTO=F          the copies to watch: files whose names end in ".part" in a
//                               folder whose path holds F
//   KILL_COPIES_AFTER=N         SIGKILL once N bytes have been copied into such files
//                               (copy_file_range or write), the last call cut to reach N
//   KILL_COPIES_AT_RENAME=1     SIGKILL when such a file is about to be renamed
//
// Every other call goes through unchanged.

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static unsigned long long copied;

// The path of the open file or folder `fd`, or of `name` in it; "" when unknown.
static void PathOf(int fd, const char* name, char* path, size_t size) {
    path[0] = '\0';
    if (name != NULL && name[0] == '/') {
        snprintf(path, size, "%s", name);
        return;
    }
    char link[64];
    char folder[4096];
    ssize_t length;
    if (fd == AT_FDCWD) {
        length = getcwd(folder, sizeof folder) != NULL ? (ssize_t)strlen(folder) : -1;
    } else {
        snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
        length = readlink(link, folder, sizeof folder - 1);
    }
    if (length < 0) {
        return;
    }
    folder[length] = '\0';
    snprintf(path, size, "%s%s%s", folder, name != NULL ? "/" : "", name != NULL ? name : "");
}

static int EndsWith(const char* text, const char* tail) {
    const size_t a = strlen(text), b = strlen(tail);
    return a >= b && strcmp(text + a - b, tail) == 0;
}

// Whether the file at `path` is a copy to watch.
static int Watched(const char* path) {
    const char* into = getenv("KILL_COPIES_INTO");
    return into != NULL && strstr(path, into) != NULL && EndsWith(path, ".part");
}

static void Die(void) {
    kill(getpid(), SIGKILL);
    pause();
}

// How many of `size` bytes may go to `fd` before the kill: all of them when it is no copy to
// watch (`*watched` 0) or none is due; `*dies` set when the kill comes once they are written.
static size_t Allowed(int fd, size_t size, int* watched, int* dies) {
    *watched = *dies = 0;
    const char* after = getenv("KILL_COPIES_AFTER");
    char path[8192];
    if (after == NULL || (PathOf(fd, NULL, path, sizeof path), !Watched(path))) {
        return size;
    }
    *watched = 1;
    const unsigned long long limit = strtoull(after, NULL, 10);
    const unsigned long long room = limit > copied ? limit - copied : 0;
    if (size < room) {
        return size;
    }
    *dies = 1;
    return (size_t)room;
}

// Counts what went to a watched copy, and kills the process once the bytes due have.
static void Copied(ssize_t done, int watched, int dies) {
    if (watched && done > 0) {
        copied += (unsigned long long)done;
    }
    if (dies && copied >= strtoull(getenv("KILL_COPIES_AFTER"), NULL, 10)) {
        Die();
    }
}

// The call this one stands in front of.
#define NEXT(name)                                       \
    static __typeof__(name)* next_##name;                \
    if (next_##name == NULL) {                           \
        *(void**)&next_##name = dlsym(RTLD_NEXT, #name); \
    }

ssize_t copy_file_range(int from, loff_t* fromOffset, int to, loff_t* toOffset, size_t size,
                        unsigned int flags) {
    NEXT(copy_file_range);
    int watched, dies;
    const size_t allowed = Allowed(to, size, &watched, &dies);
    const ssize_t done =
        allowed > 0 ? next_copy_file_range(from, fromOffset, to, toOffset, allowed, flags) : 0;
    Copied(done, watched, dies);
    return done;
}

ssize_t write(int fd, const void* data, size_t size) {
    NEXT(write);
    int watched, dies;
    const size_t allowed = Allowed(fd, size, &watched, &dies);
    const ssize_t done = allowed > 0 ? next_write(fd, data, allowed) : 0;
    Copied(done, watched, dies);
    return done;
}

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    NEXT(linkat);
    const char* noLinks = getenv("KILL_COPIES_NO_LINKS");
    if (noLinks != NULL && strcmp(noLinks, "1") == 0) {
        errno = EXDEV;
        return -1;
    }
    return next_linkat(fromFolder, from, toFolder, to, flags);
}

// Whether a rename from `from` to `to` crosses the two file systems KILL_COPIES_APART names.
static int Apart(int fromFolder, const char* from, int toFolder, const char* to) {
    const char* apart = getenv("KILL_COPIES_APART");
    const char* colon = apart != NULL ? strchr(apart, ':') : NULL;
    if (colon == NULL) {
        return 0;
    }
    char a[4096], b[4096], fromPath[8192], toPath[8192];
    snprintf(a, sizeof a, "%.*s", (int)(colon - apart), apart);
    snprintf(b, sizeof b, "%s", colon + 1);
    PathOf(fromFolder, from, fromPath, sizeof fromPath);
    PathOf(toFolder, to, toPath, sizeof toPath);
    return strstr(fromPath, a) != NULL && strstr(toPath, b) != NULL;
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    NEXT(renameat);
    if (Apart(fromFolder, from, toFolder, to)) {
        errno = EXDEV;
        return -1;
    }
    return next_renameat(fromFolder, from, toFolder, to);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) {
    NEXT(renameat2);
    if (Apart(fromFolder, from, toFolder, to)) {
        errno = EXDEV;
        return -1;
    }
    char path[8192];
    PathOf(fromFolder, from, path, sizeof path);
    const char* atRename = getenv("KILL_COPIES_AT_RENAME");
    if (atRename != NULL && strcmp(atRename, "1") == 0 && Watched(path)) {
        Die();
    }
    return next_renameat2(fromFolder, from, toFolder, to, flags);
}
