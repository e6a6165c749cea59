// A staged zip put in its place: renamed, or copied where it lies on another file system.

#include "folders/staging.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "folders/durable_copy.h"
#include "folders/io_error.h"

namespace sw {

namespace {

const std::string& Shown(const StagedPlace& place) {
    return place.shown.empty() ? place.name : place.shown;
}

// Closes the descriptor when it goes out of scope.
struct OpenFile {
    int fd = -1;
    ~OpenFile() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// The staged zip lies on another file system than its target: a copy beside the target, synced
// and checked against the staged zip, takes the target's place.
void CopyAcross(const StagedPlace& from, const StagedPlace& to) {
    const OpenFile staged{
        ::openat(from.folder, from.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)};
    if (staged.fd < 0) {
        throw IoError("Cannot read the zip \"" + Shown(from) + "\": " + std::strerror(errno));
    }
    const Result<void> copied =
        CopyFileDurably({.path = Shown(from), .fd = staged.fd},
                        {.name = to.name, .folder = to.folder, .shown = Shown(to)},
                        {.replace = true, .readBack = true});
    if (!copied) {
        throw IoError(copied.error());
    }
    ::unlinkat(from.folder, from.name.c_str(), 0);
}

}  // namespace

RenameFunction SystemRename() {
    return [](int fromFolder, const char* from, int toFolder, const char* to) {
        return ::renameat(fromFolder, from, toFolder, to);
    };
}

void MoveStagedZip(const StagedPlace& from, const StagedPlace& to, const RenameFunction& rename) {
    if (rename(from.folder, from.name.c_str(), to.folder, to.name.c_str()) == 0) {
        return;
    }
    const int error = errno;
    if (error != EXDEV) {
        throw IoError("Cannot put the zip \"" + Shown(to) + "\" in place: " + std::strerror(error));
    }
    CopyAcross(from, to);
}

}  // namespace sw
