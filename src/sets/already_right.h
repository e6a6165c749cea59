#pragma once

// Whether a zip already stands where it belongs as the layout would write it: a rebuild of
// only what changed writes no zip that is already right, and putting a rebuild in place leaves
// such a zip where it is.

#include <string>
#include <vector>

#include "database/rom_lists.h"
#include "sets/output_writer.h"
#include "zip/zip_component.h"

namespace sw {

// One entry a zip is to hold: its stored name and the ROM whose bytes it must have.
struct WantedEntry {
    std::string name;
    RomLine rom;
};

// What a zip at a path is to the entries wanted there.
enum class ZipMatch {
    Right,          // it holds exactly those entries
    Absent,         // no file stands at the path
    Unreadable,     // something stands there whose directory cannot be read
    OtherEntries,   // it holds other entries: one more or one less, or another name, size or
                    // CRC-32, a folder entry, an entry that cannot be read (encrypted, say)
    NotTorrentZip,  // it holds those entries, but is not in TorrentZip form as asked
};

// Compares the zip at `path` (its exact name) with `wanted`, from its central directory alone,
// as a quick scan judges a zip: the same entry names (byte for byte), sizes and CRC-32s (a ROM
// without a known CRC: its name and size), in any order, and nothing else; with `torrentZip`,
// in TorrentZip form besides (IsTorrentZip). The zip becomes `zip`'s current one, and no
// warning is given: a zip that cannot be read is named by the check that reads it for its ROMs.
ZipMatch CompareZip(ZipComponent& zip, const std::string& path,
                    const std::vector<WantedEntry>& wanted, bool torrentZip);

// The entries a planned zip is to hold.
std::vector<WantedEntry> WantedEntriesOf(const PlannedZip& planned);

// Whether the planned zip already stands in `folder` (ending in "/") as the run would write
// it: `folder` + SET.zip compares Right (CompareZip, in TorrentZip form when the run writes
// TorrentZip).
bool IsAlreadyRight(CheckEnv& env, const std::string& folder, const PlannedZip& planned);

}  // namespace sw
