#pragma once

#include <string>

#include "base/text.h"
#include "database/list_info.h"
#include "database/set_lists.h"
#include "sets/check_env.h"

namespace sw {

// One game group's section of "Missing Games.txt": the framed title with the count of missing
// or incomplete sets, the column heading when there are any, one line per missing set (parent,
// name and description from ListInfo; the parent column only for the Classic group) and two
// empty lines. `groupSize` is the number of sets in the group.
StringList CreateMissingRomList(const SetList& missingSets, bool neoGeoPass, std::size_t groupSize,
                                const ListInfo& listInfo);
// The same, counting `missingCount` sets in the title while listing only `missingSets`.
StringList CreateMissingRomList(const SetList& missingSets, std::size_t missingCount,
                                bool neoGeoPass, std::size_t groupSize, const ListInfo& listInfo);

// The "Missing ROMs" section: its three heading lines, an empty line, then `missingRoms`.
StringList MissingRomsSection(const StringList& missingRoms);

// What one pass of a run found missing: its group, the number of sets it checked and the
// missing or incomplete sets in work-list order.
struct PassReport {
    bool neoGeoPass = false;
    std::size_t groupSize = 0;
    std::vector<MissingSet> sets;
};

// The line of the "Missing ROMs" section for a disk whose CHD is missing: "disk sha1 SHA1
// NAME.chd" ("none" for a disk line without SHA-1), which no ROM line can be taken for.
std::string MissingDiskLine(const DiskLine& disk);

// The whole of "Missing Games.txt": the section of each pass, in order, then, when the missing
// ROMs are listed and some set is missing, the "Missing ROMs" section with "[name]", the ROM
// lines it lacks, a MissingDiskLine for each disk it lacks and an empty line for each missing
// set. With `ownedOnly`, the sets of which
// nothing was found are left out of the set lines and the ROM lines; the titles still count them.
// A set that lacks a BIOS or device set has a line naming it after its ROM lines. A `note` (the
// sets that need BIOS or device sets not checked) follows the sections of the passes.
StringList MissingReport(const std::vector<PassReport>& passes, bool listRoms,
                         const ListInfo& listInfo, bool ownedOnly = false,
                         const std::string& note = "");

}  // namespace sw
