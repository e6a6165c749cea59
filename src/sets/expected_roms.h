#pragma once

#include <string>
#include <vector>

#include "database/rom_lists.h"
#include "database/set_lists.h"
#include "sets/check_env.h"

namespace sw {

// Which ROMs of each set a run of these settings checks: every ROM for a Split rebuild (with or
// without the BIOS and devices) and for a scan of zips that each hold all their ROMs (Scan merged
// off), else each set's own.
RomChoice ExpectedChoice(const RunSettings& settings);

// One entry of a zip that holds everything its machine needs: its name in the zip and its ROM.
struct MachineEntry {
    std::string name;
    RomLine rom;
    friend bool operator==(const MachineEntry&, const MachineEntry&) = default;
};

// The zip of the set `line` names where each zip holds everything its machine needs (FullSplit):
// the ROMs the set holds in Split (those it shares with its parent included), then the ROMs it
// takes from its BIOS set as it lists them (every BIOS option's), then the ROMs of every device
// it uses, devices of devices included, each device's whole list (those it takes from its romof
// device too); a device set alone is audited for its own ROMs, so its zip is its Split zip. Each
// ROM once: one whose name the zip already gives to the same bytes is not added again, and a
// ROM of the BIOS set or of a device whose name it gives to other bytes goes under "OWNER/NAME"
// (the BIOS set's or the device's name). `fits` is false when no zip can hold them all so: two
// of the set's own ROMs with other bytes under one name, as in Split, or an owner's name that
// can be no folder of a zip.
struct MachineZip {
    std::vector<MachineEntry> entries;
    bool fits = true;
};
MachineZip MachineZipOf(const CheckEnv& env, const SetLine& line);

// The ROM lines of all sets of the block, merged in block order (MergeInto): the list that a
// rebuild gathers. The block's first set gives every ROM line it has whatever the choice: its
// zip holds them all, those it shares with a set of another block too (a device whose romof
// is another device lists every ROM with a merge). A FullSplit rebuild gathers every ROM of
// each set's MachineZipOf.
RomList ExpectedRomList(const CheckEnv& env, const Block& block, RomChoice choice);

}  // namespace sw
