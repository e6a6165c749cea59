#pragma once

#include <string>

#include "database/list_info.h"
#include "database/set_lists.h"
#include "database/text.h"

namespace sw {

// One game group's section of "Missing Games.txt": the framed title with the count of missing
// or incomplete sets, the column heading when there are any, one line per missing set (parent,
// name and description from ListInfo; the parent column only for the Classic group) and two
// empty lines. `groupSize` is the number of sets in the group.
StringList CreateMissingRomList(const SetList& missingSets, bool neoGeoPass, std::size_t groupSize,
                                const ListInfo& listInfo);

// The "Missing ROMs" section: its three heading lines, an empty line, then `missingRoms`.
StringList MissingRomsSection(const StringList& missingRoms);

}  // namespace sw
