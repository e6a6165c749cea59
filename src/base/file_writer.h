#pragma once

#include <cstddef>

namespace sw {

// Every write of the program to its own scratch files goes through a FileWriter, so that a test
// can stand in a disk that fills up or fails and see that no short file is ever taken for a ROM.
class FileWriter {
  public:
    virtual ~FileWriter() = default;

    // Writes all `size` bytes at `data` to the open file `fd`, retrying short writes. False,
    // with errno telling the cause, when the file system refuses.
    virtual bool WriteAll(int fd, const void* data, std::size_t size) const;
};

// The writer that writes to the file system as it is.
const FileWriter& SystemFileWriter();

}  // namespace sw
