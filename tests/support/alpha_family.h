#pragma once

namespace sw::support {

// The smallest family with a shared ROM, as a resource file holds it: parent alpha with a.rom
// and b.rom, and its clone alphaj, which shares a.rom and adds d.rom.
inline constexpr const char* kAlphaFamily =
    "game (\n"
    "\tname alpha\n"
    "\tdescription \"Alpha\"\n"
    "\trom ( name a.rom size 1024 crc a1a1a1a1 )\n"
    "\trom ( name b.rom size 2048 crc b2b2b2b2 )\n"
    ")\n"
    "game (\n"
    "\tname alphaj\n"
    "\tdescription \"Alpha (Japan)\"\n"
    "\tromof alpha\n"
    "\trom ( name a.rom merge a.rom size 1024 crc a1a1a1a1 )\n"
    "\trom ( name d.rom size 1024 crc d4d4d4d4 )\n"
    ")\n";

}  // namespace sw::support
