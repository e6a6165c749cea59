#include "sets/set_checks.h"

namespace sw {

RomList ExpectedRomList(const CheckEnv& env, const Block& block, RomChoice choice) {
    RomList expected;
    for (const SetLine& line : block) {
        expected =
            MergeLists(expected, GetRomList(env.listInfo, line, choice, env.settings.neoGeoPass));
    }
    return expected;
}

}  // namespace sw
