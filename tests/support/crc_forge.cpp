#include "crc_forge.h"

#include <zlib.h>

#include <array>
#include <cstdio>
#include <stdexcept>

namespace sw::support {

namespace {

// The reflected CRC-32 table (polynomial EDB88320) and, for each possible top byte, the index
// of the one table entry with that top byte: the entries' top bytes are all different, which
// is what lets the register be walked backwards.
struct CrcTables {
    std::array<std::uint32_t, 256> table{};
    std::array<std::uint8_t, 256> indexOfTop{};
    CrcTables() {
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            table[i] = c;
            indexOfTop[c >> 24] = static_cast<std::uint8_t>(i);
        }
    }
};

const CrcTables& Tables() {
    static const CrcTables tables;
    return tables;
}

// splitmix64: a small, fast generator whose output depends only on the seed.
std::uint64_t NextRandom(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Chooses the last `count` (1-4) bytes of `data` so that its CRC-32 becomes `crc`. The table
// indices that the final register needs are found by walking back from it; the bytes then
// follow forwards from the register before those bytes. With 4 bytes this always succeeds;
// with fewer the register before them must also fit, which the caller checks.
void ForceLastBytes(std::string& data, std::size_t count, std::uint32_t crc) {
    const CrcTables& t = Tables();
    std::size_t prefix = data.size() - count;
    std::uint32_t reg = ~static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(prefix)));
    std::array<std::uint8_t, 4> index{};
    std::uint32_t back = ~crc;
    for (std::size_t k = count; k-- > 0;) {
        index[k] = t.indexOfTop[back >> 24];
        back = (back ^ t.table[index[k]]) << 8;
    }
    for (std::size_t k = 0; k < count; ++k) {
        data[prefix + k] = static_cast<char>((reg ^ index[k]) & 0xFF);
        reg = (reg >> 8) ^ t.table[index[k]];
    }
}

std::string Describe(std::uint32_t crc, std::uint64_t size) {
    char text[64];
    std::snprintf(text, sizeof text, "crc %08x, size %llu", crc,
                  static_cast<unsigned long long>(size));
    return text;
}

}  // namespace

std::uint32_t Crc32(const std::string& data) {
    uLong crc = crc32(0, nullptr, 0);
    const auto* bytes = reinterpret_cast<const Bytef*>(data.data());
    std::size_t left = data.size();
    while (left > 0) {  // zlib's length is 32-bit
        uInt chunk = left > (1u << 30) ? (1u << 30) : static_cast<uInt>(left);
        crc = crc32(crc, bytes, chunk);
        bytes += chunk;
        left -= chunk;
    }
    return static_cast<std::uint32_t>(crc);
}

std::string RandomBytes(std::uint64_t size, std::uint64_t seed) {
    std::string data(size, '\0');
    std::uint64_t state = seed;
    std::size_t i = 0;
    for (; i + 8 <= data.size(); i += 8) {
        std::uint64_t r = NextRandom(state);
        for (int k = 0; k < 8; ++k)
            data[i + k] = static_cast<char>(r >> (8 * k));
    }
    std::uint64_t r = NextRandom(state);
    for (int k = 0; i < data.size(); ++i, ++k)
        data[i] = static_cast<char>(r >> (8 * k));
    return data;
}

std::string CompressibleBytes(std::uint64_t size, std::uint64_t seed) {
    std::string data(size, '\0');
    std::uint64_t state = seed;
    char current = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        std::uint64_t r = NextRandom(state);
        // Half repeats of the byte before, otherwise one of 32 byte values: deflates to about
        // half, as program ROMs do.
        if ((r & 1) == 0)
            current = static_cast<char>(((r >> 8) & 31) * 8);
        data[i] = current;
    }
    return data;
}

std::string ForgeCompressibleRomData(std::uint32_t crc, std::uint64_t size, std::uint64_t seed) {
    if (size < 4)
        return ForgeRomData(crc, size, seed);
    std::string data = CompressibleBytes(size, seed);
    ForceLastBytes(data, 4, crc);
    return data;
}

bool CanForge(std::uint32_t crc, std::uint64_t size) {
    if (size >= 4)
        return true;
    if (size == 0)
        return crc == 0;
    std::string data(size, '\0');
    ForceLastBytes(data, size, crc);
    return Crc32(data) == crc;
}

std::string ForgeRomData(std::uint32_t crc, std::uint64_t size, std::uint64_t seed) {
    if (size < 4) {
        std::string data(size, '\0');
        if (size > 0)
            ForceLastBytes(data, size, crc);
        if (Crc32(data) != crc)
            throw std::invalid_argument("no data has " + Describe(crc, size));
        return data;
    }
    std::string data = RandomBytes(size, seed);
    ForceLastBytes(data, 4, crc);
    return data;
}

std::uint32_t ForgeableCrc(std::uint32_t crc, std::uint64_t size) {
    if (CanForge(crc, size))
        return crc;
    return Crc32(RandomBytes(size, crc));
}

}  // namespace sw::support
