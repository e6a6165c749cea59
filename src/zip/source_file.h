#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "base/result.h"

namespace sw {

// A source file open for reading, with the size it had when it was opened; closed when it goes.
class SourceFile {
  public:
    SourceFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    ~SourceFile();
    SourceFile(SourceFile&& other) noexcept
        : fd_(std::exchange(other.fd_, -1)), size_(other.size_) {}
    SourceFile& operator=(SourceFile&&) = delete;
    int fd() const { return fd_; }
    // Gives the descriptor up to the caller, who closes it from now on.
    int Release() { return std::exchange(fd_, -1); }
    std::uint64_t size() const { return size_; }

  private:
    int fd_;
    std::uint64_t size_;
};

// Opens `path` for reading when it is a regular file (a link to one counts). Its type is looked
// at before the open, so that a device is never opened, and again on the descriptor, in case
// the path was swapped meanwhile; the open is non-blocking, so that a FIFO swapped in never
// waits for a writer. Anything else is refused at once ("not a regular file but a FIFO"); a
// file that cannot be opened gives the system's cause.
Result<SourceFile> OpenSourceFile(const std::string& path);

}  // namespace sw
