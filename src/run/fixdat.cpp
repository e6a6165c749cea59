// "Missing Games.dat": the missing ROMs of a run as a Logiqx XML DAT.

#include "run/fixdat.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <unordered_map>
#include <unordered_set>

#include "database/rom_lists.h"
#include "database/set_block.h"
#include "database/xml_listing.h"

namespace sw {

namespace {

// A description as the DAT gives it: without the quotes and escapes of the text form.
std::string DescriptionText(std::string_view field) {
    std::string text;
    std::size_t length = 0;
    if (!field.starts_with('"') || !ReadListingValue(field, text, length)) {
        text = std::string(field);
    }
    return text;
}

std::string Hex8(std::uint32_t crc) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", crc);
    return text;
}

// True when some set of the listing gives its parent by a cloneof line: the listing's parents
// are its cloneofs then, and a romof alone names a BIOS set.
bool GivesCloneof(const ListInfo& listInfo) {
    for (std::size_t i = 0; i < listInfo.size(); ++i) {
        if (listInfo.Kind(i) == LineKind::Cloneof) {
            return true;
        }
    }
    return false;
}

// The key and value pairs of a rom line after its "rom (", values with their quotes undone.
std::vector<std::pair<std::string, std::string>> RomLinePairs(std::string_view line) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t at = line.find("rom (");
    at = at == std::string_view::npos ? line.size() : at + 5;
    const auto word = [&](std::string& out) {
        while (at < line.size() && line[at] == ' ') {
            ++at;
        }
        std::size_t length = 0;
        if (at >= line.size() || line[at] == ')' ||
            !ReadListingValue(line.substr(at), out, length)) {
            return false;
        }
        at += length;
        return true;
    };
    std::string key, value;
    while (word(key) && word(value)) {
        pairs.emplace_back(std::move(key), std::move(value));
    }
    return pairs;
}

std::string ValueOf(const std::vector<std::pair<std::string, std::string>>& pairs,
                    std::string_view key) {
    for (const auto& [k, v] : pairs) {
        if (k == key) {
            return v;
        }
    }
    return "";
}

class FixdatWriter {
  public:
    FixdatWriter(const Database& db, StringList& out)
        : db_(db), cloneofListing_(GivesCloneof(db.listInfo)), out_(out) {}

    // Marks the sets that are listed with ROMs of their own: no stand-in is written for them.
    // Notes the ROMs it lacks of its BIOS and devices, for their stand-ins.
    void NoteListed(const MissingSet& set) {
        listed_.insert(std::string(ReadSetBlock(db_.listInfo, set.line.index).name));
        const std::size_t bios = db_.bios.BiosOf(set.line.index);
        for (const RomLine& rom : set.roms) {
            if (IsBiosRom(set.line.index, rom)) {
                AddOnce(standInRoms_[db_.bios.Name(bios)], rom);
            }
        }
        for (const auto& [device, roms] : set.deviceRoms) {
            for (const RomLine& rom : roms) {
                AddOnce(standInRoms_[device], rom);
            }
        }
    }

    // The set with what it lacks, after the sets up its romof chain and before the devices it
    // uses: those it names are written too, with no ROMs, so that the DAT read as a database
    // gives each set the same parents, BIOS and devices.
    void WriteListed(const MissingSet& set) {
        WriteParentsOf(set.line.index);
        WriteSet(set.line.index, set.roms, set.disks);
        WriteDevicesOf(set.line.index);
    }

  private:
    // The sets that the romof chain above the set names, each with no ROMs, unless listed.
    void WriteParentsOf(std::size_t nameIndex) {
        const std::string_view name = TrimBlanks(ReadSetBlock(db_.listInfo, nameIndex).name);
        const StringList chain = db_.directory.RomofChain(name);
        for (std::size_t i = chain.size(); i-- > 1;) {
            WriteStandIn(chain[i]);
        }
    }

    // The device sets the set uses, each with no ROMs unless listed, after its own parents.
    void WriteDevicesOf(std::size_t nameIndex) {
        for (const std::size_t device : db_.devices.UsedBy(nameIndex)) {
            WriteParentsOf(db_.devices.NameIndex(device));
            WriteStandIn(db_.devices.Name(device));
        }
    }

    // A set that a listed one names but that is not listed itself: with the ROMs that the
    // listed sets lack of it (a BIOS or device set the run did not check), or none.
    void WriteStandIn(const std::string& name) {
        const SetDirectory::Entry* entry = db_.directory.Find(name);
        if (entry == nullptr || listed_.contains(name) || written_.contains(name)) {
            return;
        }
        const auto roms = standInRoms_.find(name);
        WriteSet(entry->index, roms == standInRoms_.end() ? RomList{} : roms->second);
        WriteDevicesOf(entry->index);
    }

    static void AddOnce(RomList& roms, const RomLine& rom) {
        if (std::find(roms.begin(), roms.end(), rom) == roms.end()) {
            roms.push_back(rom);
        }
    }

    // The parent the fixdat gives: the listing's own cloneof where the listing gives them; in a
    // listing of romofs alone, the romof when it names a game rather than a BIOS set.
    std::string CloneofOf(const SetBlock& block) const {
        if (cloneofListing_) {
            return std::string(block.cloneof);
        }
        const SetDirectory::Entry* romof =
            block.romof.empty() ? nullptr : db_.directory.Find(block.romof);
        return romof != nullptr && !db_.bios.IsBiosSet(romof->index) ? std::string(block.romof)
                                                                     : std::string();
    }

    std::string OpeningOf(std::size_t nameIndex, const SetBlock& block) const {
        std::string open = "\t<game name=\"" + XmlEscaped(block.name) + "\"";
        if (db_.bios.IsBiosSet(nameIndex)) {
            open += " isbios=\"yes\"";
        }
        if (db_.devices.IsDeviceSet(nameIndex)) {
            open += " isdevice=\"yes\"";
        }
        const std::string cloneof = CloneofOf(block);
        if (!cloneof.empty()) {
            open += " cloneof=\"" + XmlEscaped(cloneof) + "\"";
        }
        if (!block.romof.empty()) {
            open += " romof=\"" + XmlEscaped(block.romof) + "\"";
        }
        return open + ">";
    }

    // The rom line of the set's block (its `listed` ROMs) that `rom` was read from, as key and
    // value pairs.
    std::vector<std::pair<std::string, std::string>> ListedLineOf(
        const std::vector<ListedRom>& listedRoms, const RomLine& rom) const {
        for (const ListedRom& listed : listedRoms) {
            if (listed.rom == rom) {
                return RomLinePairs(db_.listInfo[listed.line]);
            }
        }
        return {};
    }

    // True for a ROM of the BIOS set the set runs on. The BIOS set is written with no ROMs, so
    // the ROM stays the set's own in the DAT, with no merge into a set that lacks it.
    bool IsBiosRom(std::size_t nameIndex, const RomLine& rom) const {
        return db_.bios.HoldsRomOf(nameIndex, rom.crc, rom.name);
    }

    // A ROM with every attribute its listing line gives that tells it or where it lies: merge,
    // size, CRC-32 (or status "nodump"), SHA-1, MD5, a bad dump's status, optional.
    std::string RomElement(const std::vector<ListedRom>& listedRoms, const RomLine& rom) const {
        const auto pairs = ListedLineOf(listedRoms, rom);
        std::string line = "\t\t<rom name=\"" + XmlEscaped(rom.name) + "\"";
        if (const std::string merge = ValueOf(pairs, "merge"); !merge.empty()) {
            line += " merge=\"" + XmlEscaped(merge) + "\"";
        }
        line += " size=\"" + std::to_string(rom.size) + "\"";
        line += rom.IsBadDump() ? " status=\"nodump\"" : " crc=\"" + Hex8(rom.crc) + "\"";
        for (const char* hash : {"sha1", "md5"}) {
            if (const std::string value = ValueOf(pairs, hash); !value.empty()) {
                line += std::string(" ") + hash + "=\"" + XmlEscaped(value) + "\"";
            }
        }
        const bool baddump =
            ValueOf(pairs, "status") == "baddump" || ValueOf(pairs, "flags") == "baddump";
        if (baddump && !rom.IsBadDump()) {
            line += " status=\"baddump\"";
        }
        if (ValueOf(pairs, "optional") == "yes") {
            line += " optional=\"yes\"";
        }
        return line + "/>";
    }

    static std::string DiskElement(const DiskLine& disk) {
        std::string line = "\t\t<disk name=\"" + XmlEscaped(disk.name) + "\"";
        if (!disk.merge.empty()) {
            line += " merge=\"" + XmlEscaped(disk.merge) + "\"";
        }
        if (!disk.sha1.empty()) {
            line += " sha1=\"" + XmlEscaped(disk.sha1) + "\"";
        }
        if (!disk.status.empty() && disk.status != "good") {
            line += " status=\"" + XmlEscaped(disk.status) + "\"";
        }
        if (disk.optional) {
            line += " optional=\"yes\"";
        }
        return line + "/>";
    }

    void WriteSet(std::size_t nameIndex, const RomList& roms, const DiskList& disks = {}) {
        const SetBlock block = ReadSetBlock(db_.listInfo, nameIndex);
        const std::string name(block.name);
        if (!written_.insert(name).second) {
            return;  // a name listed twice: the first stands
        }
        out_.push_back(OpeningOf(nameIndex, block));
        out_.push_back("\t\t<description>" + XmlEscaped(DescriptionText(block.description)) +
                       "</description>");
        const std::vector<ListedRom> listedRoms =
            roms.empty() ? std::vector<ListedRom>{} : ListedRomsOf(db_.listInfo, nameIndex);
        for (const RomLine& rom : roms) {
            out_.push_back(RomElement(listedRoms, rom));
        }
        for (const DiskLine& disk : disks) {
            out_.push_back(DiskElement(disk));
        }
        for (const std::size_t device : db_.devices.UsedBy(nameIndex)) {
            out_.push_back("\t\t<device_ref name=\"" + XmlEscaped(db_.devices.Name(device)) +
                           "\"/>");
        }
        out_.push_back("\t</game>");
    }

    const Database& db_;
    bool cloneofListing_;
    StringList& out_;
    std::unordered_set<std::string> listed_;
    std::unordered_set<std::string> written_;
    std::unordered_map<std::string, RomList> standInRoms_;
};

bool IsListed(const MissingSet& set, bool ownedOnly) {
    return !ownedOnly || set.anythingFound;
}

// The length of the UTF-8 sequence that starts `text` at `at`, or 0 when none does.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0xC2   ? 0
                               : lead < 0xE0 ? 2
                               : lead < 0xF0 ? 3
                               : lead < 0xF5 ? 4
                                             : 0;
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) {
            return 0;
        }
    }
    return length;
}

}  // namespace

std::string XmlEscaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c >= 0x80) {
            if (const std::size_t length = Utf8Length(text, at); length > 0) {
                out.append(text.substr(at, length));
                at += length;
            } else {
                out += static_cast<char>(0xC0 | (c >> 6));  // Latin-1 as UTF-8
                out += static_cast<char>(0x80 | (c & 0x3F));
                ++at;
            }
            continue;
        }
        ++at;
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            case '\t':
                out += "&#9;";
                break;
            case '\n':
                out += "&#10;";
                break;
            case '\r':
                out += "&#13;";
                break;
            default:
                if (c >= 0x20 && c != 0x7F) {
                    out += static_cast<char>(c);
                }
        }
    }
    return out;
}

FixdatHeader FixdatHeaderNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char version[32];
    char date[16];
    std::strftime(version, sizeof version, "%Y%m%d-%H%M%S", &local);
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    FixdatHeader header;
    header.description = std::string("Missing ROMs of the collection (") + version + ")";
    header.version = version;
    header.date = date;
    return header;
}

StringList MissingFixdat(const std::vector<PassReport>& passes, bool ownedOnly, const Database& db,
                         const FixdatHeader& header) {
    StringList out{
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "<!DOCTYPE datafile PUBLIC \"-//Logiqx//DTD ROM Management Datafile//EN\" "
        "\"http://www.logiqx.com/Dats/datafile.dtd\">",
        "<datafile>",
        "\t<header>",
        "\t\t<name>" + XmlEscaped(header.name) + "</name>",
        "\t\t<description>" + XmlEscaped(header.description) + "</description>",
        "\t\t<version>" + XmlEscaped(header.version) + "</version>",
        "\t\t<date>" + XmlEscaped(header.date) + "</date>",
        "\t\t<author>Setwright</author>",
        "\t</header>",
    };
    FixdatWriter writer(db, out);
    for (const PassReport& pass : passes) {
        for (const MissingSet& set : pass.sets) {
            if (IsListed(set, ownedOnly)) {
                writer.NoteListed(set);
            }
        }
    }
    for (const PassReport& pass : passes) {
        for (const MissingSet& set : pass.sets) {
            if (IsListed(set, ownedOnly)) {
                writer.WriteListed(set);
            }
        }
    }
    out.push_back("</datafile>");
    return out;
}

}  // namespace sw
