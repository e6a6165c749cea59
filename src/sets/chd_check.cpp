// The CHDs of a block found in the source folders and judged by their headers' SHA-1.

#include "sets/chd_check.h"

#include <algorithm>
#include <cctype>

#include "base/regular_file.h"
#include "zip/chd_header.h"

namespace sw {

DiskList DisksToCheck(const CheckEnv& env, const SetLine& line) {
    if (!env.settings.checkChds) {
        return {};
    }
    return NeededDisks(env.listInfo, line.index);
}

// The set index must match as well as the disk name, so a CHD found for one set does not count for
// another that lists the same name.
bool HoldsChd(const FoundChds& found, std::size_t setIndex, const DiskLine& disk) {
    return std::any_of(found.begin(), found.end(), [&](const FoundChd& chd) {
        return chd.setIndex == setIndex && chd.disk.name == disk.name;
    });
}

MissingRecord SetsLackingChds(const CheckEnv& env, const Block& block, const FoundChds& found) {
    MissingRecord lacking;
    for (const SetLine& line : block) {
        const DiskList disks = DisksToCheck(env, line);
        // One absent CHD is enough: a set with one of its two disks found is recorded, once. An
        // empty disk list gives false, so with CHD checks off no set is recorded.
        if (std::any_of(disks.begin(), disks.end(),
                        [&](const DiskLine& disk) { return !HoldsChd(found, line.index, disk); })) {
            lacking.sets.push_back(MissingSet{line, {}, false, {}, {}, {}});
        }
    }
    return lacking;
}

}  // namespace sw
