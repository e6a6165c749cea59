#pragma once

// Whether a CHD's file holds what its header points at: the map of its hunks, its metadata and
// the hunks' data. A header says which disk a CHD holds; these checks say whether the rest of
// the file can still give it.

#include <cstdint>

#include "base/result.h"
#include "zip/chd_header.h"

namespace sw {

enum class ChdCheck : std::uint8_t {
    // The file is as long as the header's offsets need: the header, the whole map (a
    // compressed map's length comes from its 16-byte map header, read when it lies inside the
    // file) and the head of the first metadata entry. A file cut short before them is found by
    // its size alone, with no read.
    Extent,
    // Extent, and the map read through: every entry of a known kind, a compressed map decoded
    // and its CRC-16 the one its map header gives, every hunk's data inside the file, the
    // metadata entries each inside the file and their chain without a loop.
    Map,
};

// Checks the CHD open on `fd` whose header is `header`. The Failure says what is wrong in a
// sentence of its own: "the CHD is cut short: it needs at least N bytes, the file has M", "the
// CHD's map is damaged: ...", "the CHD's metadata is damaged: ...", "the CHD was never
// finished: ...", or the system's cause of a failed read.
Result<void> CheckChd(int fd, const ChdHeader& header, ChdCheck depth);

}  // namespace sw
