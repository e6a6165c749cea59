// "Missing Games.txt": one section per game group of the run, then the missing ROMs.

#include "run/missing_report.h"

#include <string>

#include "database/set_block.h"

namespace sw {

namespace {

// For 3 missing sets in a Classic group of 120 this gives "Classic : 3 of 120 sets are missing or
// incomplete."
std::string Title(bool neoGeoPass, std::size_t missing, std::size_t groupSize) {
    return std::string(neoGeoPass ? "NeoGeo : " : "Classic : ") + std::to_string(missing) + " of " +
           std::to_string(groupSize) + " sets are missing or incomplete.";
}

}  // namespace

StringList CreateMissingRomList(const SetList& missingSets, bool neoGeoPass, std::size_t groupSize,
                                const ListInfo& listInfo) {
    return CreateMissingRomList(missingSets, missingSets.size(), neoGeoPass, groupSize, listInfo);
}

// The title and the column heading follow `missingCount`, the rows follow `missingSets`. With a
// count above 0 and an empty list, the heading therefore stands with no rows under it.
StringList CreateMissingRomList(const SetList& missingSets, std::size_t missingCount,
                                bool neoGeoPass, std::size_t groupSize, const ListInfo& listInfo) {
    const std::string title = Title(neoGeoPass, missingCount, groupSize);
    // Sized from the finished title, so the frame fits whatever the number of digits in the
    // counts.
    const std::string rule(title.size(), '-');
    StringList section{rule, title, rule, ""};
    if (missingCount > 0) {
        if (neoGeoPass) {
            // Each column is 8 wide plus two blanks, which matches the padded names and the
            // separators of the rows below. A longer name pushes the rest of its row to the right.
            section.push_back("Missing:  Description:");
            section.push_back("--------  ------------");
        } else {
            section.push_back("Parent:   Missing:  Description:");
            section.push_back("-------   --------  ------------");
        }
    }
    for (const SetLine& entry : missingSets) {
        // The name field of the work-list line: padded to 8, never cut.
        const std::string name = PadString(entry.name, 8);
        // `entry.index` is a position in `listInfo`, so the list must be the one the work list was
        // made from.
        const SetBlock block = ReadSetBlock(listInfo, entry.index);
        const std::string description(block.description);
        if (neoGeoPass) {
            section.push_back(name + "  " + description);
        } else {
            // The parent is the set's romof; a set without one is its own.
            const std::string parent = block.hasRomof ? PadString(block.romof, 8) : name;
            section.push_back(parent + "  " + name + "  " + description);
        }
    }
    section.push_back("");
    section.push_back("");
    return section;
}

StringList MissingRomsSection(const StringList& missingRoms) {
    // The heading is centred by hand: 21 blanks, 12 letters and 21 left over make 54. Change the
    // text and the indent has to change with it.
    const std::string rule(54, '-');
    StringList section{rule, std::string(21, ' ') + "Missing ROMs", rule, ""};
    section.insert(section.end(), missingRoms.begin(), missingRoms.end());
    return section;
}

std::string MissingDiskLine(const DiskLine& disk) {
    return "disk sha1 " + (disk.sha1.empty() ? std::string("none") : disk.sha1) + " " + disk.name +
           ".chd";
}

// One walk over the passes fills two lists: `report` takes each pass's section at once, while
// `romLines` gathers across all passes, so that the ROM section comes once, at the end.
StringList MissingReport(const std::vector<PassReport>& passes, bool listRoms,
                         const ListInfo& listInfo, bool ownedOnly, const std::string& note) {
    StringList report;
    StringList romLines;
    for (const PassReport& pass : passes) {
        SetList lines;
        for (const MissingSet& set : pass.sets) {
            if (ownedOnly && !set.anythingFound) {
                continue;  // counted in the title, not listed
            }
            lines.push_back(set.line);
            if (listRoms) {
                // The work-list name can carry padding, which would otherwise end up inside the
                // brackets.
                romLines.push_back("[" + std::string(TrimBlanks(set.line.name)) + "]");
                for (const RomLine& rom : set.roms) {
                    romLines.push_back(rom.Render());
                }
                romLines.insert(romLines.end(), set.lacking.begin(), set.lacking.end());
                for (const DiskLine& disk : set.disks) {
                    romLines.push_back(MissingDiskLine(disk));
                }
                // Besides parting the sets, this line and the name line keep `romLines` from being
                // empty once a set is listed, even one with no ROM lines.
                romLines.push_back("");
            }
        }
        // The count comes from `pass.sets`, not from the filtered `lines`: with 10 missing sets of
        // 50, 4 of them partly found, `ownedOnly` gives a title of "10 of 50" over 4 rows.
        const StringList section = CreateMissingRomList(lines, pass.sets.size(), pass.neoGeoPass,
                                                        pass.groupSize, listInfo);
        report.insert(report.end(), section.begin(), section.end());
    }
    if (!note.empty()) {
        report.push_back(note);
        report.push_back("");
        report.push_back("");
    }
    // Empty when ROMs are not asked for or no set was listed; the heading is then left out as
    // well.
    if (!romLines.empty()) {
        const StringList section = MissingRomsSection(romLines);
        report.insert(report.end(), section.begin(), section.end());
    }
    return report;
}

}  // namespace sw
