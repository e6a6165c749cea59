#pragma once

// An independent check of what a rebuild wrote into "New ROMs": every entry of every zip is
// read back with libzip and its CRC-32 computed from the extracted bytes, then compared with the
// game database as the support reader (dat_reader.h) gives it. It shares nothing with the
// program's own loader, checks or writer, so a fault in those shows here.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dat_reader.h"

namespace sw::support {

enum class OutputLayout {
    Merged,       // one zip per parent: its own ROMs and the own ROMs of its complete clones
    Split,        // one zip per set: every ROM of the set, shared ones included
    MergedSplit,  // one zip per set: only the set's own ROMs (those without merge)
};

// Reads "merged", "split" or "merged-split"; false for any other text.
bool ParseOutputLayout(std::string_view text, OutputLayout& layout);
const char* OutputLayoutName(OutputLayout layout);

struct AuditOptions {
    // The run was made with "Bad dumps must exist": ROMs without a known CRC are required too.
    bool badDumpsMustExist = false;
    // The run checked the NeoGeo group as well: its sets are required like the Classic ones.
    bool neoGeo = false;
    // The run checked BIOS sets as sets of their own ("Check BIOS sets").
    bool biosSets = false;
};

// The problems found in `newRomsDir` (a folder of zips written by a rebuild in `layout` from a
// collection described by `dat`), one readable line each; none when the output is right.
//
// Every entry of every zip must have the size and the CRC-32 of a ROM that the layout puts into
// that zip (a ROM without a known CRC: the size only), stored under the ROM's name; in Merged a
// clone's own ROM whose name is taken by a different ROM of its family may be stored as
// "clone/name". A zip must be named after a set (in Merged, after a family's parent).
//
// Every set of the Classic group that is not in `setsReportedMissing` must have all the ROMs it
// needs in its zip (Split: all of its ROMs in set.zip; Merged Split: its own ROMs in set.zip;
// Merged: its own ROMs in parent.zip); ROMs without a known CRC only when the options require
// them. Sets of the NeoGeo group (those whose romof chain leads to "neogeo") are rebuilt in a
// pass of their own: they are required only with `options.neoGeo`, otherwise only their zips'
// entries are checked. Sets with nothing to store in the layout need no zip.
//
// A set runs on the BIOS set (resource block) that its romof chain leads to. The ROMs it takes
// from it (by CRC, or by name for a ROM without one) belong to the BIOS set alone: no game's zip
// may hold them, and a romof that names a BIOS set makes no family. A game of the NeoGeo group
// needs none of the four NeoGeo BIOS ROM names of the old listings either. With
// `options.biosSets` every BIOS set that a required set runs on must be in its own zip with all
// of its ROMs (unless reported missing); without, no zip may be named after a BIOS set.
std::vector<std::string> AuditOutput(const DatFile& dat, const std::string& newRomsDir,
                                     OutputLayout layout,
                                     const std::vector<std::string>& setsReportedMissing,
                                     const AuditOptions& options = {});

// The names of the sets that "Missing Games.txt" lists as missing or incomplete, in the order
// given, from every group's section (the "Missing ROMs" list is not read).
std::vector<std::string> ReportedMissingSets(std::string_view reportText);

}  // namespace sw::support
