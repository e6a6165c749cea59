// "Missing Games.dat": the missing ROMs of a run as a Logiqx XML DAT.

#include "run/fixdat.h"

#include <cstdio>
#include <ctime>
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

class FixdatWriter {
  public:
    FixdatWriter(const Database& db, StringList& out)
        : db_(db), cloneofListing_(GivesCloneof(db.listInfo)), out_(out) {}

    // Marks the sets that are listed with ROMs of their own: no stand-in is written for them.
    void NoteListed(const std::string& name) { listed_.insert(name); }

    void WriteListed(const MissingSet& set) {
        WriteParentsOf(set.line.index);
        WriteSet(set.line.index, set.roms, set.disks);
    }

  private:
    // The sets that the romof chain above the set names, each with no ROMs, unless listed.
    void WriteParentsOf(std::size_t nameIndex) {
        const std::string_view name = TrimBlanks(ReadSetBlock(db_.listInfo, nameIndex).name);
        const StringList chain = db_.directory.RomofChain(name);
        for (std::size_t i = 1; i < chain.size(); ++i) {
            const SetDirectory::Entry* parent = db_.directory.Find(chain[i]);
            if (parent == nullptr || listed_.contains(chain[i]) || written_.contains(chain[i])) {
                return;
            }
            WriteSet(parent->index, {});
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

    void WriteSet(std::size_t nameIndex, const RomList& roms, const DiskList& disks = {}) {
        const SetBlock block = ReadSetBlock(db_.listInfo, nameIndex);
        const std::string name(block.name);
        if (!written_.insert(name).second) {
            return;  // a name listed twice: the first stands
        }
        std::string open = "\t<game name=\"" + XmlEscaped(name) + "\"";
        if (db_.bios.IsBiosSet(nameIndex)) {
            open += " isbios=\"yes\"";
        }
        const std::string cloneof = CloneofOf(block);
        if (!cloneof.empty()) {
            open += " cloneof=\"" + XmlEscaped(cloneof) + "\"";
        }
        if (!block.romof.empty()) {
            open += " romof=\"" + XmlEscaped(block.romof) + "\"";
        }
        out_.push_back(open + ">");
        out_.push_back("\t\t<description>" + XmlEscaped(DescriptionText(block.description)) +
                       "</description>");
        for (const RomLine& rom : roms) {
            std::string line = "\t\t<rom name=\"" + XmlEscaped(rom.name) + "\" size=\"" +
                               std::to_string(rom.size) + "\"";
            line += rom.IsBadDump() ? " status=\"nodump\"/>" : " crc=\"" + Hex8(rom.crc) + "\"/>";
            out_.push_back(line);
        }
        for (const DiskLine& disk : disks) {
            std::string line = "\t\t<disk name=\"" + XmlEscaped(disk.name) + "\"";
            if (!disk.sha1.empty()) {
                line += " sha1=\"" + XmlEscaped(disk.sha1) + "\"";
            }
            out_.push_back(line + "/>");
        }
        out_.push_back("\t</game>");
    }

    const Database& db_;
    bool cloneofListing_;
    StringList& out_;
    std::unordered_set<std::string> listed_;
    std::unordered_set<std::string> written_;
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
                writer.NoteListed(std::string(ReadSetBlock(db.listInfo, set.line.index).name));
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
