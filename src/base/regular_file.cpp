#include "base/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace sw {

namespace {

Failure SystemFailure(int errnum) {
    return Failure{std::strerror(errnum), errnum};
}

Failure NotRegular(mode_t mode) {
    return Failure{std::string("not a regular file but ") + FileKindOf(mode), 0};
}

// Opens `path` and looks at the type on the descriptor: a file swapped for something else
// since it was looked at (or listed) is never read.
Result<RegularFile> OpenAndLook(const std::string& path, LinkRule links, const FileWriter& io) {
    // O_NONBLOCK: should it have become a FIFO since, opening it must not wait for a writer.
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (links == LinkRule::NoFollow) {
        flags |= O_NOFOLLOW;
    }
    UniqueFd fd(io.OpenForReading(path, flags));
    if (fd.get() < 0) {
        return SystemFailure(errno);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        return SystemFailure(errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return NotRegular(info.st_mode);
    }
    return RegularFile{std::move(fd), static_cast<std::uint64_t>(info.st_size), info};
}

}  // namespace

const char* FileKindOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    return "of another kind";
}

FileIdentity IdentityOf(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return {};
    }
    return FileIdentity{
        static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
        static_cast<std::uint64_t>(info.st_size), info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
}

Result<RegularFile> OpenRegularFileForReading(const std::string& path, LinkRule links,
                                              const FileWriter& io) {
    // The type is looked at before the open, so that a device is never opened (opening one may
    // do something, such as rewind a tape), and again on the descriptor, in case the path was
    // swapped meanwhile.
    struct stat info {};
    const int looked =
        links == LinkRule::Follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    if (looked != 0) {
        return SystemFailure(errno);
    }
    if (!S_ISREG(info.st_mode)) {
        return NotRegular(info.st_mode);
    }
    return OpenAndLook(path, links, io);
}

Result<RegularFile> OpenListedFileForReading(const std::string& path, const FileWriter& io) {
    return OpenAndLook(path, LinkRule::Follow, io);
}

bool IsNothingThere(const Failure& failure) {
    return failure.errorNumber == ENOENT || failure.errorNumber == ENOTDIR;
}

bool IsNotRegularFile(const Failure& failure) {
    return failure.errorNumber == 0;
}

}  // namespace sw
