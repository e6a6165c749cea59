/*
 * Turns the first bytes of a CHD file into a ChdHeader, and converts SHA-1 digests to and from hex
 * text. The path overload opens the file and hands its descriptor to the other overload, which
 * gathers up to kChdHeaderReadSize bytes and passes what it got to ParseChdHeader. The parser
 * settles tag, version, stated length and bytes present, in that order, before it reads a field at
 * a version's own offset. A helper for the version then fills in the map, metadata and hunk
 * fields.
 */
#include "zip/chd_header.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/regular_file.h"

namespace sw {

namespace {

constexpr std::string_view kTag = "MComprHD";

// Where each version keeps what is read here; all numbers are big-endian.
struct Layout {
    // Both the one length accepted for the version and the number of bytes that must be present,
    // so the fixed offsets below stay inside the input.
    std::uint32_t headerLength;
    std::size_t logicalBytesAt;
    std::size_t sha1At;
};

std::optional<Layout> LayoutOf(std::uint32_t version) {
    switch (version) {
        case 3:
            return Layout{120, 28, 80};
        case 4:
            return Layout{108, 28, 48};
        case 5:
            return Layout{124, 32, 84};
        default:
            return std::nullopt;
    }
}

// Takes at most 8 bytes, as more would shift the first ones out. The bytes 00 00 00 7C give 124.
std::uint64_t Be(const unsigned char* p, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | p[i];
    return value;
}

// Versions 3 and 4: the map follows the header, the hunks are counted in it.
void ReadVersion34Layout(const unsigned char* bytes, ChdHeader& header) {
    header.hunkCount = Be(bytes + 24, 4);
    header.metaOffset = Be(bytes + 36, 8);
    header.hunkBytes = static_cast<std::uint32_t>(Be(bytes + (header.version == 3 ? 76 : 44), 4));
    header.mapOffset = header.headerLength;
}

// Version 5: the map and the metadata where the header says; as many hunks as the logical
// size takes.
Result<ChdHeader> WithVersion5Layout(const unsigned char* bytes, ChdHeader header) {
    // Any nonzero value in these four bytes counts as a codec, and so as a compressed map.
    header.compressedMap = Be(bytes + 16, 4) != 0;
    header.mapOffset = Be(bytes + 40, 8);
    header.metaOffset = Be(bytes + 48, 8);
    header.hunkBytes = static_cast<std::uint32_t>(Be(bytes + 56, 4));
    header.unitBytes = static_cast<std::uint32_t>(Be(bytes + 60, 4));
    // Has to come before the division below.
    if (header.hunkBytes == 0)
        return Failure{"its CHD header is damaged (it gives a hunk size of 0 bytes)"};
    // Rounds up without adding to logicalBytes first, which could overflow: 1000 bytes in hunks of
    // 300 give 3 + 1 = 4 hunks.
    header.hunkCount = header.logicalBytes / header.hunkBytes +
                       (header.logicalBytes % header.hunkBytes != 0 ? 1 : 0);
    return header;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string Sha1ToHex(const Sha1& sha1) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2 * sha1.size());
    for (unsigned char byte : sha1) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    return hex;
}

std::optional<Sha1> Sha1FromHex(std::string_view hex) {
    Sha1 sha1{};
    // With the length settled here, both digits of each pair can be indexed without a further
    // check.
    if (hex.size() != 2 * sha1.size())
        return std::nullopt;
    for (std::size_t i = 0; i < sha1.size(); ++i) {
        const int high = HexDigit(hex[2 * i]), low = HexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // The first digit is the high half: "a5" gives 10 << 4 | 5 = 165.
        sha1[i] = static_cast<unsigned char>(high << 4 | low);
    }
    return sha1;
}

Result<ChdHeader> ParseChdHeader(std::span<const unsigned char> bytes) {
    if (bytes.size() < kTag.size() || std::memcmp(bytes.data(), kTag.data(), kTag.size()) != 0)
        return Failure{"not a CHD file (it does not start with \"MComprHD\")"};
    // Length and version take up bytes 8 to 15, so 16 bytes are enough to name an unsupported
    // version before its header size matters.
    if (bytes.size() < 16)
        return Failure{"its CHD header is cut off after " + std::to_string(bytes.size()) +
                       " bytes"};
    const auto length = static_cast<std::uint32_t>(Be(bytes.data() + 8, 4));
    const auto version = static_cast<std::uint32_t>(Be(bytes.data() + 12, 4));
    const std::optional<Layout> layout = LayoutOf(version);
    if (!layout)
        return Failure{"CHD version " + std::to_string(version) +
                       " is not one that is read (3, 4 and 5 are)"};
    if (length != layout->headerLength)
        return Failure{"its CHD header is damaged (it gives a length of " + std::to_string(length) +
                       " bytes, version " + std::to_string(version) + " has " +
                       std::to_string(layout->headerLength) + ")"};
    if (bytes.size() < layout->headerLength)
        return Failure{"its CHD header is cut off after " + std::to_string(bytes.size()) + " of " +
                       std::to_string(layout->headerLength) + " bytes"};
    ChdHeader header;
    header.version = version;
    header.headerLength = length;
    header.logicalBytes = Be(bytes.data() + layout->logicalBytesAt, 8);
    std::memcpy(header.sha1.data(), bytes.data() + layout->sha1At, header.sha1.size());
    // The helpers rely on version, headerLength and logicalBytes, so these are set first.
    if (version == 5)
        return WithVersion5Layout(bytes.data(), header);
    ReadVersion34Layout(bytes.data(), header);
    return header;
}

Result<ChdHeader> ReadChdHeader(int fd) {
    unsigned char bytes[kChdHeaderReadSize];
    std::size_t got = 0;
    // One read; the loop only takes up what a signal or a short read of a slow file system
    // left, and stops at the end of the file.
    while (got < sizeof bytes) {
        const ssize_t n = ::pread(fd, bytes + got, sizeof bytes - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Failure{std::strerror(errno)};
        // The end of the file is no error here: the parser decides whether the bytes suffice, as
        // 110 do for version 4 but not for version 5.
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    // Only the bytes read are passed on, since the rest of the array is uninitialised.
    return ParseChdHeader(std::span<const unsigned char>(bytes, got));
}

Result<ChdHeader> ReadChdHeader(const std::string& path) {
    const Result<RegularFile> file = OpenRegularFileForReading(path);
    if (!file)
        return Failure{file.error()};
    return ReadChdHeader(file.value().fd.get());
}

}  // namespace sw
