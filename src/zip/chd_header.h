#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"

namespace sw {

// A SHA-1 digest, as a CHD's header stores it.
using Sha1 = std::array<unsigned char, 20>;

// The digest in 40 lower-case hex digits, as game listings write it.
std::string Sha1ToHex(const Sha1& sha1);
// 40 hex digits of either case; nothing for any other text.
std::optional<Sha1> Sha1FromHex(std::string_view hex);

// What a CHD's header says about it. `sha1` is the digest MAME compares with a listing's
// `disk` line: the one over the data and the metadata of versions 4 and 5 (the data alone in
// version 3, which has no other). The rest tells where the file keeps its parts: the map of its
// hunks (versions 3 and 4 keep it right after the header, 16 bytes a hunk; version 5 where its
// header says, 4 bytes a hunk, or a compressed map behind a 16-byte map header) and the first
// entry of its metadata (0: none).
struct ChdHeader {
    std::uint32_t version = 0;       // 3, 4 or 5
    std::uint32_t headerLength = 0;  // 120, 108 or 124
    std::uint64_t logicalBytes = 0;  // the size of the disk it holds, uncompressed
    Sha1 sha1{};
    std::uint64_t mapOffset = 0;
    std::uint64_t metaOffset = 0;
    std::uint32_t hunkBytes = 0;
    std::uint32_t unitBytes = 0;  // version 5 only
    std::uint64_t hunkCount = 0;  // given by versions 3 and 4, worked out in version 5
    bool compressedMap = false;   // version 5 with a codec: the map is compressed
    std::string Sha1Hex() const { return Sha1ToHex(sha1); }
};

// The bytes a header read takes from the start of a file: a version 5 header, the longest.
inline constexpr std::size_t kChdHeaderReadSize = 124;

// Parses a CHD header from the first bytes of a file (up to kChdHeaderReadSize of them; a file
// may be shorter than that when its version's header is). Refuses, with the cause in words,
// bytes that do not start with the tag "MComprHD", a version other than 3, 4 and 5, a header
// whose stated length is not its version's, a version 5 header without a hunk size (MAME
// divides by it), and a header cut off before its end. Whether the rest of the file holds what
// the header points at is CheckChd's question (zip/chd_map.h).
Result<ChdHeader> ParseChdHeader(std::span<const unsigned char> bytes);

// Reads the header of the CHD open on `fd` with one read of its first kChdHeaderReadSize
// bytes; the cause of a read error as the system gives it.
Result<ChdHeader> ReadChdHeader(int fd);

// Reads the header of the CHD at `path`, which must be a regular file (a link to one counts):
// anything else is refused without waiting on it ("not a regular file but a FIFO"). The
// Failure holds the cause alone; the caller names the file.
Result<ChdHeader> ReadChdHeader(const std::string& path);

}  // namespace sw
