#pragma once

#include <cstdint>
#include <string>

namespace sw::support {

// The CRC-32 of zip files (zlib's crc32) of `data`.
std::uint32_t Crc32(const std::string& data);

// True when some data of `size` bytes has the CRC-32 `crc`. Every CRC is possible from 4 bytes
// on; 0 bytes only have CRC 0, and 1-3 bytes reach only some CRCs (one data per CRC at most
// for a given size below 4).
bool CanForge(std::uint32_t crc, std::uint64_t size);

// `size` bytes whose CRC-32 is `crc`: pseudo-random bytes from `seed` (the same seed gives the
// same bytes), of which the last four are chosen to force the CRC. Sizes below 4 are solved
// exactly. Throws std::invalid_argument, naming the CRC and size, when no such data exists.
std::string ForgeRomData(std::uint32_t crc, std::uint64_t size, std::uint64_t seed);

// The same with bytes that compress about as well as typical ROM data (runs and a small
// alphabet), for timing compression and decompression.
std::string ForgeCompressibleRomData(std::uint32_t crc, std::uint64_t size, std::uint64_t seed);

// `size` pseudo-random bytes from `seed`, for bad dumps and padding.
std::string RandomBytes(std::uint64_t size, std::uint64_t seed);

// `size` compressible pseudo-random bytes from `seed`.
std::string CompressibleBytes(std::uint64_t size, std::uint64_t seed);

// A CRC that data of `size` bytes can have: `crc` itself when possible, else the CRC of
// RandomBytes(size, crc) (so the same ROM always maps to the same CRC).
std::uint32_t ForgeableCrc(std::uint32_t crc, std::uint64_t size);

}  // namespace sw::support
