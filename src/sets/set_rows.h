#pragma once

// The table's rows of a block's sets: each set's verdict as the audit gave it, in plain values.

#include <vector>

#include "base/set_table.h"
#include "sets/block_audit.h"
#include "sets/gathered_roms.h"

namespace sw {

// One row per set, in block order: its name, parent and description from the listing, the
// audit's status (a set that takes ROMs from a BIOS or device set this run found lacking is
// incomplete, as the report lists it), what it lacks in short, and each ROM and disk with what
// MAME opens for it. For a rebuild, `gathered` says which ROMs were taken from elsewhere than
// the block's own zips; a place that is a zip's name alone is one the rebuild writes (or wrote)
// into New ROMs/.
std::vector<SetRow> SetRowsOf(const CheckEnv& env, const std::vector<AuditedSet>& sets,
                              const GatheredRoms* gathered = nullptr);

}  // namespace sw
