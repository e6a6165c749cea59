#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "database/disks.h"
#include "database/set_lists.h"
#include "sets/check_env.h"

namespace sw {

// The disks of the set that the run checks: the ones it needs (see DiskLine::IsNeeded), or
// none when CHDs are not checked.
DiskList DisksToCheck(const CheckEnv& env, const SetLine& line);

// A CHD that a check found, its header's SHA-1 that of its disk line.
struct FoundChd {
    std::size_t setIndex = 0;  // the name-line index of the set it is for
    DiskLine disk;
    std::string path;  // the source file
};
using FoundChds = std::vector<FoundChd>;

// True when `found` holds the CHD of that disk of that set.
bool HoldsChd(const FoundChds& found, std::size_t setIndex, const DiskLine& disk);

// The sets of the block that lack the CHD of a disk they need, each with no ROM or disk listed.
MissingRecord SetsLackingChds(const CheckEnv& env, const Block& block, const FoundChds& found);

}  // namespace sw
