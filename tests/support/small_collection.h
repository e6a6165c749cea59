#pragma once

// One small collection that has every case a run meets: a complete parent and clone, a parent
// with a ROM missing, a clone found nowhere beside its found parent, a set found nowhere whose
// parent's name is longer than 8 characters, and two NeoGeo sets (one found, one not).

#include <string>

#include "support/alpha_family.h"
#include "support/collection_builder.h"

namespace sw::support {

struct SmallCollection {
    // The resource file: six Classic and two NeoGeo sets.
    static inline const std::string kResourceText =
        std::string(kAlphaFamily) +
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

    static inline const Rom kA{"a.rom", 1024, 0xa1a1a1a1};
    static inline const Rom kB{"b.rom", 2048, 0xb2b2b2b2};
    static inline const Rom kD{"d.rom", 1024, 0xd4d4d4d4};
    static inline const Rom kBb1{"bb_1.bin", 4096, 0x11111111};
    static inline const Rom kRx1{"rx_1.bin", 16384, 0x22222222};
    static inline const Rom kSc1{"sc_1.bin", 256, 0x33333333};  // not among the zips
    static inline const Rom kNw1{"nw_p1.rom", 2048, 0x55555555};

    // The zips of the sets found, named after the sets, into `romFolder` (ending in "/"): alpha
    // and alphaj complete, bigbout without bb_2.bin, rocketx without its clone's zip, ngwin
    // without fightx's.
    static void WriteZips(const std::string& romFolder) {
        WriteRomZip(romFolder + "alpha.zip", {kA, kB});
        WriteRomZip(romFolder + "alphaj.zip", {kD});
        WriteRomZip(romFolder + "bigbout.zip", {kBb1});
        WriteRomZip(romFolder + "rocketx.zip", {kRx1});
        WriteRomZip(romFolder + "ngwin.zip", {kNw1});
    }
};

}  // namespace sw::support
