#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "database/list_info.h"
#include "database/set_line.h"
#include "database/set_lists.h"

namespace sw {

// A line of the set index: the parent (the grouping key), the set and its name line's index.
// The names are copied out of ListInfo while the scan passes them: the later steps then read
// a small compact list instead of lines scattered over the whole file.
struct IndexEntry {
    std::string parent;
    std::string name;
    std::size_t index;
    bool attached = false;  // taken into a NeoGeo block
};

// A game block as the scan found it: its name, its relations and the ListInfo index of its
// name line.
struct ScannedGame {
    std::string_view name;
    std::string_view romof;
    bool hasRomof = false;
    std::size_t index = 0;
    std::string_view cloneof;
    bool hasCloneof = false;
    bool hasDeviceRefs = false;
};

// A `resource (` block (a BIOS set) or a `device (` block (a device set).
struct ScannedBios {
    std::string_view name;
    std::size_t index = 0;
    bool hasDeviceRefs = false;
};

// What the scan of ListInfo yields: the set index in ListInfo order, the NeoGeo sets, and every
// game, BIOS and device set as found. `cloneofListing` when any game gives a cloneof: then a
// set's parent is its cloneof, and a romof without cloneof names a BIOS or device.
struct ScanResult {
    std::vector<IndexEntry> setIndex;
    SetList neoGeoSets;
    std::vector<ScannedGame> games;
    std::vector<ScannedBios> bios;
    std::vector<ScannedBios> devices;
    bool cloneofListing = false;
    bool anyRomof = false;
    std::vector<RepeatedSet> repeated;  // games listed again, left out of `games`
};

// One pass over ListInfo: every game, BIOS and device block with its relations, the set index
// (each game but the NeoGeo sets, with the parent whose block it joins) and the NeoGeo head
// lines. A game listed again keeps only its first listing (the others are in `repeated`).
ScanResult ScanGames(const ListInfo& listInfo);

}  // namespace sw
