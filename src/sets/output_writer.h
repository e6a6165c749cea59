#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "database/rom_lists.h"
#include "database/set_lists.h"
#include "sets/check_env.h"
#include "sets/gathered_roms.h"

namespace sw {

// True when one zip can hold every ROM of the list under its name: no two ROMs with other
// bytes (CRC-32 and size) share a name.
bool OneZipHoldsAll(const RomList& roms);

// One entry that an output zip must hold: its name in the zip (the ROM's name, or "clone/name"
// in a Merged zip) with the bytes gathered for it, in memory, in a file, or where they lie
// compressed in a source zip (see ZipWriteEntry); the ROM line whose bytes it must have; the set
// it is for.
struct OutputEntry {
    ZipWriteEntry zip;
    RomLine rom;
    std::string set;
};

// The stream of entry `index` of the zip in hand (env.zip), when the zips of this run take it as
// it is (KeepsStream at the run's settings): a ROM taken whole from it needs none of its bytes
// read but to check them. None otherwise.
std::optional<CopiedStream> KeptStream(CheckEnv& env, std::size_t index);

// Writes one output zip, NewRomsDir + `zipName`, holding each entry's bytes under its name, in
// order, at `level`; then reads the zip back and syncs it to the disk. With
// env.settings.keepDeflated the streams of the entries that come with one are copied as they
// are (see ZipWriteSettings), and read back as every entry is. Throws IoError naming the zip
// when NewRomsDir cannot be created or the zip cannot be written, and naming the set and the ROM
// when an entry does not have the CRC-32 and size of its ROM line (a bad dump: the size); the
// zip is then removed.
void ZipRomFiles(CheckEnv& env, const std::string& zipName, const std::vector<OutputEntry>& entries,
                 int level);

// The zips that writing a block made: how many were written, and which of them are new (the
// ones to take back should the block not count).
struct WrittenZips {
    std::size_t count = 0;
    std::vector<std::string> created;
};

// One zip a block's rebuild is to write: the set it is named after and its entries.
struct PlannedZip {
    std::string set;
    std::vector<OutputEntry> entries;
};

// The zips the block's rebuild would write in the run's layout from the ROMs found, in order,
// each entry with the bytes `gathered` holds for its ROM (which must outlive the plan).
// `currentSet` names the block's first set. A set that `incomplete` lists (one that lacks a CHD,
// say) gets no zip and adds nothing to a Merged one; nor does a set whose ROMs were not all
// found. With `everyFoundRom`, every set gets the ROMs of it that were found instead, complete or
// not: a plan to audit what each set lacks, never one to write. Writes nothing.
std::vector<PlannedZip> PlanOutputSet(CheckEnv& env, const Block& block, const RomList& foundRoms,
                                      const GatheredRoms& gathered, const std::string& currentSet,
                                      const MissingRecord& incomplete = {},
                                      bool everyFoundRom = false);

// Writes the planned zips into NewRomsDir at `level`, the compression level 0-9 (see
// ZipRomFiles). Throws IoError when NewRomsDir cannot be created, or when a zip cannot be
// written; the zips this call had already written for the block are deleted first, so no
// half-written block is left in NewRomsDir.
WrittenZips WriteOutputSet(CheckEnv& env, const std::vector<PlannedZip>& plan, int level);

}  // namespace sw
