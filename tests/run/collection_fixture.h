#pragma once

// One small collection that has every case a run meets: a complete parent and clone, a parent
// with a ROM missing, a clone found nowhere beside its found parent, a set found nowhere whose
// parent's name is longer than 8 characters, and two NeoGeo sets (one found, one not).

#include <string>
#include <vector>

#include "../support/worked_examples.h"
#include "run_fixture.h"

namespace sw::testing {

inline const std::string kCollection =
    std::string(support::kAlphaFamily) +
    "game (\n"
    "\tname bigbout\n"
    "\tdescription \"Big Bout (set 2)\"\n"
    "\trom ( name bb_1.bin size 4096 crc 11111111 )\n"
    "\trom ( name bb_2.bin size 8192 crc 9f3b2a10 )\n"
    ")\n"
    "game (\n"
    "\tname rocketx\n"
    "\tdescription \"Rocket X\"\n"
    "\trom ( name rx_1.bin size 16384 crc 22222222 )\n"
    ")\n"
    "game (\n"
    "\tname rocketxj\n"
    "\tdescription \"Rocket X (Japan)\"\n"
    "\tromof rocketx\n"
    "\trom ( name rx_j1.bin size 16384 crc 5e0a1c77 )\n"
    "\trom ( name rx_pal.bin size 512 flags nodump )\n"
    ")\n"
    "game (\n"
    "\tname spacecl\n"
    "\tdescription \"Space Clone\"\n"
    "\tromof spacelongp\n"
    "\trom ( name sc_1.bin size 256 crc 33333333 )\n"
    ")\n"
    "game (\n"
    "\tname fightx\n"
    "\tdescription \"Fight X\"\n"
    "\tromof neogeo\n"
    "\trom ( name fx_p1.rom size 1024 crc 44444444 )\n"
    "\trom ( name neo-geo.rom merge neo-geo.rom size 131072 crc 9036d879 )\n"
    ")\n"
    "game (\n"
    "\tname ngwin\n"
    "\tdescription \"NG Win\"\n"
    "\tromof neogeo\n"
    "\trom ( name nw_p1.rom size 2048 crc 55555555 )\n"
    ")\n";

inline const support::Rom kA{"a.rom", 1024, 0xa1a1a1a1};
inline const support::Rom kB{"b.rom", 2048, 0xb2b2b2b2};
inline const support::Rom kD{"d.rom", 1024, 0xd4d4d4d4};
inline const support::Rom kBb1{"bb_1.bin", 4096, 0x11111111};
inline const support::Rom kRx1{"rx_1.bin", 16384, 0x22222222};
inline const support::Rom kNw1{"nw_p1.rom", 2048, 0x55555555};

class CollectionTest : public RunTest {
  protected:
    void SetUp() override {
        WriteResource(kCollection);
        WriteZip("alpha", {kA, kB});
        WriteZip("alphaj", {kD});
        WriteZip("bigbout", {kBb1});  // bb_2.bin missing
        WriteZip("rocketx", {kRx1});  // rocketxj has no zip
        WriteZip("ngwin", {kNw1});    // fightx has no zip
    }

    // The Classic section of the report for this collection.
    static std::vector<std::string> ClassicSection() {
        const std::string title = "Classic : 3 of 6 sets are missing or incomplete.";
        const std::string rule(title.size(), '-');
        return {
            rule,
            title,
            rule,
            "",
            "Parent:   Missing:  Description:",
            "-------   --------  ------------",
            "bigbout   bigbout   \"Big Bout (set 2)\"",
            "rocketx   rocketxj  \"Rocket X (Japan)\"",
            "spacelongp  spacecl   \"Space Clone\"",
            "",
            "",
        };
    }
    static std::vector<std::string> NeoGeoSection() {
        const std::string title = "NeoGeo : 1 of 2 sets are missing or incomplete.";
        const std::string rule(title.size(), '-');
        return {
            rule,
            title,
            rule,
            "",
            "Missing:  Description:",
            "--------  ------------",
            "fightx    \"Fight X\"",
            "",
            "",
        };
    }
    static std::vector<std::string> MissingRomsHeading() {
        return {
            "------------------------------------------------------",
            "                     Missing ROMs",
            "------------------------------------------------------",
            "",
        };
    }
    // The Classic entries of "Missing ROMs" with bad dumps required.
    static std::vector<std::string> ClassicMissingRoms() {
        return {
            "[bigbout]",
            "9f3b2a10 8192     bb_2.bin",
            "",
            "[rocketxj]",
            "5e0a1c77 16384    rx_j1.bin",
            "00000000 512      rx_pal.bin",
            "",
            "[spacecl]",
            "33333333 256      sc_1.bin",
            "",
        };
    }
};

inline std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

}  // namespace sw::testing
