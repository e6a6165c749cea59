#pragma once

#include <vector>

#include "database/listing_scan.h"
#include "database/set_line.h"

namespace sw {

// Behind each NeoGeo head line come all its clones, in ListInfo order, then the clones of each
// of those, and so on. The sets attached leave the set index (marked `attached`).
SetList AttachNeoGeoClones(SetList heads, std::vector<IndexEntry>& setIndex);

// Sorts the set index and makes one block per parent: the sets that name it exactly, in sort
// order, with the parent's own line (if the parent is among them) moved to the head. Blocks
// come in the order of their first line in the sorted set index.
SetList GroupClassicSets(std::vector<IndexEntry>& setIndex);

}  // namespace sw
