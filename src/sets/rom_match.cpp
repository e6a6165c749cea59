/*
 * Decides from sizes, CRC-32s and names whether an entry is a given ROM, and which ROMs count as
 * found. MatchRom works from directory facts alone, so its LeadingPart is only provisional: the
 * caller must still get the CRC-32 of the first rom.size bytes and ask LeadingPartHolds. A bad
 * dump has no CRC-32 to compare, so throughout its name stands in for it, in Presence together
 * with the size.
 */
#include "sets/rom_match.h"

#include "base/text.h"

namespace sw {

namespace {

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

// A character as names are compared: lower case, "\" as "/".
char Folded(char c) {
    if (c == '\\') {
        return '/';
    }
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Folded(a[i]) != Folded(b[i])) {
            return false;
        }
    }
    return true;
}

std::string_view LastComponent(std::string_view storedName) {
    std::size_t begin = storedName.size();
    while (begin > 0 && !IsSeparator(storedName[begin - 1])) {
        --begin;
    }
    return storedName.substr(begin);
}

}  // namespace

bool HasRomName(std::string_view romName, std::string_view storedName) {
    // A ROM "a.bin" matches the stored name "sub\A.BIN", while "clone/a.bin" matches "Clone\a.bin"
    // but not "x/clone/a.bin", as a name with a folder is held against the whole path.
    const bool holdsFolder = romName.find_first_of("/\\") != std::string_view::npos;
    return EqualFolded(romName, holdsFolder ? storedName : LastComponent(storedName));
}

bool IsSafeRomName(std::string_view name) {
    if (name.empty() || name.find('\0') != std::string_view::npos) {
        return false;
    }
    std::size_t begin = 0;
    for (;;) {
        std::size_t end = begin;
        while (end < name.size() && !IsSeparator(name[end])) {
            ++end;
        }
        const std::string_view part = name.substr(begin, end - begin);
        // The empty part rules out a leading, doubled or trailing separator alike: "/a", "a//b"
        // and "a/" each yield one.
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        if (end == name.size()) {
            return true;
        }
        begin = end + 1;
    }
}

std::string EntryNameOf(std::string_view romName) {
    std::string name(romName);
    for (char& c : name) {
        c = Folded(c);
    }
    return name;
}

RomMatch MatchRom(const RomLine& rom, const EntryFacts& entry) {
    // The sizes and CRC-32s decide nearly every pair: the names are compared last.
    if (entry.size < rom.size) {
        return RomMatch::None;
    }
    RomMatch match = RomMatch::None;
    // For a ROM of 100 bytes, an entry of 80 is already out, one of 100 is decided by CRC-32 (by
    // name for a bad dump), and one of 120 is a candidate only under the ROM's name. With a known
    // CRC-32, the right name and size do not make up for a wrong CRC-32.
    if (entry.size == rom.size) {
        if (!rom.IsBadDump()) {
            match = entry.crc == rom.crc ? RomMatch::Exact : RomMatch::None;
        } else if (HasRomName(rom.name, entry.storedName)) {
            match = RomMatch::NameAndSize;
        }
    } else if (HasRomName(rom.name, entry.storedName)) {
        match = RomMatch::LeadingPart;
    }
    return match != RomMatch::None && IsSafeRomName(rom.name) ? match : RomMatch::None;
}

bool LeadingPartHolds(const RomLine& rom, std::uint32_t leadingCrc) {
    return rom.IsBadDump() || leadingCrc == rom.crc;
}

std::uint64_t BytesNeeded(const RomLine& rom, RomMatch match, const EntryFacts& entry) {
    switch (match) {
        case RomMatch::Exact:
        case RomMatch::NameAndSize:
            return entry.size;
        case RomMatch::LeadingPart:
            return rom.size;
        case RomMatch::None:
            break;
    }
    return 0;
}

Presence::Presence(const RomList& found) {
    for (const RomLine& rom : found) {
        if (rom.IsBadDump()) {
            bySizeAndName_.insert(SizeAndName(rom));
        } else {
            byCrcSize_.insert({rom.crc, rom.size});
        }
    }
}

std::string Presence::SizeAndName(const RomLine& rom) {
    // The size is all digits, so the first space ends it and two different pairs cannot give the
    // same key. The name is folded, so "A\B.bin" and "a/b.bin" of one size are the same ROM here.
    return std::to_string(rom.size) + ' ' + EntryNameOf(rom.name);
}

bool Presence::Found(const RomLine& rom) const {
    return rom.IsBadDump() ? bySizeAndName_.contains(SizeAndName(rom))
                           : byCrcSize_.contains({rom.crc, rom.size});
}

bool Presence::Satisfies(const RomLine& rom, bool badDumpsMustExist) const {
    return Found(rom) || (rom.IsBadDump() && !badDumpsMustExist);
}

std::size_t MameEntryChoice(const std::vector<EntryKey>& entries, const RomLine& rom) {
    const std::string name = EntryNameOf(rom.name);
    const std::string inFolder = "/" + name;
    const auto whole = [&](std::string_view stored) { return EqualsNoCase(stored, name); };
    const auto folder = [&](std::string_view stored) {
        // The stored name must be longer than "/name", so something has to stand before the slash;
        // the test also keeps the subtraction below from wrapping.
        return stored.size() > inFolder.size() &&
               EqualsNoCase(stored.substr(stored.size() - inFolder.size()), inFolder);
    };
    // Passes run from the strongest evidence to the weakest, each over the whole zip, so a better
    // match late in the zip beats a weaker one before it. For "a.bin", an entry "x.bin" with the
    // right CRC-32 (pass 2) wins over an "a.bin" with another (pass 3). A bad dump starts at pass
    // 3, where CRC-32s no longer count.
    for (int pass = rom.IsBadDump() ? 3 : 0; pass < 5; ++pass) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const EntryKey& e = entries[i];
            const bool crc = e.crc == rom.crc;
            const bool match = pass == 0   ? crc && whole(e.name)
                               : pass == 1 ? crc && folder(e.name)
                               : pass == 2 ? crc
                               : pass == 3 ? whole(e.name)
                                           : folder(e.name);
            if (match) {
                return i;
            }
        }
    }
    return static_cast<std::size_t>(-1);
}

}  // namespace sw
