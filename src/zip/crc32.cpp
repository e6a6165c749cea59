/*
 * Continues a running CRC-32 through libdeflate, so data may come in pieces.
 */
#include "zip/crc32.h"

#include <libdeflate.h>

namespace sw {

std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size) {
    return static_cast<std::uint32_t>(libdeflate_crc32(crc, data, size));
}

}  // namespace sw
