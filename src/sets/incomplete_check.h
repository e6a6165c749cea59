#pragma once

#include "database/rom_lists.h"
#include "database/set_lists.h"
#include "sets/chd_check.h"
#include "sets/check_env.h"

namespace sw {

// Nothing of the block was found: records every set of it as missing, with all the ROMs it
// needs (bad dumps only when they must exist) and the disks it needs.
void RecordMissingBlock(const CheckEnv& env, const Block& block, MissingRecord& missing);

// Records the sets of the block that lack ROMs: a ROM that `foundRoms` does not hold (see
// Presence), or, for a rebuild, one whose name the set already gives to other bytes; or a
// needed disk whose CHD `foundChds` does not hold.
void CheckForIncompleteSets(const CheckEnv& env, const Block& block, const RomList& foundRoms,
                            MissingRecord& missing, const FoundChds& foundChds = {});

}  // namespace sw
