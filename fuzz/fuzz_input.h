#pragma once

#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace sw::fuzz {

// Inputs above this size are passed over: the parsers are linear, so a larger input finds
// nothing a smaller one would not, and only slows the run.
constexpr std::size_t kMaxInput = 1 << 20;

// A file in memory holding exactly the input, for the readers that take a descriptor: one per
// target, emptied and written anew for each input. Any failure ends the run.
inline int MemoryFileOf(const std::uint8_t* data, std::size_t size) {
    static const int fd = memfd_create("fuzz-input", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, 0) != 0)
        std::abort();
    for (std::size_t done = 0; done < size;) {
        const ssize_t put = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (put <= 0)
            std::abort();
        done += static_cast<std::size_t>(put);
    }
    return fd;
}

}  // namespace sw::fuzz
