#pragma once

#include <cstdint>
#include <string>

#include "sets/check_env.h"

namespace sw {

// Cuts the file at `path` to `expectedSize` bytes when its first `expectedSize` bytes have the
// CRC-32 `expectedCrc` (always, for a bad dump with CRC 0). Shows "trying to fix NAME" while
// the run is running. True on success; the file is left as it was otherwise.
bool FixRomLength(const std::string& path, std::uint64_t expectedSize, std::uint32_t expectedCrc,
                  const Reporter& reporter);

// The zip list of the zip component's current listing: one ROM line per file entry.
RomList GetZipList(const ZipComponent& zip);

// The quick check of one block from the zip directories alone.
RomList QuickCheckSet(CheckEnv& env, const Block& block);

// True when an entry of the current zip named `name` (last component, lower case), cut to
// `size`, has the CRC `crc`. Throws IoError when TempDir cannot be created.
bool ExtractAndFixRom(CheckEnv& env, const std::string& name, std::uint64_t size,
                      std::uint32_t crc);

// The ROM lines of all sets of the block, merged in block order (MergeLists): the list that a
// check compares the zips with.
RomList ExpectedRomList(const CheckEnv& env, const Block& block, RomChoice choice);

// Reads the zip's listing into the zip component, creates TempDir and `setTempDir` when missing
// (a failure is ignored: then nothing is extracted), clears loose files out of TempDir and
// extracts the whole zip flat into TempDir.
void UnzipToFolder(CheckEnv& env, const std::string& zipPath, const std::string& setTempDir);

// The full check of one block: extracts its zips and gathers the ROMs found in `setTempDir`
// (TempDir + CurrentSet, no trailing "/"). Throws IoError when the bad-dump holding folder
// cannot be created.
RomList UnzipAndCheckSet(CheckEnv& env, const Block& block, const std::string& setTempDir);

// Records the sets of the block that lack ROMs.
void CheckForIncompleteSets(const CheckEnv& env, const Block& block, const RomList& foundRoms,
                            MissingRecord& missing);

// Writes one output zip, NewRomsDir + `zipName`, holding the files `folder` + "/" + name of the
// ROM lines, in their order, at `level`. Files that don't exist are skipped, and so are names
// that are not fit for a path. Throws IoError naming the zip when NewRomsDir cannot be created
// or the zip cannot be written.
void ZipRomFiles(CheckEnv& env, const std::string& zipName, const std::string& folder,
                 const RomList& roms, int level);

// Writes the output zips of the block's complete sets into NewRomsDir. `currentSet` names the
// block's first set; `level` is the compression level 0-9. Throws IoError when NewRomsDir
// cannot be created, or when a zip cannot be written; the zips this call had already written for
// the block are deleted first, so no half-written block is left in NewRomsDir.
void WriteOutputSet(CheckEnv& env, const Block& block, const std::string& setTempDir,
                    const RomList& foundRoms, const std::string& currentSet, int level);

}  // namespace sw
