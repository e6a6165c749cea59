#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "database/disks.h"

namespace sw {

// A CHD that the audit found where MAME looks, its header's SHA-1 that of its disk line.
struct FoundChd {
    std::size_t setIndex = 0;  // the name-line index of the set it is for
    DiskLine disk;
    std::string path;  // the source file
};
using FoundChds = std::vector<FoundChd>;

}  // namespace sw
