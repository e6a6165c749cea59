#pragma once

#include <cstddef>
#include <string>

#include "database/rom_lists.h"
#include "sets/check_env.h"
#include "sets/gathered_roms.h"
#include "sets/scratch_files.h"

namespace sw {

// Takes each ROM of `expected` that `found` lacks from wherever the index of the source folders
// (sourceIndex) has it: a ROM with a known CRC-32 from any zip entry or loose file of its CRC-32
// and size, a bad dump from any of its name and size, trying the places in the index's order.
// What is read is checked against the CRC-32 as it is read. A zip rewritten since the index was
// built is looked through again for an entry of the CRC-32 and size. A place that no longer
// holds those bytes (a file that vanished or changed since the index was built, a damaged entry) is
// named in the read warnings and the next place is tried. Each ROM taken is gathered into
// `gathered` (read once, however many sets of the block need its bytes): held in memory while its
// bound allows, else put in a new file of `setFolder` (a zip entry by way of the unzip folder,
// under a name of the run's own, never its stored name); the stream of one taken from a stored or
// deflated zip entry is noted there too. Each is added to `found`. Returns how many ROMs were
// taken. The source folders are only read. A failure of the run's own scratch files throws IoError.
std::size_t GatherFromIndex(CheckEnv& env, const RomList& expected, RomList& found,
                            GatheredRoms& gathered, SetFolder& setFolder);

}  // namespace sw
