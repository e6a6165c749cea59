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

// Opens for reading a path that a folder listing has just given as a regular file. Unlike
// OpenRegularFileForReading (base/regular_file.h), its type is looked at on the descriptor
// only, which spares the index of a large collection a lookup of every path; the open is
// non-blocking, so that a FIFO swapped in meanwhile never waits for a writer, and is refused.
Result<SourceFile> OpenListedSourceFile(const std::string& path);

}  // namespace sw
