#pragma once

// A write path that corrupts bytes, as a failing disk or cable can: the first write of at least
// `least` bytes goes to the file with the byte in its middle flipped, everything else as given.
// The writer itself reports success, so only reading the file back can tell.

#include <cstddef>
#include <string>

#include "base/file_writer.h"

namespace sw::support {

class FlippingWriter : public FileWriter {
  public:
    explicit FlippingWriter(std::size_t least) : least_(least) {}

    bool WriteAll(int fd, const void* data, std::size_t size) const override {
        if (flipped_ || size < least_) {
            return FileWriter::WriteAll(fd, data, size);
        }
        flipped_ = true;
        std::string copy(static_cast<const char*>(data), size);
        copy[size / 2] = static_cast<char>(copy[size / 2] ^ 0x10);
        return FileWriter::WriteAll(fd, copy.data(), size);
    }
    bool Flipped() const { return flipped_; }

  private:
    std::size_t least_;
    mutable bool flipped_ = false;
};

}  // namespace sw::support
