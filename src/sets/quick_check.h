#pragma once

#include "database/rom_lists.h"
#include "database/set_lists.h"
#include "sets/check_env.h"

namespace sw {

// The quick check of one block from the zip directories alone: the ROMs of the block that an
// entry of one of its zips matches (see MatchRom), once per zip. Only the leading part of an
// over-long entry is read, in memory; one that cannot be read is named in the read warnings.
RomList QuickCheckSet(CheckEnv& env, const Block& block);

}  // namespace sw
