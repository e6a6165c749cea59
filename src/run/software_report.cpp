/*
 * Turns the checks of software lists into text: the report of missing items, a fixdat in XML for
 * one list, and the summary figures. The report and the fixdat both pass each lacking item through
 * Listed, so the owned-only choice leaves out the same items in both. A lacking item holds an
 * index into its list's items, from which names and descriptions are taken. The functions keep no
 * state and write no files; the lists behind the checks must still exist when they are called.
 */
#include "run/software_report.h"

#include "database/listing_text.h"
#include "run/fixdat.h"
#include "run/missing_report.h"

namespace sw {

namespace {

// Counts all lacking items, whatever the owned-only choice: with 5 lacking and 2 of them partly
// found, the title says 5 while the table may show 2 rows.
std::string Title(const SoftwareListCheck& check) {
    return check.list->name + " : " + std::to_string(check.lacking.size()) + " of " +
           std::to_string(check.list->items.size()) + " items are missing or incomplete.";
}

bool Listed(const LackingItem& lacking, bool ownedOnly) {
    return !ownedOnly || lacking.anythingFound;
}

void AppendSection(const SoftwareListCheck& check, bool ownedOnly, StringList& out) {
    const std::string title = Title(check);
    const std::string rule(title.size(), '-');
    out.insert(out.end(), {rule, title, rule, ""});
    if (!check.lacking.empty()) {
        out.push_back("Parent:   Missing:  Description:");
        out.push_back("-------   --------  ------------");
    }
    for (const LackingItem& lacking : check.lacking) {
        if (!Listed(lacking, ownedOnly)) {
            continue;
        }
        const SoftwareItem& item = check.list->items[lacking.item];
        const std::string name = PadString(item.name, 8);
        // An item that is no clone stands as its own parent, so the first column is not left
        // blank.
        const std::string parent = item.cloneof.empty() ? name : PadString(item.cloneof, 8);
        std::string line = parent + "  " + name + "  ";
        AppendListingQuoted(line, item.description);
        out.push_back(std::move(line));
    }
    out.push_back("");
    out.push_back("");
}

// The value is escaped but the key is written as it is, so keys must be plain attribute names.
std::string Attribute(const char* key, const std::string& value) {
    return std::string(" ") + key + "=\"" + XmlEscaped(value) + "\"";
}

std::string RomLineOf(const SoftwareRom& rom) {
    std::string line = "\t\t\t\t<rom" + Attribute("name", rom.rom.name) +
                       Attribute("size", std::to_string(rom.rom.size));
    // A ROM with no dump has no checksum to match, so only its name, size and status are written.
    if (rom.status == DumpStatus::NoDump) {
        line += Attribute("status", "nodump");
    } else {
        // Eight hex digits and the closing null; a CRC of 0x1a2b is padded to 00001a2b.
        char crc[9];
        std::snprintf(crc, sizeof crc, "%08x", rom.rom.crc);
        line += Attribute("crc", crc);
        if (!rom.sha1.empty()) {
            line += Attribute("sha1", rom.sha1);
        }
        // A bad dump keeps its checksums and gets the status on top.
        if (rom.status == DumpStatus::BadDump) {
            line += Attribute("status", "baddump");
        }
    }
    return line + Attribute("offset", "0") + "/>";
}

std::string DiskLineOf(const SoftwareDisk& disk) {
    std::string line =
        "\t\t\t\t<disk" + Attribute("name", disk.disk.name) + Attribute("sha1", disk.disk.sha1);
    if (disk.disk.status != "good") {
        line += Attribute("status", disk.disk.status);
    }
    if (disk.writeable) {
        line += Attribute("writeable", "yes");
    }
    return line + "/>";
}

// Compares by value, not by position: if two ROMs of the item have equal lines, one lacking line
// marks both.
bool Lacks(const LackingItem& lacking, const SoftwareRom& rom) {
    for (const RomLine& line : lacking.roms) {
        if (line == rom.rom) {
            return true;
        }
    }
    return false;
}

bool Lacks(const LackingItem& lacking, const SoftwareDisk& disk) {
    for (const DiskLine& line : lacking.disks) {
        if (line == disk.disk) {
            return true;
        }
    }
    return false;
}

// The item's parts with the areas that hold a file it lacks, in the list's order.
void AppendParts(const SoftwareItem& item, const LackingItem& lacking, StringList& out) {
    // The part whose element is open, "" for none. Neighbouring areas of one part share an
    // element: areas of parts a, a, b give two. This needs a part's areas side by side; a, b, a
    // would open a twice.
    std::string openPart;
    for (std::size_t a = 0; a < item.areas.size(); ++a) {
        const SoftwareArea& area = item.areas[a];
        StringList files;
        for (const SoftwareRom& rom : item.roms) {
            // `area` is an index into the item's areas, which is why the loop counts instead of
            // walking the elements.
            if (rom.area == a && Lacks(lacking, rom)) {
                files.push_back(RomLineOf(rom));
            }
        }
        for (const SoftwareDisk& disk : item.disks) {
            if (disk.area == a && Lacks(lacking, disk)) {
                files.push_back(DiskLineOf(disk));
            }
        }
        // Comes before the part is opened, so a part that lacks nothing leaves no empty element.
        if (files.empty()) {
            continue;
        }
        if (openPart != area.part) {
            if (!openPart.empty()) {
                out.push_back("\t\t</part>");
            }
            out.push_back("\t\t<part" + Attribute("name", area.part) +
                          Attribute("interface", area.interface) + ">");
            openPart = area.part;
        }
        out.push_back(area.disk ? "\t\t\t<diskarea" + Attribute("name", area.name) + ">"
                                : "\t\t\t<dataarea" + Attribute("name", area.name) +
                                      Attribute("size", area.size) + ">");
        out.insert(out.end(), files.begin(), files.end());
        out.push_back(area.disk ? "\t\t\t</diskarea>" : "\t\t\t</dataarea>");
    }
    // The loop closes a part only when the next one opens, so the last is still open here.
    if (!openPart.empty()) {
        out.push_back("\t\t</part>");
    }
}

std::string Figure(std::size_t complete, std::size_t total) {
    return std::to_string(complete) + " of " + std::to_string(total) + " complete";
}

}  // namespace

StringList MissingSoftwareReport(const std::vector<SoftwareListCheck>& checks, bool listRoms,
                                 bool ownedOnly) {
    StringList report;
    // Collected over all lists, so that a single section follows the last list's table.
    StringList romLines;
    for (const SoftwareListCheck& check : checks) {
        AppendSection(check, ownedOnly, report);
        if (!listRoms) {
            continue;
        }
        // Goes through the items in the same order and with the same choice as the table, so each
        // row has its block here.
        for (const LackingItem& lacking : check.lacking) {
            if (!Listed(lacking, ownedOnly)) {
                continue;
            }
            romLines.push_back("[" + check.list->name + ":" + check.list->items[lacking.item].name +
                               "]");
            for (const RomLine& rom : lacking.roms) {
                romLines.push_back(rom.Render());
            }
            for (const DiskLine& disk : lacking.disks) {
                romLines.push_back(MissingDiskLine(disk));
            }
            romLines.push_back("");
        }
    }
    if (!romLines.empty()) {
        const StringList section = MissingRomsSection(romLines);
        report.insert(report.end(), section.begin(), section.end());
    }
    return report;
}

StringList MissingSoftwareFixdat(const SoftwareListCheck& check, bool ownedOnly) {
    StringList out;
    for (const LackingItem& lacking : check.lacking) {
        if (!Listed(lacking, ownedOnly)) {
            continue;
        }
        const SoftwareItem& item = check.list->items[lacking.item];
        std::string open = "\t<software" + Attribute("name", item.name);
        if (!item.cloneof.empty()) {
            open += Attribute("cloneof", item.cloneof);
        }
        out.push_back(open + ">");
        out.push_back("\t\t<description>" + XmlEscaped(item.description) + "</description>");
        out.push_back("\t\t<year>" + XmlEscaped(item.year) + "</year>");
        out.push_back("\t\t<publisher>" + XmlEscaped(item.publisher) + "</publisher>");
        AppendParts(item, lacking, out);
        out.push_back("\t</software>");
    }
    // Nothing to list gives an empty result without the XML frame, which SoftwarePass::Save takes
    // as a sign to write no file for this list.
    if (out.empty()) {
        return out;
    }
    // The head is put on last, once it is known that at least one item goes inside.
    StringList whole{"<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                     "<!DOCTYPE softwarelist SYSTEM \"softwarelist.dtd\">",
                     "<softwarelist" + Attribute("name", check.list->name) +
                         Attribute("description", check.list->description) + ">"};
    whole.insert(whole.end(), out.begin(), out.end());
    whole.push_back("</softwarelist>");
    return whole;
}

// Adds up the items, not the lists: 3 of 10 and 5 of 20 give "8 of 30 complete". No checks give "0
// of 0 complete".
std::string SoftwareItemsFigure(const std::vector<SoftwareListCheck>& checks) {
    std::size_t complete = 0, total = 0;
    for (const SoftwareListCheck& check : checks) {
        complete += check.Complete();
        total += check.list->items.size();
    }
    return Figure(complete, total);
}

// One pair for each check, in the order of `checks`; a list with nothing lacking is included.
std::vector<std::pair<std::string, std::string>> SoftwareListFigures(
    const std::vector<SoftwareListCheck>& checks) {
    std::vector<std::pair<std::string, std::string>> figures;
    for (const SoftwareListCheck& check : checks) {
        figures.emplace_back(check.list->name, Figure(check.Complete(), check.list->items.size()));
    }
    return figures;
}

}  // namespace sw
