#pragma once

#include <cstddef>
#include <string>

#include "database/rom_lists.h"
#include "database/set_lists.h"
#include "sets/check_env.h"
#include "sets/gathered_roms.h"

namespace sw {

// The full check of one block: reads the entries of its zips that may be its ROMs, no more of
// each than the longest ROM it can be, and gives the ROMs found. A scan reads in memory and
// writes nothing. A rebuild gathers each ROM found into `gathered` for the writer: held in memory
// while its bound allows, else extracted into the unzip folder and put in a new file of
// `setTempDir` (no trailing "/"), which is made empty when a first file goes there; with no
// `gathered`, every ROM goes to its file and only the ROMs found are told. Every ROM of the
// result is so gathered. Zips and entries that cannot be read are named in the read warnings and
// yield nothing; a failure of the scratch folders' own files or folders (no space, no
// permission, a failing disk) throws IoError naming the file and the cause. In a rebuild with an
// index (env.sourceIndex), the ROMs still missing are then taken from wherever the index has them
// (GatherFromIndex); `fromElsewhere`, when given, counts them.
//
// `gathered` also notes, for each ROM gathered whole from a stored or deflated entry of the
// block's zips or of the index, where that entry's stream lies, so that the writer can copy it
// as it is (a ROM cut from a longer entry has none). A ROM whose stream the writer will copy as
// it is (KeptStream) is only checked, its entry inflated into nothing: it is gathered as that
// stream alone, neither held in memory nor written into a file.
RomList UnzipAndCheckSet(CheckEnv& env, const Block& block, const std::string& setTempDir,
                         GatheredRoms* gathered = nullptr, std::size_t* fromElsewhere = nullptr);

}  // namespace sw
