#include "sets/expected_roms.h"

#include <utility>

namespace sw {

RomChoice ExpectedChoice(const RunSettings& settings) {
    const bool all = settings.outputMode == OutputMode::Split ||
                     (settings.outputMode == OutputMode::ScanOnly && !settings.scanMerged);
    return all ? RomChoice::All : RomChoice::OwnOnly;
}

RomList ExpectedRomList(const CheckEnv& env, const Block& block, RomChoice choice) {
    RomList expected;
    for (const SetLine& line : block) {
        RomList roms = SetRomsOf(env, line, &line == &block.front() ? RomChoice::All : choice);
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
