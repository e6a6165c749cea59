#pragma once

// The one rule by which every check and the writer tell whether a zip entry, or a file, is a
// ROM of the listing, and whether a set's ROM is there.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "database/rom_lists.h"

namespace sw {

// What a zip entry (or a file) shows before any of its bytes are read: the CRC-32 and size its
// directory gives, and its stored name, whose folders may be split by "/" or "\", in any case.
struct EntryFacts {
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::string_view storedName;
};

// How an entry stands against a ROM line.
enum class RomMatch {
    None,
    Exact,        // a ROM with a known CRC-32: the entry has its CRC-32 and size, under any name
    NameAndSize,  // a bad dump (no known CRC-32): the entry has its name and size
    // The entry has the ROM's name and is longer: it holds the ROM when its first rom.size
    // bytes have the ROM's CRC-32 (any bytes that can be read, for a bad dump).
    LeadingPart,
};

// How the entry stands against the ROM line, from what its directory says. A ROM whose name is
// no safe relative path (see IsSafeRomName) matches nothing.
RomMatch MatchRom(const RomLine& rom, const EntryFacts& entry);

// Whether an entry whose match is LeadingPart holds the ROM, its first rom.size bytes having
// the CRC-32 `leadingCrc`.
bool LeadingPartHolds(const RomLine& rom, std::uint32_t leadingCrc);

// How many leading bytes of the entry the match needs: the whole entry for Exact and
// NameAndSize, the ROM's length for LeadingPart, none for None.
std::uint64_t BytesNeeded(const RomLine& rom, RomMatch match, const EntryFacts& entry);

// Whether the stored name is the ROM's name, case ignored: its last component, or, when the
// ROM's name holds a folder ("clone\rom", "clone/rom"), its whole path, "\" and "/" alike.
bool HasRomName(std::string_view romName, std::string_view storedName);

// A ROM name that can be an entry's path: not empty, no NUL, and no component (between "/" or
// "\") that is empty, "." or "..".
bool IsSafeRomName(std::string_view name);

// The ROM's name as a written zip stores it: lower case, folders split by "/".
std::string EntryNameOf(std::string_view romName);

// What MAME looks at of a zip entry when it picks one for a ROM.
struct EntryKey {
    std::string_view name;  // the stored name
    std::uint32_t crc = 0;
};

// The entry MAME opens for the ROM among a zip's entries (folders left out): the first of the
// ROM's name and CRC-32 (the whole name, then a name in a folder), else of its CRC-32, else of
// its name (the same two ways), names compared without regard to case; a ROM without a known
// CRC by its name alone. npos when none.
std::size_t MameEntryChoice(const std::vector<EntryKey>& entries, const RomLine& rom);

// Which ROMs a check found, for the questions of the incomplete check and the writer.
class Presence {
  public:
    explicit Presence(const RomList& found);

    // Whether the ROM was found: a ROM with a known CRC-32 by its CRC-32 and size, a bad dump by
    // its name and size.
    bool Found(const RomLine& rom) const;

    // Whether the ROM is there as a set needs it: found, or a bad dump when bad dumps need not
    // exist.
    bool Satisfies(const RomLine& rom, bool badDumpsMustExist) const;

  private:
    static std::string SizeAndName(const RomLine& rom);

    std::unordered_set<CrcSize, CrcSizeHash> byCrcSize_;
    std::unordered_set<std::string> bySizeAndName_;
};

}  // namespace sw
