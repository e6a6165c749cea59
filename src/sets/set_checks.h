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

// The CRC-32 of the first `size` bytes of the file at `path` into `crc`; false when the file is
// shorter. Throws IoError when the file cannot be read (it is one of the run's own).
bool LeadingFileCrc(const std::string& path, std::uint64_t size, std::uint32_t& crc);

// The zip list of the zip component's current listing: one ROM line per file entry that can be
// read (not encrypted, of a compression method that is supported).
RomList GetZipList(const ZipComponent& zip);

// The quick check of one block from the zip directories alone.
RomList QuickCheckSet(CheckEnv& env, const Block& block);

// True when an entry of the current zip named `name` (last component, lower case), cut to
// `size`, has the CRC `crc` (any, for CRC 0). Its leading bytes are read in memory; an entry
// that cannot be read is named in the run's read warnings.
bool ExtractAndFixRom(CheckEnv& env, const std::string& name, std::uint64_t size,
                      std::uint32_t crc);

// The ROM lines of all sets of the block, merged in block order (MergeLists): the list that a
// check compares the zips with.
RomList ExpectedRomList(const CheckEnv& env, const Block& block, RomChoice choice);

// The full check of one block: extracts its zips into the unzip folder and gathers the ROMs
// found in `setTempDir` (no trailing "/"; created empty), each under its ScratchName. Every
// line of the result has its file there. Zips and entries that cannot be read are named in the
// read warnings and yield nothing; a failure of the scratch folders' own files or folders (no
// space, no permission, a failing disk) throws IoError naming the file and the cause.
RomList UnzipAndCheckSet(CheckEnv& env, const Block& block, const std::string& setTempDir);

// Nothing of the block was found: records every set of it as missing, with all the ROMs it
// needs (bad dumps only when they must exist).
void RecordMissingBlock(const CheckEnv& env, const Block& block, MissingRecord& missing);

// Records the sets of the block that lack ROMs.
void CheckForIncompleteSets(const CheckEnv& env, const Block& block, const RomList& foundRoms,
                            MissingRecord& missing);

// True when one zip can hold every ROM of the list under its name: no two ROMs with other
// bytes (CRC-32 and size) share a name.
bool OneZipHoldsAll(const RomList& roms);

// One entry that an output zip must hold.
struct OutputEntry {
    std::string name;  // its name in the zip: the ROM's name, or "clone/name" in a Merged zip
    RomLine rom;       // the ROM line whose bytes it must have
    std::string set;   // the set it is for
};

// Writes one output zip, NewRomsDir + `zipName`, holding each entry's file `folder` + "/" +
// ScratchName(rom) under the entry's name, in order, at `level`; then reads the zip's directory
// back. Throws IoError naming the zip when NewRomsDir cannot be created or the zip cannot be
// written, and naming the set and the ROM when an entry does not have the CRC-32 and size of its
// ROM line (a bad dump: the size); the zip is then removed.
void ZipRomFiles(CheckEnv& env, const std::string& zipName, const std::string& folder,
                 const std::vector<OutputEntry>& entries, int level);

// The zips that writing a block made: how many were written, and which of them are new (the
// ones to take back should the block not count).
struct WrittenZips {
    std::size_t count = 0;
    std::vector<std::string> created;
};

// Writes the output zips of the block's complete sets into NewRomsDir. `currentSet` names the
// block's first set; `level` is the compression level 0-9. Throws IoError when NewRomsDir
// cannot be created, or when a zip cannot be written; the zips this call had already written for
// the block are deleted first, so no half-written block is left in NewRomsDir.
WrittenZips WriteOutputSet(CheckEnv& env, const Block& block, const std::string& setTempDir,
                           const RomList& foundRoms, const std::string& currentSet, int level);

// What checking and rebuilding one block came to.
struct BlockOutcome {
    MissingRecord missing;  // its missing and incomplete sets
    WrittenZips zips;       // the zips of NewRomsDir it wrote
    std::string error;      // why it failed; "" when it went through
};

// Checks one block (the quick check for a quick scan, else the full check), records its missing
// and incomplete sets and, unless the run is scan only, writes the zips of its complete sets.
// `setTempDir` is the block's set folder, removed again at the end. A failure of the run's own
// files ends the block with `error` set, and none of its zips is left.
BlockOutcome CheckAndRebuildBlock(CheckEnv& env, const Block& block, const std::string& setTempDir);

}  // namespace sw
