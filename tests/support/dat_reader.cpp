/*
 * Turns the text of a game database into lines and blocks in one forward pass. The text is first
 * cut into lines, and each line then either opens a block, closes it or adds to the one open
 * block. Rom and disk lines go through a tokenizer that finds a key's value as a span of the line,
 * from which the fields are unquoted, parsed or copied. Line indexes refer to the stored lines, so
 * blocks and ROMs can be traced back to their text.
 */
#include "dat_reader.h"

#include <charconv>

namespace sw::support {

namespace {

// Empty lines are kept so that indexes stay true, but a final line end adds no extra line:
// "a\r\n\r\nb\n" gives "a", "" and "b".
std::vector<std::string> SplitIntoLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        lines.emplace_back(text.substr(pos, end - pos));
        pos = end;
        if (pos < text.size() && text[pos] == '\r')
            ++pos;
        if (pos < text.size() && text[pos] == '\n')
            ++pos;
    }
    return lines;
}

std::string_view Trimmed(std::string_view s) {
    // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 names, would be
    // negative and be trimmed as blanks.
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

std::string Unquoted(std::string_view value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

// The result points into `line`, still has its quotes, and is empty when the key is absent.
std::string_view ValueOf(std::string_view line, std::string_view key) {
    ValueSpan span = FindRomValue(line, key);
    return span.at == std::string::npos ? std::string_view() : line.substr(span.at, span.length);
}

DatRom ReadRomLine(std::string_view line, std::size_t index) {
    DatRom rom;
    rom.line = index;
    rom.name = Unquoted(ValueOf(line, "name"));
    rom.merge = Unquoted(ValueOf(line, "merge"));
    std::string_view size = ValueOf(line, "size");
    // from_chars leaves its target untouched when no digits parse, so a missing size, or a missing
    // crc below, stays 0.
    std::from_chars(size.data(), size.data() + size.size(), rom.size);
    std::string_view crc = ValueOf(line, "crc");
    std::from_chars(crc.data(), crc.data() + crc.size(), rom.crc, 16);
    rom.optional = ValueOf(line, "optional") == "yes";
    return rom;
}

DatDisk ReadDiskLine(std::string_view line) {
    DatDisk disk;
    disk.name = Unquoted(ValueOf(line, "name"));
    disk.sha1 = LowerCase(ValueOf(line, "sha1"));
    disk.merge = Unquoted(ValueOf(line, "merge"));
    disk.status = ValueOf(line, "status");
    const std::string_view flags = ValueOf(line, "flags");
    // An explicit status wins; flags only fill in for an absent one.
    if (disk.status.empty() && (flags == "nodump" || flags == "baddump"))
        disk.status = flags;
    disk.optional = ValueOf(line, "optional") == "yes";
    return disk;
}

// The kind of block a line opens, or false when it opens none.
bool OpensBlock(std::string_view line, DatGame& block) {
    // Both flags are assigned for every line tried, so a line that opens nothing leaves them
    // false. Only unindented openers match.
    block.resource = line.starts_with("resource (");
    block.device = line.starts_with("device (");
    return block.resource || block.device || line.starts_with("game (");
}

// Reads one line inside a block.
void ReadBlockLine(DatGame& block, std::string_view line, std::size_t index) {
    const std::string_view trimmed = Trimmed(line);
    // `keyLength` counts the key and its blank, such as 5 for "name ".
    const auto value = [&](std::size_t keyLength) {
        return Unquoted(Trimmed(trimmed.substr(keyLength)));
    };
    if (trimmed.starts_with("name ")) {
        block.name = value(5);
    } else if (trimmed.starts_with("romof ")) {
        block.romof = value(6);
    } else if (trimmed.starts_with("cloneof ")) {
        block.cloneof = value(8);
    } else if (trimmed.starts_with("device_ref ")) {
        block.deviceRefs.push_back(value(11));
    } else if (trimmed.starts_with("rom (")) {
        block.roms.push_back(ReadRomLine(line, index));
    } else if (trimmed.starts_with("disk (")) {
        block.disks.push_back(ReadDiskLine(line));
    }
}

}  // namespace

std::string LowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// With key "size", the line "rom ( name size size 16 )" gives at 21 and length 2: the first "size"
// is the value of "name", the second is the key.
ValueSpan FindRomValue(std::string_view line, std::string_view key) {
    // After "rom (" the line is key-value pairs separated by blanks (a quoted value may hold
    // blanks); reading them as pairs keeps a ROM named like a key from being taken for one.
    std::size_t pos = 0;
    bool inPairs = false;
    bool isKey = true;
    bool wanted = false;
    while (pos < line.size()) {
        while (pos < line.size() && static_cast<unsigned char>(line[pos]) <= ' ')
            ++pos;
        if (pos >= line.size())
            break;
        std::size_t start = pos;
        if (line[pos] == '"') {
            std::size_t close = line.find('"', pos + 1);
            // The token includes both quotes; an unclosed quote runs to the end of the line.
            pos = close == std::string_view::npos ? line.size() : close + 1;
        } else {
            while (pos < line.size() && static_cast<unsigned char>(line[pos]) > ' ')
                ++pos;
        }
        std::string_view token = line.substr(start, pos - start);
        if (!inPairs) {
            inPairs = token == "(";
            continue;
        }
        if (isKey) {
            wanted = token == key;
        } else if (wanted) {
            return ValueSpan{start, pos - start};
        }
        isKey = !isKey;
    }
    return ValueSpan{};
}

DatFile ReadDat(std::string_view text) {
    DatFile dat;
    dat.lines = SplitIntoLines(text);
    DatGame block;
    bool open = false;
    const auto close = [&](std::size_t endLine) {
        block.endLine = endLine;
        (block.device ? dat.devices : dat.games).push_back(std::move(block));
        // A moved-from block keeps its bools and line numbers, so it is replaced before the next
        // one opens.
        block = DatGame();
        open = false;
    };
    for (std::size_t i = 0; i < dat.lines.size(); ++i) {
        const std::string_view line = dat.lines[i];
        if (!open) {
            open = OpensBlock(line, block);
            // Rewritten for each line outside a block, so it ends up as the opener's index.
            block.firstLine = i;
        } else if (line == ")") {
            close(i + 1);
        } else {
            ReadBlockLine(block, line, i);
        }
    }
    if (open)
        close(dat.lines.size());  // a block cut off at the end
    return dat;
}

}  // namespace sw::support
