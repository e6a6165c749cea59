// The CHD file against its header: its size against the header's offsets, and on demand its
// map read through (a version 5 compressed map decoded as MAME decodes it) and its metadata.

#include "zip/chd_integrity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace sw {

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kMapHeaderBytes = 16;
constexpr std::uint64_t kMetaHeaderBytes = 16;
// MAME counts hunks in 32 bits.
constexpr std::uint64_t kMaxHunks = 0xFFFFFFFF;
// Far more than any CHD holds (a CD has one entry a track); a longer chain is a damaged one.
constexpr std::size_t kMaxMetadataEntries = 1 << 16;
// Bytes read at a time from a map.
constexpr std::size_t kChunk = 1 << 16;

std::uint64_t Plus(std::uint64_t a, std::uint64_t b) {
    return a > kMax - b ? kMax : a + b;
}

std::uint64_t Times(std::uint64_t a, std::uint64_t b) {
    return b != 0 && a > kMax / b ? kMax : a * b;
}

std::uint64_t Be(const unsigned char* p, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | p[i];
    return value;
}

void PutBe(unsigned char* p, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i, value >>= 8)
        p[i] = static_cast<unsigned char>(value & 0xFF);
}

Failure CutShort(std::uint64_t need, std::uint64_t size) {
    return Failure{"the CHD is cut short: it needs at least " + std::to_string(need) +
                   " bytes, the file has " + std::to_string(size)};
}

Failure MapDamaged(const std::string& why) {
    return Failure{"the CHD's map is damaged: " + why};
}

Failure MetadataDamaged(const std::string& why) {
    return Failure{"the CHD's metadata is damaged: " + why};
}

// Reads exactly `size` bytes at `offset`.
Result<void> ReadAt(int fd, unsigned char* into, std::size_t size, std::uint64_t offset) {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, into + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Failure{std::strerror(errno), errno};
        if (n == 0)
            return Failure{"the CHD got shorter while it was read"};
        got += static_cast<std::size_t>(n);
    }
    return {};
}

// The CRC-16 that MAME keeps of a version 5 map (CCITT: polynomial 0x1021, from 0xFFFF).
class Crc16 {
  public:
    void Add(const unsigned char* bytes, std::size_t size) {
        static constexpr std::array<std::uint16_t, 256> kTable = [] {
            std::array<std::uint16_t, 256> table{};
            for (unsigned byte = 0; byte < 256; ++byte) {
                auto crc = static_cast<std::uint16_t>(byte << 8);
                for (int bit = 0; bit < 8; ++bit)
                    crc = static_cast<std::uint16_t>(crc & 0x8000 ? crc << 1 ^ 0x1021 : crc << 1);
                table[byte] = crc;
            }
            return table;
        }();
        for (std::size_t i = 0; i < size; ++i)
            crc_ = static_cast<std::uint16_t>(crc_ << 8 ^ kTable[(crc_ >> 8 ^ bytes[i]) & 0xFF]);
    }
    std::uint16_t Value() const { return crc_; }

  private:
    std::uint16_t crc_ = 0xFFFF;
};

std::string Hex16(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}

// What the 16 bytes in front of a compressed map give.
struct MapHeader {
    std::uint64_t bytes = 0;        // of the compressed map after these 16
    std::uint64_t firstOffset = 0;  // of the first hunk's data
    std::uint16_t crc = 0;          // of the map once decoded, 12 bytes a hunk
    int lengthBits = 0;
    int selfBits = 0;
    int parentBits = 0;
};

// The bytes of the map that the header alone tells.
std::uint64_t FixedMapBytes(const ChdHeader& header) {
    if (header.version < 5)
        return Times(header.hunkCount, 16);
    return header.compressedMap ? kMapHeaderBytes : Times(header.hunkCount, 4);
}

// The size against the header's offsets, then, for a compressed map, against its map header.
Result<void> CheckExtent(int fd, const ChdHeader& header, std::uint64_t size, MapHeader& map) {
    if (header.hunkCount > kMaxHunks)
        return Failure{"the CHD's header is damaged: it gives " + std::to_string(header.hunkCount) +
                       " hunks, more than MAME counts"};
    if (header.compressedMap && header.mapOffset == 0)
        return Failure{"the CHD was never finished: its header gives no map"};
    std::uint64_t need =
        std::max<std::uint64_t>(header.headerLength, Plus(header.mapOffset, FixedMapBytes(header)));
    if (header.metaOffset != 0)
        need = std::max(need, Plus(header.metaOffset, kMetaHeaderBytes));
    if (size < need)
        return CutShort(need, size);
    if (!header.compressedMap)
        return {};
    unsigned char raw[kMapHeaderBytes];
    if (Result<void> read = ReadAt(fd, raw, sizeof raw, header.mapOffset); !read)
        return read;
    map = MapHeader{Be(raw, 4), Be(raw + 4, 6), static_cast<std::uint16_t>(Be(raw + 10, 2)),
                    raw[12],    raw[13],        raw[14]};
    if (header.hunkCount != 0 && map.bytes == 0)
        return MapDamaged("its map header gives it no bytes for " +
                          std::to_string(header.hunkCount) + " hunks");
    if (map.lengthBits > 32 || map.selfBits > 32 || map.parentBits > 32)
        return MapDamaged("its map header gives fields of more than 32 bits");
    need = Plus(header.mapOffset + kMapHeaderBytes, map.bytes);
    return size < need ? Result<void>(CutShort(need, size)) : Result<void>();
}

// The entries of a map kept as it is (versions 3 and 4, 16 bytes a hunk; version 5 without
// compression, 4 bytes a hunk), read a chunk at a time: each of a known kind, and the end of the
// data furthest in, which must lie inside the file.
Result<void> CheckPlainMap(int fd, const ChdHeader& header, std::uint64_t size) {
    const std::size_t entryBytes = header.version < 5 ? 16 : 4;
    const std::uint64_t perChunk = kChunk / entryBytes;
    std::vector<unsigned char> chunk;
    std::uint64_t end = 0;
    for (std::uint64_t first = 0; first < header.hunkCount; first += perChunk) {
        const std::uint64_t count = std::min(perChunk, header.hunkCount - first);
        chunk.resize(count * entryBytes);
        if (Result<void> read =
                ReadAt(fd, chunk.data(), chunk.size(), header.mapOffset + first * entryBytes);
            !read)
            return read;
        for (std::uint64_t i = 0; i < count; ++i) {
            const unsigned char* entry = chunk.data() + i * entryBytes;
            if (entryBytes == 4) {
                // A block number; 0 for a hunk that is not in the file.
                const std::uint64_t block = Be(entry, 4);
                if (block != 0)
                    end = std::max(end, Times(block + 1, header.hunkBytes));
                continue;
            }
            const std::uint64_t offset = Be(entry, 8);
            switch (entry[15] & 0x0F) {
                case 1:  // compressed
                case 6:  // compressed by the second codec
                    end = std::max(end, Plus(offset, Be(entry + 12, 2) | entry[14] << 16));
                    break;
                case 2:  // as it is
                    end = std::max(end, Plus(offset, header.hunkBytes));
                    break;
                case 3:  // held in the entry itself
                case 4:  // the same as another hunk
                case 5:  // in the parent CHD
                    break;
                default:
                    return MapDamaged("hunk " + std::to_string(first + i) +
                                      " is of an unknown kind (" + std::to_string(entry[15] & 15) +
                                      ")");
            }
        }
    }
    return end > size ? Result<void>(CutShort(end, size)) : Result<void>();
}

// The bits of a compressed map, the first bit first, read from the file a chunk at a time. Past
// the map's end they read as 0, as MAME reads them; Overran() tells that a reading took them.
class MapBits {
  public:
    MapBits(int fd, std::uint64_t start, std::uint64_t bytes, std::uint64_t fromBit = 0)
        : fd_(fd), start_(start), bytes_(bytes), next_(fromBit / 8), used_(fromBit / 8 * 8) {
        Read(static_cast<int>(fromBit % 8));
    }

    std::uint32_t Peek(int count) {
        while (held_ < count) {
            window_ |= static_cast<std::uint64_t>(NextByte()) << (56 - held_);
            held_ += 8;
        }
        return count == 0 ? 0 : static_cast<std::uint32_t>(window_ >> (64 - count));
    }
    void Skip(int count) {
        window_ <<= count;
        held_ -= count;
        used_ += static_cast<std::uint64_t>(count);
    }
    std::uint32_t Read(int count) {
        const std::uint32_t value = Peek(count);
        Skip(count);
        return value;
    }

    bool Overran() const { return used_ > bytes_ * 8; }
    std::uint64_t Used() const { return used_; }
    // A read of the file that failed, "" when none did.
    const std::string& Error() const { return error_; }

  private:
    unsigned char NextByte() {
        if (next_ >= bytes_ || !error_.empty()) {
            ++next_;
            return 0;
        }
        if (next_ < bufferStart_ || next_ >= bufferStart_ + buffer_.size()) {
            bufferStart_ = next_;
            buffer_.resize(
                static_cast<std::size_t>(std::min<std::uint64_t>(kChunk, bytes_ - next_)));
            if (Result<void> read = ReadAt(fd_, buffer_.data(), buffer_.size(), start_ + next_);
                !read) {
                error_ = read.error();
                return 0;
            }
        }
        return buffer_[static_cast<std::size_t>(next_++ - bufferStart_)];
    }

    int fd_;
    std::uint64_t start_;
    std::uint64_t bytes_;
    std::uint64_t next_;  // the next byte to take into window_
    std::uint64_t used_;  // bits read
    std::uint64_t window_ = 0;
    int held_ = 0;
    std::vector<unsigned char> buffer_;
    std::uint64_t bufferStart_ = 0;
    std::string error_;
};

// The kinds of entry of a compressed map (and the pseudo-kinds that stand for their common
// cases, and for runs).
enum Kind : int {
    kCodec3 = 3,       // 0 to 3: compressed by the header's codec of that number
    kStored = 4,       // as it is, hunkBytes long
    kSelf = 5,         // the same as another hunk of this CHD
    kParent = 6,       // the same as units of the parent CHD
    kRunSmall = 7,     // the last kind again, 3 + a 4-bit count more times
    kRunLarge = 8,     // the last kind again, 19 + an 8-bit count more times
    kSelfSame = 9,     // the same hunk as the last kSelf
    kSelfNext = 10,    // the hunk after the last kSelf's
    kParentSelf = 11,  // the parent's units at this hunk's place
    kParentSame = 12,  // the same units as the last kParent
    kParentNext = 13,  // the units after the last kParent's
};

// The Huffman code of the kinds: 16 codes of up to 8 bits, whose lengths the map starts with,
// made canonical and looked up as MAME does.
class KindCode {
  public:
    // False when the lengths make no code.
    bool Import(MapBits& bits) {
        std::array<std::uint32_t, 16> lengths{};
        std::size_t at = 0;
        while (at < lengths.size()) {
            std::uint32_t value = bits.Read(4);
            if (value != 1) {
                lengths[at++] = value;
                continue;
            }
            // 1 is the escape: 1 1 is a length of 1; 1 L N is L, N + 3 times.
            value = bits.Read(4);
            const std::uint32_t times = value == 1 ? 1 : bits.Read(4) + 3;
            if (at + times > lengths.size())
                return false;
            for (std::uint32_t i = 0; i < times; ++i)
                lengths[at++] = value;
        }
        return Assign(lengths) && !bits.Overran();
    }

    // The next kind, or -1 where no code stands.
    int Decode(MapBits& bits) const {
        const Entry entry = lookup_[bits.Peek(8)];
        if (entry.length == 0)
            return -1;
        bits.Skip(entry.length);
        return entry.symbol;
    }

  private:
    struct Entry {
        std::uint8_t symbol = 0;
        std::uint8_t length = 0;
    };

    bool Assign(const std::array<std::uint32_t, 16>& lengths) {
        std::array<std::uint32_t, 33> next{};
        for (std::uint32_t length : lengths) {
            if (length > 8)
                return false;
            ++next[length];
        }
        std::uint32_t start = 0;
        for (int length = 32; length > 0; --length) {
            const std::uint32_t up = (start + next[length]) >> 1;
            if (length != 1 && up * 2 != start + next[length])
                return false;
            next[length] = start;
            start = up;
        }
        for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
            const std::uint32_t length = lengths[symbol];
            if (length == 0)
                continue;
            const std::uint32_t code = next[length]++;
            if (code >= 1u << length)
                return false;
            const std::uint32_t shift = 8 - length;
            for (std::uint32_t i = code << shift; i < (code + 1) << shift; ++i)
                lookup_[i] = {static_cast<std::uint8_t>(symbol), static_cast<std::uint8_t>(length)};
        }
        return true;
    }

    std::array<Entry, 256> lookup_{};
};

// The kind of each hunk in turn, runs undone; -1 once the bits give no kind.
class KindReader {
  public:
    KindReader(MapBits& bits, const KindCode& code) : bits_(bits), code_(code) {}

    int Next() {
        if (repeat_ > 0) {
            --repeat_;
            return last_;
        }
        const int value = code_.Decode(bits_);
        if (value == kRunSmall || value == kRunLarge) {
            const int high = code_.Decode(bits_);
            const int low = value == kRunLarge ? code_.Decode(bits_) : 0;
            if (high < 0 || low < 0)
                return -1;
            repeat_ = value == kRunSmall ? 2 + high : 2 + 16 + (high << 4) + low;
            return last_;
        }
        return last_ = value;
    }

  private:
    MapBits& bits_;
    const KindCode& code_;
    int last_ = 0;
    int repeat_ = 0;
};

// A hunk's entry once decoded, as MAME keeps it and sums it: kind, length (3 bytes), offset
// (6 bytes), CRC-16 of the data (2 bytes).
struct MapEntry {
    int kind = 0;
    std::uint64_t length = 0;
    std::uint64_t offset = 0;
    std::uint32_t crc = 0;

    void AddTo(Crc16& sum) const {
        unsigned char bytes[12];
        bytes[0] = static_cast<unsigned char>(kind);
        PutBe(bytes + 1, length, 3);
        PutBe(bytes + 4, offset, 6);
        PutBe(bytes + 10, crc, 2);
        sum.Add(bytes, sizeof bytes);
    }
};

// Turns the kinds and the fields that follow them into entries, in the order of the hunks.
class EntryDecoder {
  public:
    EntryDecoder(const ChdHeader& header, const MapHeader& map, MapBits& fields)
        : header_(header), map_(map), fields_(fields), next_(map.firstOffset) {}

    // False for a kind that is none.
    bool Decode(std::uint64_t hunk, int kind, MapEntry& entry) {
        entry = MapEntry{kind, 0, next_, 0};
        if (kind >= 0 && kind <= kStored) {
            entry.length = kind == kStored ? header_.hunkBytes : fields_.Read(map_.lengthBits);
            entry.crc = fields_.Read(16);
            next_ += entry.length;
            return true;
        }
        const std::uint64_t unitsPerHunk =
            header_.unitBytes == 0 ? 0 : header_.hunkBytes / header_.unitBytes;
        switch (kind) {
            case kSelf:
                entry.offset = lastSelf_ = fields_.Read(map_.selfBits);
                return true;
            case kParent:
                entry.offset = lastParent_ = fields_.Read(map_.parentBits);
                return true;
            case kSelfNext:
                ++lastSelf_;
                [[fallthrough]];
            case kSelfSame:
                entry = MapEntry{kSelf, 0, lastSelf_, 0};
                return true;
            case kParentSelf:
                if (header_.unitBytes == 0)
                    return false;
                lastParent_ = hunk * header_.hunkBytes / header_.unitBytes;
                entry = MapEntry{kParent, 0, lastParent_, 0};
                return true;
            case kParentNext:
                lastParent_ += unitsPerHunk;
                [[fallthrough]];
            case kParentSame:
                entry = MapEntry{kParent, 0, lastParent_, 0};
                return header_.unitBytes != 0;
            default:
                return false;
        }
    }

  private:
    const ChdHeader& header_;
    const MapHeader& map_;
    MapBits& fields_;
    std::uint64_t next_;  // where the next stored hunk's data starts
    std::uint32_t lastSelf_ = 0;
    std::uint64_t lastParent_ = 0;
};

// Where the fields of a compressed map start: after its code and all the hunks' kinds.
Result<std::uint64_t> FieldsStart(int fd, const ChdHeader& header, const MapHeader& map) {
    MapBits bits(fd, header.mapOffset + kMapHeaderBytes, map.bytes);
    KindCode code;
    if (!code.Import(bits))
        return bits.Error().empty() ? MapDamaged("its code of the hunks' kinds is no code")
                                    : Failure{bits.Error()};
    KindReader kinds(bits, code);
    for (std::uint64_t hunk = 0; hunk < header.hunkCount; ++hunk) {
        if (kinds.Next() < 0 || bits.Overran())
            return bits.Error().empty()
                       ? MapDamaged("it ends before the kind of hunk " + std::to_string(hunk))
                       : Failure{bits.Error()};
    }
    return bits.Used();
}

// A version 5 compressed map decoded as MAME decodes it: its CRC-16 must be the map header's,
// and the data of its hunks must lie inside the file.
Result<void> CheckCompressedMap(int fd, const ChdHeader& header, const MapHeader& map,
                                std::uint64_t size) {
    const Result<std::uint64_t> fieldsAt = FieldsStart(fd, header, map);
    if (!fieldsAt)
        return fieldsAt.failure();
    const std::uint64_t start = header.mapOffset + kMapHeaderBytes;
    MapBits kindBits(fd, start, map.bytes);
    KindCode code;
    (void)code.Import(kindBits);
    KindReader kinds(kindBits, code);
    MapBits fields(fd, start, map.bytes, *fieldsAt);
    EntryDecoder decoder(header, map, fields);
    Crc16 sum;
    std::uint64_t end = 0;
    for (std::uint64_t hunk = 0; hunk < header.hunkCount; ++hunk) {
        const int kind = kinds.Next();
        MapEntry entry;
        if (!decoder.Decode(hunk, kind, entry))
            return MapDamaged("hunk " + std::to_string(hunk) + " is of an unknown kind (" +
                              std::to_string(kind) + ")");
        if (fields.Overran())
            return MapDamaged("it ends before the entry of hunk " + std::to_string(hunk));
        if (entry.kind <= kStored)
            end = std::max(end, Plus(entry.offset, entry.length));
        entry.AddTo(sum);
    }
    if (!fields.Error().empty() || !kindBits.Error().empty())
        return Failure{fields.Error().empty() ? kindBits.Error() : fields.Error()};
    if (sum.Value() != map.crc)
        return MapDamaged("its CRC-16 is " + Hex16(sum.Value()) + ", its map header gives " +
                          Hex16(map.crc));
    return end > size ? Result<void>(CutShort(end, size)) : Result<void>();
}

// The chain of metadata entries: each 16-byte head and its data inside the file, no entry met
// twice.
Result<void> CheckMetadata(int fd, const ChdHeader& header, std::uint64_t size) {
    std::set<std::uint64_t> seen;
    for (std::uint64_t at = header.metaOffset; at != 0;) {
        if (!seen.insert(at).second)
            return MetadataDamaged("its entries lead round in a loop");
        if (seen.size() > kMaxMetadataEntries)
            return MetadataDamaged("it has more than " + std::to_string(kMaxMetadataEntries) +
                                   " entries");
        if (Plus(at, kMetaHeaderBytes) > size)
            return CutShort(Plus(at, kMetaHeaderBytes), size);
        unsigned char raw[kMetaHeaderBytes];
        if (Result<void> read = ReadAt(fd, raw, sizeof raw, at); !read)
            return read;
        const std::uint64_t end = Plus(at + kMetaHeaderBytes, Be(raw + 5, 3));
        if (end > size)
            return CutShort(end, size);
        at = Be(raw + 8, 8);
    }
    return {};
}

}  // namespace

Result<void> CheckChd(int fd, const ChdHeader& header, ChdCheck depth) {
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return Failure{std::strerror(errno), errno};
    const auto size = static_cast<std::uint64_t>(info.st_size);
    MapHeader map;
    if (Result<void> extent = CheckExtent(fd, header, size, map);
        !extent || depth == ChdCheck::Extent)
        return extent;
    Result<void> entries = header.compressedMap ? CheckCompressedMap(fd, header, map, size)
                                                : CheckPlainMap(fd, header, size);
    if (!entries)
        return entries;
    return CheckMetadata(fd, header, size);
}

}  // namespace sw
