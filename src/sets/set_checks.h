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

// The full check of one block: extracts its zips and gathers the ROMs found in `setTempDir`
// (TempDir + CurrentSet, no trailing "/"). Throws IoError when the bad-dump holding folder
// cannot be created.
RomList UnzipAndCheckSet(CheckEnv& env, const Block& block, const std::string& setTempDir);

// Records the sets of the block that lack ROMs.
void CheckForIncompleteSets(const CheckEnv& env, const Block& block, const RomList& foundRoms,
                            MissingRecord& missing);

// Writes the output zips of the block's complete sets into NewRomsDir. `currentSet` names the
// block's first set; `level` is the compression level 0-9. Throws IoError when NewRomsDir
// cannot be created.
void WriteOutputSet(CheckEnv& env, const Block& block, const std::string& setTempDir,
                    const RomList& foundRoms, const std::string& currentSet, int level);

}  // namespace sw
