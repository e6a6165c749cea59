/*
 * Opens a path once, then takes both type and size from that descriptor, so they describe the very
 * file opened.
 */
#include "zip/source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/regular_file.h"

namespace sw {

namespace {

Failure NotRegular(mode_t mode) {
    return Failure{std::string("not a regular file but ") + FileKindOf(mode)};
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
    // Owns the descriptor from here, so the failure returns below close it.
    SourceFile file(fd, 0);
    if (::fstat(fd, &info) != 0)
        return Failure{std::strerror(errno)};
    if (!S_ISREG(info.st_mode))
        return NotRegular(info.st_mode);
    // Release leaves -1 in the local, whose destructor then skips the close.
    return SourceFile(file.Release(), static_cast<std::uint64_t>(info.st_size));
}

}  // namespace sw
