#pragma once

// Bytes that deflate some but not all the way, as ROMs do: runs of text with noise between them.

#include <cstddef>
#include <cstdint>
#include <string>

namespace sw::support {

inline std::string RomBytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    std::uint32_t state = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        bytes[i] =
            (i / 64) % 2 == 0 ? static_cast<char>('a' + i % 7) : static_cast<char>(state >> 24);
    }
    return bytes;
}

}  // namespace sw::support
