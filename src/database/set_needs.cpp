#include "database/set_needs.h"

#include <algorithm>

#include "database/disks.h"
#include "database/rom_lists.h"

namespace sw {

SetList SetsTakenFrom(const Database& db, const SetLine& line) {
    SetList sets;
    const std::size_t bios = db.bios.BiosOf(line.index);
    if (bios != BiosSets::kNone) {
        sets.push_back({true, db.bios.Name(bios), db.bios.NameIndex(bios)});
    }
    for (const std::size_t device : db.devices.UsedBy(line.index)) {
        sets.push_back({true, db.devices.Name(device), db.devices.NameIndex(device)});
    }
    return sets;
}

bool NeedsNoFileOfItsOwn(const Database& db, const SetLine& line, bool neoGeoPass,
                         OwnFileRules rules) {
    return NeedsNoFileOfItsOwn(db.listInfo, db.bios, line, neoGeoPass, rules);
}

bool NeedsNoFileOfItsOwn(const ListInfo& listInfo, const BiosSets& bios, const SetLine& line,
                         bool neoGeoPass, OwnFileRules rules) {
    const RomList roms = GetRomList(listInfo, bios, line, RomChoice::All, neoGeoPass);
    const bool romsNeeded = std::any_of(roms.begin(), roms.end(), [&](const RomLine& rom) {
        return rules.badDumpsCount || !rom.IsBadDump();
    });
    return !romsNeeded && (!rules.disksCount || NeededDisks(listInfo, line.index).empty());
}

}  // namespace sw
