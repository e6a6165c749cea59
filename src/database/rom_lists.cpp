#include "database/rom_lists.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <unordered_set>

#include "base/text.h"
#include "database/xml_listing.h"

namespace sw {

namespace {

// The value that follows the first occurrence of `key` (" name ", " size ", " crc ") in the
// line, up to the next space or the end of the line. False when the key does not occur.
bool AttributeValue(std::string_view line, std::string_view key, std::string_view& value) {
    const std::size_t at = line.find(key);
    if (at == std::string_view::npos) {
        return false;
    }
    const std::size_t begin = at + key.size();
    const std::size_t end = line.find(' ', begin);
    value =
        line.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
    return true;
}

bool ParseDecimal(std::string_view text, std::uint64_t& value) {
    if (text.empty()) {
        return false;
    }
    // Up to 19 digits cannot overflow: the sizes of real ROMs are read digit by digit.
    if (text.size() <= 19) {
        std::uint64_t result = 0;
        for (const char c : text) {
            if (c < '0' || c > '9') {
                return false;
            }
            result = result * 10 + static_cast<std::uint64_t>(c - '0');
        }
        value = result;
        return true;
    }
    const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value);
    return err == std::errc() && end == text.data() + text.size();
}

// The value of a hex digit of either case, or -1.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// A CRC of 1 to 8 hex digits; anything else is no known CRC.
std::uint32_t ParseCrc(std::string_view text) {
    if (text.empty() || text.size() > 8) {
        return 0;
    }
    std::uint32_t value = 0;
    for (const char c : text) {
        const int digit = HexDigit(c);
        if (digit < 0) {
            return 0;
        }
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    return value;
}

// The values a rom line holds, found in one pass over its words. A key counts where the line
// holds it between two spaces (" name "), as a search for that text would find it; the value
// is the word after the key's second space. Only the first occurrence of each key counts.
struct RomAttributes {
    std::string_view name, size, crc;
    bool hasName = false, hasSize = false, hasCrc = false, hasMerge = false;
    bool optional = false;  // "optional yes": the set runs without it
};

RomAttributes ScanAttributes(std::string_view line) {
    RomAttributes found;
    std::string_view* pending = nullptr;  // the value the next word is, if any
    const char* const first = line.data();
    const char* const last = first + line.size();
    for (const char* word = first;;) {
        // Words are a few bytes long: a plain loop beats a call to memchr for each.
        const char* wordEnd = word;
        while (wordEnd != last && *wordEnd != ' ') {
            ++wordEnd;
        }
        const std::string_view text(word, static_cast<std::size_t>(wordEnd - word));
        if (pending != nullptr) {
            *pending = text;
            pending = nullptr;
        }
        if (wordEnd == last) {
            break;
        }
        // A key needs the space before it as well: the first word of the line is none.
        if (word != first) {
            if (text == "name" && !found.hasName) {
                found.hasName = true;
                pending = &found.name;
            } else if (text == "size" && !found.hasSize) {
                found.hasSize = true;
                pending = &found.size;
            } else if (text == "crc" && !found.hasCrc) {
                found.hasCrc = true;
                pending = &found.crc;
            } else if (text == "merge") {
                found.hasMerge = true;
            } else if (text == "optional") {
                found.optional = std::string_view(wordEnd, static_cast<std::size_t>(last - wordEnd))
                                     .starts_with(" yes");
            }
        }
        word = wordEnd + 1;
    }
    return found;
}

// Sets `out` to the lower-case form of `text`, reusing its storage.
void AssignLower(std::string& out, std::string_view text) {
    out.assign(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
}

// Reads a rom line whose name is in double quotes (DAT files, and the XML converter, write
// names that hold blanks so): the name is read whole, and the other attributes are looked for
// outside it. Rare, so it takes the plain way.
bool ParseQuotedRomLine(std::string_view line, std::string_view word, RomLine& rom) {
    std::string name;
    std::string outsideName;
    std::string_view others = line;
    const std::size_t begin = static_cast<std::size_t>(word.data() - line.data());
    std::size_t length = 0;
    if (ReadListingValue(line.substr(begin), name, length)) {
        outsideName.assign(line.substr(0, begin));
        outsideName.append(line.substr(begin + length));
        others = outsideName;
    } else {
        name.assign(word);  // quotes left open: the word, as for any other value
    }
    std::string_view size;
    std::string_view crc;
    if (!AttributeValue(others, " size ", size) || !ParseDecimal(size, rom.size)) {
        return false;
    }
    rom.crc = AttributeValue(others, " crc ", crc) ? ParseCrc(crc) : 0;
    AssignLower(rom.name, name);
    return true;
}

// Reads one rom line of the resource file whose attributes `found` holds. False when it lacks
// a name or a decimal size.
bool ParseRomLine(std::string_view line, const RomAttributes& found, RomLine& rom) {
    if (!found.hasName) {
        return false;
    }
    if (!found.name.empty() && found.name.front() == '"') {
        return ParseQuotedRomLine(line, found.name, rom);
    }
    if (!found.hasSize || !ParseDecimal(found.size, rom.size)) {
        return false;
    }
    rom.crc = found.hasCrc ? ParseCrc(found.crc) : 0;
    AssignLower(rom.name, found.name);
    return true;
}

// The number of rom lines in the block that starts at `from`.
std::size_t CountRomLines(const ListInfo& listInfo, std::size_t from) {
    std::size_t count = 0;
    for (std::size_t i = from; i < listInfo.size(); ++i) {
        const LineKind kind = listInfo.Kind(i);
        if (kind == LineKind::BlockEnd) {
            break;
        }
        count += kind == LineKind::Rom ? 1 : 0;
    }
    return count;
}

struct RomLineHash {
    std::size_t operator()(const RomLine& rom) const {
        std::size_t h = std::hash<std::string>()(rom.name);
        h ^= std::hash<std::uint64_t>()(rom.size) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        h ^= std::hash<std::uint32_t>()(rom.crc) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        return h;
    }
};

// The lines of a list, for a lookup that gives the same answers as comparing with each line.
using RomSet = std::unordered_set<RomLine, RomLineHash>;

RomSet ToSet(const RomList& list) {
    return RomSet(list.begin(), list.end());
}

// Whether comparing every line of one list with every line of the other is cheaper than
// building a hash set: so for the few ROMs of nearly every set.
bool IsSmallSearch(std::size_t a, std::size_t b) {
    return a * b <= 1024;
}

}  // namespace

std::string RomLine::Render() const {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(crc));
    std::string text(hex, 8);
    text += ' ';
    text += PadString(std::to_string(size), 8);
    text += ' ';
    text += name;
    return text;
}

bool IsNeoGeoBiosRom(const std::string& name) {
    // Asked of every ROM in the NeoGeo pass: compared in place, without a lower-case copy.
    const std::string_view trimmed = TrimBlanks(name);
    return EqualsNoCase(trimmed, "neo-geo.rom") || EqualsNoCase(trimmed, "ng-sfix.rom") ||
           EqualsNoCase(trimmed, "ng-sm1.rom") || EqualsNoCase(trimmed, "ng-lo.rom");
}

RomList GetRomList(const ListInfo& listInfo, const BiosSets& bios, const SetLine& line,
                   RomChoice choice, bool neoGeoPass) {
    RomList result;
    result.reserve(CountRomLines(listInfo, line.index));
    bool isBiosSet = false;
    const std::size_t runsOn = bios.Lookup(line.index, isBiosSet);
    const bool neoGeoGame = neoGeoPass && !isBiosSet;
    RomLine rom;
    for (std::size_t i = line.index; i < listInfo.size() && listInfo.Kind(i) != LineKind::BlockEnd;
         ++i) {
        if (listInfo.Kind(i) != LineKind::Rom) {
            continue;
        }
        const std::string_view text = listInfo[i];
        const RomAttributes found = ScanAttributes(text);
        if (choice == RomChoice::OwnOnly && found.hasMerge) {
            continue;
        }
        if (!ParseRomLine(text, found, rom)) {
            continue;
        }
        if (neoGeoGame && IsNeoGeoBiosRom(rom.name)) {
            continue;
        }
        if (runsOn != BiosSets::kNone && bios.Holds(runsOn, rom.crc, rom.name)) {
            continue;
        }
        result.push_back(std::move(rom));
    }
    return result;
}

std::vector<ListedRom> ListedRomsOf(const ListInfo& listInfo, std::size_t nameIndex) {
    std::vector<ListedRom> result;
    result.reserve(CountRomLines(listInfo, nameIndex));
    for (std::size_t i = nameIndex; i < listInfo.size() && listInfo.Kind(i) != LineKind::BlockEnd;
         ++i) {
        if (listInfo.Kind(i) != LineKind::Rom) {
            continue;
        }
        const std::string_view text = listInfo[i];
        const RomAttributes found = ScanAttributes(text);
        ListedRom listed;
        if (ParseRomLine(text, found, listed.rom)) {
            listed.merged = found.hasMerge;
            listed.optional = found.optional;
            listed.line = i;
            result.push_back(std::move(listed));
        }
    }
    return result;
}

std::vector<std::uint64_t> RomSizesOf(const ListInfo& listInfo) {
    std::vector<std::uint64_t> sizes;
    RomLine rom;
    for (std::size_t i = 0; i < listInfo.size(); ++i) {
        if (listInfo.Kind(i) == LineKind::Rom) {
            const std::string_view text = listInfo[i];
            if (ParseRomLine(text, ScanAttributes(text), rom)) {
                sizes.push_back(rom.size);
            }
        }
    }
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    return sizes;
}

void MergeInto(RomList& a, const RomList& b) {
    const std::size_t aSize = a.size();
    a.reserve(aSize + b.size());
    if (IsSmallSearch(aSize, b.size())) {
        for (const RomLine& rom : b) {
            // Only the lines a had before count: a line of b appended here is not one of them.
            if (std::find(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(aSize), rom) ==
                a.begin() + static_cast<std::ptrdiff_t>(aSize)) {
                a.push_back(rom);
            }
        }
        return;
    }
    const RomSet inA = ToSet(a);
    for (const RomLine& rom : b) {
        if (!inA.contains(rom)) {
            a.push_back(rom);
        }
    }
}

}  // namespace sw
