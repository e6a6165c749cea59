#pragma once

#include <cstddef>
#include <string>

#include "database/rom_lists.h"
#include "sets/check_env.h"
#include "sets/scratch_files.h"

namespace sw {

// Takes each ROM of `expected` that `found` lacks from wherever the index of the source folders
// (env.index) has it: a ROM with a known CRC-32 from any zip entry or loose file of its CRC-32
// and size, a bad dump from any of its name and size, trying the places in the index's order.
// A zip entry is extracted into the unzip folder (under a name of the run's own, never its
// stored name) and its bytes checked against its CRC-32 as it is read; a loose file is copied
// into the set folder and the copy's CRC-32 checked. A place that no longer holds those bytes
// (a file that vanished or changed since the index was built, a damaged entry) is named in the
// read warnings and the next place is tried. Each ROM taken is gathered in `setDir` under its
// ScratchName (read once, however many sets of the block need it) and added to `found`.
// Returns how many ROMs were taken. The source folders are only read. A failure of the run's
// own scratch files throws IoError.
// `streams`, when given, gets the stream of each ROM taken from a stored or deflated zip entry.
std::size_t GatherFromIndex(CheckEnv& env, const RomList& expected, const std::string& setDir,
                            RomList& found, SourceStreams* streams = nullptr);

}  // namespace sw
