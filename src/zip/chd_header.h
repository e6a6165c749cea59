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
// version 3, which has no other).
struct ChdHeader {
    std::uint32_t version = 0;       // 3, 4 or 5
    std::uint64_t logicalBytes = 0;  // the size of the disk it holds, uncompressed
    Sha1 sha1{};
    std::string Sha1Hex() const { return Sha1ToHex(sha1); }
};

// The bytes a header read takes from the start of a file: a version 5 header, the longest.
inline constexpr std::size_t kChdHeaderReadSize = 124;

// Parses a CHD header from the first bytes of a file (up to kChdHeaderReadSize of them; a file
// may be shorter than that when its version's header is). Refuses, with the cause in words,
// bytes that do not start with the tag "MComprHD", a version other than 3, 4 and 5, a header
// whose stated length is not its version's, and a header cut off before its end.
Result<ChdHeader> ParseChdHeader(std::span<const unsigned char> bytes);

// Reads the header of the CHD open on `fd` with one read of its first kChdHeaderReadSize
// bytes; the cause of a read error as the system gives it.
Result<ChdHeader> ReadChdHeader(int fd);

// Reads the header of the CHD at `path`, which must be a regular file (a link to one counts):
// anything else is refused without waiting on it ("not a regular file but a FIFO"). The
// Failure holds the cause alone; the caller names the file.
Result<ChdHeader> ReadChdHeader(const std::string& path);

}  // namespace sw
