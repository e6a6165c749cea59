#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/run_settings.h"
#include "database/set_lists.h"

namespace sw {

// A set that a rebuild cannot write because the name of the zip that would hold it is longer
// than the file system of New ROMs/ (or Temp/, where it is staged) takes.
struct UnnamableSet {
    std::string set;        // its name
    std::string zip;        // the zip that would hold it: its own, or its family's in Merged
    std::size_t limit = 0;  // the longest file name the file system takes, in bytes
};

// The sets of the block that a rebuild in `layout` cannot write with file names of at most
// `limit` bytes: in Merged every set of the block when the head's zip name is too long (the
// block's zip is named after it), otherwise each set whose own zip name is; a set whose own
// zip name is too long is left out in every layout, in Merged too. None for a scan.
std::vector<UnnamableSet> UnnamableSetsOf(const Block& block, OutputMode layout, std::size_t limit);

// The line the report gives such a set among what it lacks.
std::string UnnamableSetLine(const UnnamableSet& set);

// The warning at the start of a rebuild that names the sets it leaves out for their names, the
// first kUnnamableNamed of them and then how many more; "" when there are none.
inline constexpr std::size_t kUnnamableNamed = 10;
std::string UnnamableSetsWarning(const std::vector<UnnamableSet>& sets);

}  // namespace sw
