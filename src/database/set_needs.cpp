/*
 * Lists the BIOS set first, when BiosOf finds one, then the devices in the order UsedBy gives
 * them, without removing duplicates.
 */
#include "database/set_needs.h"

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

}  // namespace sw
