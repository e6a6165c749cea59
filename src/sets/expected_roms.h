#pragma once

#include "database/rom_lists.h"
#include "database/set_lists.h"
#include "sets/check_env.h"

namespace sw {

// Which ROMs of each set a run of these settings checks: every ROM for a Split rebuild and for
// a scan of zips that each hold all their ROMs (Scan merged off), else each set's own.
RomChoice ExpectedChoice(const RunSettings& settings);

// The ROM lines of all sets of the block, merged in block order (MergeInto): the list that a
// rebuild gathers. The block's first set gives every ROM line it has whatever the choice: its
// zip holds them all, those it shares with a set of another block too (a device whose romof
// is another device lists every ROM with a merge).
RomList ExpectedRomList(const CheckEnv& env, const Block& block, RomChoice choice);

}  // namespace sw
