#pragma once

// What a run leaves of the software lists it checked: "Missing Software.txt", one fixdat per
// list in MAME's software-list XML, and the summary's figures.

#include <string>
#include <utility>
#include <vector>

#include "base/text.h"
#include "sets/software_check.h"

namespace sw {

// "Missing Software.txt", in the layout of "Missing Games.txt": for each list, the framed title
// "LIST : N of M items are missing or incomplete.", the heading when there are any, one line per
// such item (its parent, itself when it has none; its name; its description in quotes) and two
// empty lines. With `listRoms`, then the "Missing ROMs" section: "[LIST:ITEM]", the ROM lines it
// lacks, a disk line for each disk it lacks and an empty line for each. With `ownedOnly`, the
// items of which nothing was found are left out of the lines; the titles still count them.
StringList MissingSoftwareReport(const std::vector<SoftwareListCheck>& checks, bool listRoms,
                                 bool ownedOnly);

// The fixdat of one list: a software list named as the list, holding each item the report
// lists, with its cloneof, description, year and publisher, and only the ROMs and disks it
// lacks, each in its part and area as the list gives them (a ROM as one load of its whole
// size). Read as a software list over the same folders, it gives the same report lines; empty
// when the report lists no item of it. Each line is given without its line end.
StringList MissingSoftwareFixdat(const SoftwareListCheck& check, bool ownedOnly);

// "N of M complete" over every list checked, and the same for each list, by name.
std::string SoftwareItemsFigure(const std::vector<SoftwareListCheck>& checks);
std::vector<std::pair<std::string, std::string>> SoftwareListFigures(
    const std::vector<SoftwareListCheck>& checks);

}  // namespace sw
