#include "database/rom_lists.h"

#include <charconv>
#include <cstdio>
#include <unordered_set>

#include "database/text.h"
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
    const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value);
    return err == std::errc() && end == text.data() + text.size();
}

// A CRC of 1 to 8 hex digits; anything else is no known CRC.
std::uint32_t ParseCrc(std::string_view text) {
    std::uint32_t value = 0;
    if (text.empty() || text.size() > 8) {
        return 0;
    }
    const auto [end, err] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return (err == std::errc() && end == text.data() + text.size()) ? value : 0;
}

// Reads one rom line of the resource file. False when it lacks a name or a decimal size. A name
// in double quotes (DAT files, and the XML converter, write names that hold blanks so) is read
// whole, and the other attributes are looked for outside it.
bool ParseRomLine(std::string_view line, RomLine& rom) {
    std::string_view word;
    if (!AttributeValue(line, " name ", word)) {
        return false;
    }
    std::string name(word);
    std::string outsideName;
    std::string_view others = line;
    if (!word.empty() && word.front() == '"') {
        const std::size_t begin = static_cast<std::size_t>(word.data() - line.data());
        std::size_t length = 0;
        if (ReadListingValue(line.substr(begin), name, length)) {
            outsideName.assign(line.substr(0, begin));
            outsideName.append(line.substr(begin + length));
            others = outsideName;
        } else {
            name.assign(word);  // quotes left open: the word, as for any other value
        }
    }
    std::string_view size;
    std::string_view crc;
    if (!AttributeValue(others, " size ", size) || !ParseDecimal(size, rom.size)) {
        return false;
    }
    rom.crc = AttributeValue(others, " crc ", crc) ? ParseCrc(crc) : 0;
    rom.name = LowerAscii(name);
    return true;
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
    const std::string lower = LowerAscii(TrimBlanks(name));
    return lower == "neo-geo.rom" || lower == "ng-sfix.rom" || lower == "ng-sm1.rom" ||
           lower == "ng-lo.rom";
}

RomList GetRomList(const ListInfo& listInfo, const SetLine& line, RomChoice choice,
                   bool neoGeoPass) {
    RomList result;
    for (std::size_t i = line.index; i < listInfo.size() && listInfo.Kind(i) != LineKind::BlockEnd;
         ++i) {
        if (listInfo.Kind(i) != LineKind::Rom) {
            continue;
        }
        const std::string_view text = listInfo[i];
        if (choice == RomChoice::OwnOnly && text.find(" merge ") != std::string_view::npos) {
            continue;
        }
        RomLine rom;
        if (!ParseRomLine(text, rom)) {
            continue;
        }
        if (neoGeoPass && IsNeoGeoBiosRom(rom.name)) {
            continue;
        }
        result.push_back(std::move(rom));
    }
    return result;
}

RomList MergeLists(const RomList& a, const RomList& b) {
    RomList result = a;
    const RomSet inA = ToSet(a);
    for (const RomLine& rom : b) {
        if (!inA.contains(rom)) {
            result.push_back(rom);
        }
    }
    return result;
}

RomList SubtractLists(const RomList& a, const RomList& b) {
    RomList result;
    const RomSet inB = ToSet(b);
    for (const RomLine& rom : a) {
        if (!inB.contains(rom)) {
            result.push_back(rom);
        }
    }
    return result;
}

}  // namespace sw
