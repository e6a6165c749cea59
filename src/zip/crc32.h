#pragma once

#include <cstddef>
#include <cstdint>

namespace sw {

// The CRC-32 of `size` more bytes after the `crc` of those before them (0 to start).
std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size);

}  // namespace sw
