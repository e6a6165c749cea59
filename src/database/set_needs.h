#pragma once

#include "database/set_lists.h"

namespace sw {

// What a set takes from other sets, and whether it needs any file of its own.

// The sets that the set `line` names takes ROMs from, each as a head line (name and name-line
// index): the BIOS set it runs on first (if any), then the device sets it uses, devices of
// devices included, in name order. Empty for a set that takes nothing from elsewhere.
SetList SetsTakenFrom(const Database& db, const SetLine& line);

// What counts as a file a set needs.
struct OwnFileRules {
    bool badDumpsCount = false;  // ROMs without a known CRC must exist too
    bool disksCount = true;      // the CHDs the set needs count
};

// True when the set has nothing to check of its own: no ROM and no CHD it needs, or only ROMs
// without a good dump (unless they count), or only ROMs it takes from its BIOS set (which its
// ROM list leaves out). Such a set is complete when what it takes from elsewhere is.
bool NeedsNoFileOfItsOwn(const Database& db, const SetLine& line, bool neoGeoPass,
                         OwnFileRules rules = {});
bool NeedsNoFileOfItsOwn(const ListInfo& listInfo, const BiosSets& bios, const SetLine& line,
                         bool neoGeoPass, OwnFileRules rules);

}  // namespace sw
