// The one rule by which the checks and the writer tell an entry from a ROM, and Presence.

#include "sets/rom_match.h"

#include <gtest/gtest.h>

namespace sw::test {
namespace {

// The fields are CRC-32, size and name. A CRC of 0 marks a bad dump, which can be told only by
// name and size.
const RomLine kA{0xa1a1a1a1, 1024, "a.rom"};
const RomLine kBad{0, 256, "bad.rom"};
const RomLine kFolderBad{0, 256, "clone\\bad.rom"};
const RomLine kFolderD{0xd4d4d4d4, 1024, "clone/d.rom"};
// The name climbs out of its folder, so even an entry with this CRC-32 and size must not match.
const RomLine kClimbs{0x87654321, 64, "../evil.rom"};

// CRC-32 and size decide first, under whatever name. Failing that, the name must fit and the entry
// be longer: 5000 bytes against the 1024 of a.rom give LeadingPart, 1000 bytes give None. A plain
// ROM name is compared with the last component of the entry's path, one with a folder with the
// whole path.
TEST(MatchRom, EachRuleOfTheTable) {
    struct Case {
        const char* what;
        RomLine rom;
        EntryFacts entry;
        RomMatch match;
    } cases[] = {
        {"CRC-32 and size", kA, {0xa1a1a1a1, 1024, "a.rom"}, RomMatch::Exact},
        {"CRC-32 and size under another name", kA, {0xa1a1a1a1, 1024, "x/o.bin"}, RomMatch::Exact},
        {"its name and size, other CRC-32", kA, {0x11111111, 1024, "a.rom"}, RomMatch::None},
        {"its name, longer", kA, {0x11111111, 5000, "a.rom"}, RomMatch::LeadingPart},
        {"its name in upper case in a folder, longer",
         kA,
         {0, 5000, "ROMS\\A.ROM"},
         RomMatch::LeadingPart},
        {"another name, longer", kA, {0, 5000, "b.rom"}, RomMatch::None},
        {"its CRC-32, shorter", kA, {0xa1a1a1a1, 1000, "a.rom"}, RomMatch::None},
        {"bad dump: name and size", kBad, {0x12345678, 256, "bad.rom"}, RomMatch::NameAndSize},
        {"bad dump: in a folder", kBad, {0, 256, "x\\BAD.ROM"}, RomMatch::NameAndSize},
        {"bad dump: longer", kBad, {0, 300, "bad.rom"}, RomMatch::LeadingPart},
        {"bad dump: shorter", kBad, {0, 255, "bad.rom"}, RomMatch::None},
        {"bad dump: another name", kBad, {0, 256, "other.rom"}, RomMatch::None},
        {"folder name: that path", kFolderBad, {0, 256, "clone/bad.rom"}, RomMatch::NameAndSize},
        {"folder name: either separator, any case",
         kFolderBad,
         {0, 256, "CLONE\\Bad.Rom"},
         RomMatch::NameAndSize},
        {"folder name: the last component alone", kFolderBad, {0, 256, "bad.rom"}, RomMatch::None},
        {"folder name: below another folder",
         kFolderBad,
         {0, 256, "x/clone/bad.rom"},
         RomMatch::None},
        {"folder name: longer", kFolderBad, {0, 300, "clone/bad.rom"}, RomMatch::LeadingPart},
        {"folder name: CRC-32 and size anywhere",
         kFolderD,
         {0xd4d4d4d4, 1024, "d.rom"},
         RomMatch::Exact},
        {"folder name: longer, that path",
         kFolderD,
         {0, 2000, "clone\\d.rom"},
         RomMatch::LeadingPart},
        {"folder name: longer, the last component", kFolderD, {0, 2000, "d.rom"}, RomMatch::None},
        {"a name that climbs: never", kClimbs, {0x87654321, 64, "evil.rom"}, RomMatch::None},
        {"a name that climbs: never by name",
         RomLine{0, 64, "../x"},
         {0, 64, "../x"},
         RomMatch::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(MatchRom(c.rom, c.entry), c.match);
    }
}

TEST(MatchRom, LeadingPartAndTheBytesEachMatchNeeds) {
    const EntryFacts longer{0, 5000, "a.rom"};
    // A LeadingPart match is provisional: the CRC-32 of the leading bytes must equal the ROM's,
    // and one differing bit rejects it. A bad dump has no CRC to compare, so whatever was read
    // will do.
    EXPECT_TRUE(LeadingPartHolds(kA, 0xa1a1a1a1));
    EXPECT_FALSE(LeadingPartHolds(kA, 0xa1a1a1a2));
    EXPECT_TRUE(LeadingPartHolds(kBad, 0x12345678));  // any bytes that can be read
    // Of the 5000 bytes only the ROM's own 1024 are needed; no match needs none.
    EXPECT_EQ(BytesNeeded(kA, RomMatch::LeadingPart, longer), 1024u);
    EXPECT_EQ(BytesNeeded(kA, RomMatch::Exact, EntryFacts{0xa1a1a1a1, 1024, "x"}), 1024u);
    EXPECT_EQ(BytesNeeded(kBad, RomMatch::NameAndSize, EntryFacts{0, 256, "bad.rom"}), 256u);
    EXPECT_EQ(BytesNeeded(kA, RomMatch::None, longer), 0u);
}

TEST(MatchRom, SafeRomNamesAndTheirEntryNames) {
    // Dots are harmless inside a longer component: "..a" and "a..b" pass, as only a component that
    // is exactly "." or ".." is refused.
    for (const char* safe : {"a.rom", "clone\\a.rom", "clone/sub/a.rom", "..a", "a..b"}) {
        EXPECT_TRUE(IsSafeRomName(safe)) << safe;
    }
    // Empty components are refused as well, which rules out a leading, trailing or doubled
    // separator. Backslashes separate just as slashes do.
    for (const char* unsafe : {"", ".", "..", "../a", "a/../b", "/a", "a/", "a//b", "a\\.\\b"}) {
        EXPECT_FALSE(IsSafeRomName(unsafe)) << unsafe;
    }
    // The length is given because a plain C string would end at the NUL and test only "a".
    EXPECT_FALSE(IsSafeRomName(std::string_view("a\0b", 3)));
    // Entry names come out in lower case with forward slashes, so either separator and any letter
    // case compare equal.
    EXPECT_EQ(EntryNameOf("Clone\\Sub\\A.ROM"), "clone/sub/a.rom");
}

// With bad dumps required, Satisfies gives the same answer as Found. Without that, a bad dump is
// satisfied though absent, but a known ROM is not: a.rom at 1025 bytes instead of 1024 still
// fails.
TEST(Presence, KnownRomsByCrcAndSizeBadDumpsByNameAndSize) {
    // One known ROM and one bad dump in a folder, so the table can try both ways of looking a line
    // up.
    const Presence presence(RomList{kA, kFolderBad});
    struct Case {
        const char* what;
        RomLine rom;
        bool found;
        bool satisfiesWhenBadDumpsNeedNotExist;
    } cases[] = {
        {"the line found", kA, true, true},
        {"its bytes under another name", RomLine{0xa1a1a1a1, 1024, "x.rom"}, true, true},
        {"another size", RomLine{0xa1a1a1a1, 1025, "a.rom"}, false, false},
        {"a bad dump found, other separator", RomLine{0, 256, "clone/bad.rom"}, true, true},
        {"a bad dump of another name", RomLine{0, 256, "bad.rom"}, false, true},
        {"a bad dump of another size", RomLine{0, 257, "clone\\bad.rom"}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(presence.Found(c.rom), c.found);
        EXPECT_EQ(presence.Satisfies(c.rom, true), c.found);
        EXPECT_EQ(presence.Satisfies(c.rom, false), c.satisfiesWhenBadDumpsNeedNotExist);
    }
}

}  // namespace
}  // namespace sw::test
