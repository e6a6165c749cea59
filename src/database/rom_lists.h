#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "database/bios_sets.h"
#include "database/list_info.h"
#include "database/set_line.h"

namespace sw {

// One ROM: CRC-32, size in bytes and lower-case file name without any folder. The name comes
// from the resource file or a zip: check IsSafeName before making a path of it.
struct RomLine {
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    std::string name;

    // A ROM without a known CRC ("00000000").
    bool IsBadDump() const { return crc == 0; }

    // The exact text: 8 lower-case hex digits, " ", PadString(size, 9), name. A size of nine
    // digits or more is followed by one space, so the name never runs into it.
    std::string Render() const;
    friend bool operator==(const RomLine&, const RomLine&) = default;
};

using RomList = std::vector<RomLine>;

// What a ROM with a known CRC is told by: its CRC-32 and size, as a hash-set key.
struct CrcSize {
    std::uint32_t crc;
    std::uint64_t size;
    friend bool operator==(const CrcSize&, const CrcSize&) = default;
};

struct CrcSizeHash {
    std::size_t operator()(const CrcSize& key) const {
        return std::hash<std::uint64_t>()(key.size * 0x9e3779b97f4a7c15ULL ^ key.crc);
    }
};

enum class RomChoice {
    All = 0,      // every ROM of the set, shared ones included
    OwnOnly = 1,  // only the ROMs without a merge attribute
};

// The four NeoGeo BIOS ROM names of the old listings, left out of a NeoGeo game's ROM list in
// the NeoGeo pass.
bool IsNeoGeoBiosRom(const std::string& name);

// The ROMs of the set that `line` names, in resource-file order: the rom lines of its block,
// from its name line to the block's ")" (or the end of ListInfo). A rom line without a crc
// gives CRC 0 (a ROM without a known CRC); one without a name or a decimal size is left out.
// The ROMs that the set takes from the BIOS set it runs on (see BiosSets) are left out in every
// layout; so are, in the NeoGeo pass, the four NeoGeo BIOS ROM names of the old listings. The
// ROMs of a BIOS set itself are all kept. A ROM that a set lists is its own even when a device
// it uses holds the same bytes (ibm5150's 5788005.u33 and the cga device's): MAME's listing
// never lists a device's ROMs among a set's, and MAME looks for a set's own ROMs in its zip.
RomList GetRomList(const ListInfo& listInfo, const BiosSets& bios, const SetLine& line,
                   RomChoice choice, bool neoGeoPass);

// A ROM as the set's block lists it, with what the audit needs besides its line: whether it
// has a merge name, and whether the set runs without it ("optional yes").
struct ListedRom {
    RomLine rom;
    bool merged = false;
    bool optional = false;
    std::size_t line = 0;  // the ListInfo index of its rom line
    // No good dump is known: the listing gives no CRC.
    bool NoDump() const { return rom.IsBadDump(); }
};

// Every ROM of the set whose name line is at `nameIndex`, in block order, BIOS ROMs included.
std::vector<ListedRom> ListedRomsOf(const ListInfo& listInfo, std::size_t nameIndex);

// The sizes of every rom line of the database, each once, in increasing order: the sizes that
// a loose file of the source folders may be a ROM of.
std::vector<std::uint64_t> RomSizesOf(const ListInfo& listInfo);

// Appends to a those lines of b (in b's order) that equal no line a had before. Duplicates are
// kept: twice in a stays twice; twice in b and not in a is appended twice.
void MergeInto(RomList& a, const RomList& b);

}  // namespace sw
