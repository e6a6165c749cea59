#pragma once

// An independent check of what a rebuild wrote into "New ROMs": every entry of every zip is
// read back with libzip and its CRC-32 computed from the extracted bytes, every CHD's SHA-1
// read from its header, and both compared with the game database as the support reader
// (dat_reader.h) gives it; then every set the run did not report missing is looked for as
// MAME's audit looks for it. It shares nothing with the program's own loader, checks or writer,
// so a fault in those shows here.

#include <string>
#include <string_view>
#include <vector>

#include "dat_reader.h"
#include "output_audit_layout.h"

namespace sw::support {

// The problems found in `newRomsDir` (a folder written by a rebuild in `layout` from a
// collection described by `dat`), one readable line each; none when the output is right.
//
// What the layout writes (see LayoutPlan): a zip for each set that is complete (every game;
// with `options.biosSets` every BIOS and device set that a game uses), in Merged one zip per
// block (a parent and its clones) named after its head. A zip holds the set's ROMs but those it
// takes from its BIOS set; a clone leaves out the ROMs it shares with its parent (Merged Split,
// Merged) only when that parent is written, else it holds them all. In Merged a clone's ROM
// whose name the zip gives to other bytes is stored as "clone/name". In FullSplit a zip holds
// everything its machine needs: every ROM the set lists (those it takes from its BIOS set
// included) and the ROMs of every device it uses, a BIOS or device ROM whose name the zip gives
// to other bytes as "OWNER/name"; a device set's zip is as in Split. Each CHD lies at
// SET/NAME.chd, a clone's shared disk in its parent's folder (Merged, Merged Split).
//
// Entries: every entry must have the size and CRC-32 of a ROM of that name that the layout
// puts into that zip for a set not reported missing (a ROM without a known CRC: the size
// only); no entry is stored twice, no folder entry. A zip must be named after a set the layout
// writes, and a set reported missing has no zip. CHDs: in each set folder every NAME.chd must
// be a disk the layout puts there, for a set not reported missing, with the disk's SHA-1 in its
// header; other files in set folders are left alone (a rebuild leaves them), and so are files
// whose name begins with a dot.
//
// Whole sets, by MAME's rule: each set the layout writes that the report does not list must
// have each ROM and disk it needs where MAME looks in `newRomsDir`: the set's zip, then the
// zips up its romof chain (clone, parent, BIOS); in each, the first entry of the ROM's CRC-32
// and name, else of its CRC-32, else of its name, decides, with the right size and CRC-32. A
// device's ROMs are looked for in the device's zip, its romof device's, then along the set's
// path. A disk is looked for as NAME.chd in the folder of each set of the chain, then under the
// name of an ancestor's disk with the same SHA-1. Optional ROMs and ROMs without a known CRC
// (unless `options.badDumpsMustExist`) are not needed, but one found must be right; nor are
// disks without a SHA-1, never dumped or optional, nor any with `options.noChds`. The ROMs a
// game takes from a BIOS set and its devices' ROMs are needed here only with
// `options.biosSets`. In FullSplit each set must be whole in its own zip and folder alone, as
// MAME finds it in a folder that holds nothing else, every ROM it lists and its devices' ROMs
// needed whatever the options. Sets of the NeoGeo group (those of a block headed by a set whose
// romof is neogeo) are needed only with `options.neoGeo`, and no NeoGeo game needs the four NeoGeo
// BIOS ROM names of the old listings. A set with nothing it needs here is fine without any file.
std::vector<std::string> AuditOutput(const DatFile& dat, const std::string& newRomsDir,
                                     OutputLayout layout,
                                     const std::vector<std::string>& setsReportedMissing,
                                     const AuditOptions& options = {});

// The names of the sets that "Missing Games.txt" lists as missing or incomplete, in the order
// given, from every group's section (the "Missing ROMs" list is not read).
std::vector<std::string> ReportedMissingSets(std::string_view reportText);

}  // namespace sw::support
