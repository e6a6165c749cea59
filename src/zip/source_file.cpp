/*
 * Opens a path first and judges its type afterwards on the descriptor, so the file checked is the
 * very one that will be read. A refusal names the kind of thing found.
 */
#include "zip/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sw {

namespace {

// What stands at a path that is not a regular file, in the words of a message.
const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return "of another kind";
}

Failure NotRegular(mode_t mode) {
    return Failure{std::string("not a regular file but ") + KindOf(mode)};
}

}  // namespace

SourceFile::~SourceFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

Result<SourceFile> OpenListedSourceFile(const std::string& path) {
    struct stat info {};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return Failure{std::strerror(errno)};
    // Owns the descriptor from here on, so both failure returns below close it. Its size of 0 is
    // provisional: on success the descriptor moves to a new object with the real size.
    SourceFile file(fd, 0);
    if (::fstat(fd, &info) != 0)
        return Failure{std::strerror(errno)};
    if (!S_ISREG(info.st_mode))
        return NotRegular(info.st_mode);
    return SourceFile(file.Release(), static_cast<std::uint64_t>(info.st_size));
}

}  // namespace sw
