#pragma once

// Zips written byte by byte, for entries that libzip does not write: data compressed with
// Zstandard (as some ROM managers write it), or labelled with any compression method.

#include <cstdint>
#include <string>
#include <vector>

namespace sw::support {

// One entry as it is stored: its method, its stored bytes, and the CRC-32 and size of the data
// they stand for.
struct RawEntry {
    std::string storedName;
    std::uint16_t method = 0;
    std::string stored;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
};

// `data` compressed with Zstandard (method 93) at `level`, in one frame.
RawEntry ZstdEntry(std::string storedName, const std::string& data, int level = 3);

// `data` deflated by zlib at `level` (method 8, a raw stream).
RawEntry DeflatedEntry(std::string storedName, const std::string& data, int level = 6);

// `data` stored as it is but labelled with `method`: a zip that names a method nobody reads.
RawEntry EntryLabelled(std::string storedName, const std::string& data, std::uint16_t method);

// Writes a zip of the entries in this order (local headers, data, central directory, end
// record), replacing `path`. Throws std::runtime_error naming the path on failure.
void WriteRawZip(const std::string& path, const std::vector<RawEntry>& entries);

}  // namespace sw::support
