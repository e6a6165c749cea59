#pragma once

#include <cstdint>

#include "zip/central_directory.h"

namespace sw {

// Whether the zip of `fileSize` bytes read through `source` is in TorrentZip form, as the
// program's writer makes it with TorrentZip on: its end record last, with the comment
// "TORRENTZIPPED-" and the CRC-32 of the central directory in eight upper-case hex digits; the
// directory right before the end record (and before the Zip64 records, when it has them); every
// entry deflated, flagged for maximum compression, dated 1996-12-24 23:32, with no comment, no
// attributes and no extra field but the Zip64 one, "made by" 0; the entries in the order of
// their lower-cased names. The compressed bytes themselves are not looked at: a zip whose
// directory another tool copied over other deflated data would pass (its CRC-32s still hold).
bool IsTorrentZip(const ZipByteSource& source, std::uint64_t fileSize);

// The same for the regular file open on `fd`, of `fileSize` bytes.
bool IsTorrentZip(int fd, std::uint64_t fileSize);

}  // namespace sw
