#include <utility>

#include "sets/set_checks.h"

namespace sw {

RomList ExpectedRomList(const CheckEnv& env, const Block& block, RomChoice choice) {
    RomList expected;
    for (const SetLine& line : block) {
        RomList roms = GetRomList(env.listInfo, env.bios, line, choice, env.settings.neoGeoPass);
        // Merging into an empty list gives the list itself: the first set's list is taken over.
        if (expected.empty()) {
            expected = std::move(roms);
        } else {
            MergeInto(expected, roms);
        }
    }
    return expected;
}

}  // namespace sw
