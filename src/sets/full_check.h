#pragma once

#include <cstddef>
#include <string>

#include "database/rom_lists.h"
#include "database/set_lists.h"
#include "sets/check_env.h"
#include "sets/scratch_files.h"

namespace sw {

// The full check of one block: extracts its zips into the unzip folder and gathers the ROMs
// found in `setTempDir` (no trailing "/"; created empty; a scan reads in memory and makes none),
// each under its ScratchName. Every
// line of the result has its file there. Of an entry no more is read than the longest ROM it
// can be. Zips and entries that cannot be read are named in the read warnings and yield
// nothing; a failure of the scratch folders' own files or folders (no space, no permission, a
// failing disk) throws IoError naming the file and the cause. In a rebuild with an index
// (env.index), the ROMs still missing are then taken from wherever the index has them
// (GatherFromIndex); `fromElsewhere`, when given, counts them.
//
// `streams`, when given in a rebuild, gets for each ROM gathered whole from a stored or deflated
// entry of the block's zips or of the index, by its ScratchName, where that entry's stream lies,
// so that the writer can copy it as it is (a ROM cut from a longer entry has none).
RomList UnzipAndCheckSet(CheckEnv& env, const Block& block, const std::string& setTempDir,
                         std::size_t* fromElsewhere = nullptr, SourceStreams* streams = nullptr);

}  // namespace sw
