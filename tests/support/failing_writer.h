#pragma once

// A disk that fills up or fails: writes go through until a number of bytes has been written,
// then the rest of the write is refused with an error, leaving a short file as a real full disk
// does. Root ignores permissions and quotas, so this is how such faults are tried in any case.

#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "base/file_writer.h"

namespace sw::support {

class FailingWriter : public FileWriter {
  public:
    explicit FailingWriter(std::uint64_t budget, int error = ENOSPC)
        : budget_(budget), error_(error) {}

    bool WriteAll(int fd, const void* data, std::size_t size) const override {
        const std::uint64_t room = budget_ > written_ ? budget_ - written_ : 0;
        if (size <= room) {
            written_ += size;
            return FileWriter::WriteAll(fd, data, size);
        }
        if (room > 0) {
            FileWriter::WriteAll(fd, data, static_cast<std::size_t>(room));
            written_ += room;
        }
        errno = error_;
        return false;
    }

  private:
    std::uint64_t budget_;
    int error_;
    mutable std::uint64_t written_ = 0;
};

}  // namespace sw::support
