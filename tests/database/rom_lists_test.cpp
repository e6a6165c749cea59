/*
 * Checks how the ROM list of a set is read from the filtered listing, how two such lists are
 * merged, and how a ROM line is written as text. GetRomList gets the listing, the known BIOS sets
 * and a SetLine holding the index of the set's name line, from which it reads on to the end of the
 * block. The tests build small listings and compare the result as rendered text or as bare names.
 * MergeInto is compared with a plain search on random lists as well.
 */
#include "database/rom_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "database/set_lists.h"

#include "files.h"

namespace sw {
namespace {

using test::MakeListInfo;
using Strings = std::vector<std::string>;

// Order and duplicates are preserved, so comparing the rendered lines also checks both of these.
Strings Render(const RomList& list) {
    Strings lines;
    for (const RomLine& rom : list) {
        lines.push_back(rom.Render());
    }
    return lines;
}

// One game block at index 0 ("game (") with its name line at 1.
ListInfo Game(const Strings& lines) {
    // The fixed first two lines put the name at index 1, which is the index that Roms passes on.
    Strings all = {"game (", "\tname g"};
    all.insert(all.end(), lines.begin(), lines.end());
    all.push_back(")");
    return MakeListInfo(all);
}

// Reads the block that Game builds. The empty BiosSets means that no ROM is taken out as belonging
// to a BIOS set.
Strings Roms(const ListInfo& listInfo, RomChoice choice, bool neoGeoPass = false) {
    return Render(GetRomList(listInfo, BiosSets(), SetLine{false, "g", 1}, choice, neoGeoPass));
}

TEST(GetRomList, AlphaFamily) {
    const ListInfo listInfo = MakeListInfo(test::kExampleListInfo);
    const SetLine plimboj{false, "plimboj", 6};
    EXPECT_EQ(Render(GetRomList(listInfo, BiosSets(), plimboj, RomChoice::All, false)),
              (Strings{"1a2b3c4d 2048     pr1.bin", "00c0ffee 2048     prj2.bin"}));
    // pr1.bin carries a merge attribute, which marks it as shared with the parent, so OwnOnly
    // leaves it out.
    EXPECT_EQ(Render(GetRomList(listInfo, BiosSets(), plimboj, RomChoice::OwnOnly, false)),
              (Strings{"00c0ffee 2048     prj2.bin"}));
    // The walk stops at the block's ")": plimbo has only its own ROM.
    EXPECT_EQ(
        Render(GetRomList(listInfo, BiosSets(), SetLine{true, "plimbo", 1}, RomChoice::All, false)),
        (Strings{"1a2b3c4d 2048     pr1.bin"}));
}

TEST(GetRomList, Attributes) {
    struct Case {
        const char* what;
        Strings lines;
        Strings all;
        Strings ownOnly;
    };
    // A bad CRC and a bad size are treated differently. With "crc xyz", or nine digits, the ROM
    // stays in the list with CRC 0, while "size 12k", a negative size or one too large for 64 bits
    // drops the ROM. A quote that is never closed is read as part of an ordinary word, so the name
    // becomes "open with its quote and the size after it still counts. A rom line also needs the
    // blank after its bracket: "rom (name b" is passed over.
    const Case cases[] = {
        {"no merge: both choices alike",
         {"\trom ( name a.bin size 16 crc 0000000a )", "\trom ( name b.bin size 32 crc 0000000b )"},
         {"0000000a 16       a.bin", "0000000b 32       b.bin"},
         {"0000000a 16       a.bin", "0000000b 32       b.bin"}},
        {"capitals come out in lower case",
         {"\trom ( name PR1.BIN size 2048 crc 1A2B3C4D )"},
         {"1a2b3c4d 2048     pr1.bin"},
         {"1a2b3c4d 2048     pr1.bin"}},
        {"attributes in any order, with sha1 and flags",
         {"\trom ( crc 0c944964 sha1 06ef22 region gfx1 flags dispose size 4096 name pacman.5e )"},
         {"0c944964 4096     pacman.5e"},
         {"0c944964 4096     pacman.5e"}},
        {"no crc (flags nodump): no known CRC",
         {"\trom ( name mrtnt08.bin size 32 region proms flags nodump offs 0 )"},
         {"00000000 32       mrtnt08.bin"},
         {"00000000 32       mrtnt08.bin"}},
        {"a crc that is not 1-8 hex digits: no known CRC",
         {"\trom ( name a size 1 crc xyz )", "\trom ( name b size 1 crc 123456789 )",
          "\trom ( name c size 1 crc 1f )"},
         {"00000000 1        a", "00000000 1        b", "0000001f 1        c"},
         {"00000000 1        a", "00000000 1        b", "0000001f 1        c"}},
        {"no name, no size or a size that is no number: left out",
         {"\trom ( size 1 crc 00000001 )", "\trom ( name a crc 00000001 )",
          "\trom ( name b size 12k crc 00000001 )", "\trom ( name c size -1 crc 00000001 )",
          "\trom ( name d size 99999999999999999999999 crc 00000001 )",
          "\trom ( name e size 1 crc 00000001 )"},
         {"00000001 1        e"},
         {"00000001 1        e"}},
        {"sizes of nine digits and more, over 4 GB",
         {"\trom ( name big.chd size 2214592512 crc deadbeef )",
          "\trom ( name huge size 123456789012 crc 00000001 )",
          "\trom ( name nine size 643000000 merge x crc 00000002 )"},
         {"deadbeef 2214592512 big.chd", "00000001 123456789012 huge", "00000002 643000000 nine"},
         {"deadbeef 2214592512 big.chd", "00000001 123456789012 huge"}},
        {"the same ROM twice stays twice",
         {"\trom ( name a size 1 crc 00000001 )", "\trom ( name a size 1 crc 00000001 )"},
         {"00000001 1        a", "00000001 1        a"},
         {"00000001 1        a", "00000001 1        a"}},
        {"a name in double quotes holds blanks; attributes inside it do not count",
         {"\trom ( name \"Big Rom size 9.BIN\" size 4 crc 0000abcd )",
          "\trom ( name \"open size 5 crc 00000001 )"},
         {"0000abcd 4        big rom size 9.bin", "00000001 5        \"open"},
         {"0000abcd 4        big rom size 9.bin", "00000001 5        \"open"}},
        {"lines that are not rom lines",
         {"\tromof x", "\tdescription \"rom ( name a size 1 crc 1 )\"",
          "\trom (name b size 1 crc 00000001 )"},
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ListInfo listInfo = Game(c.lines);
        // The same listing is read with both choices, and the two results differ only where a line
        // has a merge attribute.
        EXPECT_EQ(Roms(listInfo, RomChoice::All), c.all);
        EXPECT_EQ(Roms(listInfo, RomChoice::OwnOnly), c.ownOnly);
    }
}

TEST(GetRomList, NeoGeoBiosRomsOnlyLeftOutInTheNeoGeoPass) {
    // Four of the five names are NeoGeo BIOS ROMs. One of them is in capitals, which shows that
    // the case of the name does not matter.
    const ListInfo listInfo = Game({
        "\trom ( name neo-geo.rom size 131072 crc 9036d879 )",
        "\trom ( name 201-p1.bin size 1048576 crc 00000001 )",
        "\trom ( name NG-SFIX.ROM size 131072 crc 354029fc )",
        "\trom ( name ng-sm1.rom size 131072 crc 97cf998b )",
        "\trom ( name ng-lo.rom size 65536 crc e09e253c )",
    });
    EXPECT_EQ(Roms(listInfo, RomChoice::All, true), Strings{"00000001 1048576  201-p1.bin"});
    EXPECT_EQ(Roms(listInfo, RomChoice::OwnOnly, true), Strings{"00000001 1048576  201-p1.bin"});
    // Outside the NeoGeo pass the same five ROMs are all listed.
    EXPECT_EQ(Roms(listInfo, RomChoice::All, false).size(), 5u);
    EXPECT_TRUE(IsNeoGeoBiosRom("ng-lo.rom"));
    // The whole name counts, including its extension.
    EXPECT_FALSE(IsNeoGeoBiosRom("ng-lo.bin"));
}

// The ROMs a set takes from its BIOS set, by CRC or (without one) by name, are in none of its
// lists, in either pass; the BIOS set keeps all of its own, in the NeoGeo pass too. Without
// the resource blocks (a file filtered before they were kept) the games keep them.
TEST(GetRomList, BiosRomsBelongToTheBiosSet) {
    Database db;
    db.listInfo = MakeListInfo(test::kBiosListing);
    // Must run after listInfo is set, because it fills db.bios from those lines and the checks
    // below pass db.bios to GetRomList.
    BuildSetLists(db);
    const ListInfo old = MakeListInfo(test::WithoutBiosBlocks(test::kBiosListing));
    struct Case {
        const char* set;
        bool neoGeoPass;
        Strings all, ownOnly;
        // Left empty where this comparison is to be skipped, not where an empty list is expected.
        Strings allWithoutBiosSets;  // the games of the old filtered file
    };
    // Take ngx in the NeoGeo pass: the BIOS set claims sp-s2.sp1, and bios.alt through its CRC,
    // while ng-lo.rom goes by its name, which leaves ngx.p1. Outside that pass ng-lo.rom stays.
    // Without the BIOS blocks nothing claims the first two, so they stay in the list.
    const Case cases[] = {
        {"pc_a", false, {"a.1"}, {"a.1"}, {"pch1.8t", "a.1"}},
        {"pc_bj", false, {"b.1", "bj.1"}, {"bj.1"}, {"pch1.8t", "b.1", "bj.1"}},
        {"pc_nd", false, {"nd.1"}, {"nd.1"}, {"pch1.nd", "nd.1"}},
        // bios.alt has the CRC of neogeo's sp-s2.sp1; ng-lo.rom is an old NeoGeo BIOS name.
        {"ngx", true, {"ngx.p1"}, {"ngx.p1"}, {"sp-s2.sp1", "bios.alt", "ngx.p1"}},
        {"ngx", false, {"ng-lo.rom", "ngx.p1"}, {"ng-lo.rom", "ngx.p1"}, {}},
        {"ngxb", true, {"ngxb.p1"}, {"ngxb.p1"}, {"sfix.sfx", "ngxb.p1"}},
        {"ngxbb", true, {"ngxb.p1", "ngxbb.p1"}, {"ngxbb.p1"}, {"ngxb.p1", "ngxbb.p1"}},
        {"orphan1", false, {"o1"}, {"o1"}, {"o1"}},
        {"pc10", false, {"pch1.8t", "pch1.nd"}, {"pch1.8t", "pch1.nd"}, {}},
        {"neogeo", true, {"sp-s2.sp1", "sfix.sfx"}, {"sp-s2.sp1", "sfix.sfx"}, {}},
    };
    const auto names = [](const RomList& roms) {
        Strings found;
        for (const RomLine& rom : roms) {
            found.push_back(rom.name);
        }
        return found;
    };
    // Finds the index of a set's name line. A name that is missing gives an index past the last
    // line, for which GetRomList returns an empty list.
    const auto lineOf = [](const Strings& lines, const std::string& set) {
        const auto at = std::find(lines.begin(), lines.end(), "\tname " + set);
        return SetLine{true, set, static_cast<std::size_t>(at - lines.begin())};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.set) + (c.neoGeoPass ? " (NeoGeo pass)" : ""));
        // The index is looked up in the source lines but used on db.listInfo, so both must hold
        // the same lines at the same positions.
        const SetLine line = lineOf(test::kBiosListing, c.set);
        EXPECT_EQ(names(GetRomList(db.listInfo, db.bios, line, RomChoice::All, c.neoGeoPass)),
                  c.all);
        EXPECT_EQ(names(GetRomList(db.listInfo, db.bios, line, RomChoice::OwnOnly, c.neoGeoPass)),
                  c.ownOnly);
        // Taking out the BIOS blocks moves the lines after them, so the index has to be looked up
        // again in this shorter list.
        const Strings oldLines = test::WithoutBiosBlocks(test::kBiosListing);
        // A set whose own block was taken out cannot be looked up here and is skipped.
        if (std::find(oldLines.begin(), oldLines.end(), "\tname " + std::string(c.set)) !=
                oldLines.end() &&
            !c.allWithoutBiosSets.empty()) {
            EXPECT_EQ(names(GetRomList(old, BiosSets(), lineOf(oldLines, c.set), RomChoice::All,
                                       c.neoGeoPass)),
                      c.allWithoutBiosSets);
        }
    }
}

TEST(GetRomList, BlockEnds) {
    // Not closed before the end of ListInfo: the block ends there.
    const ListInfo open = MakeListInfo({"game (", "\tname g", "\trom ( name a size 1 crc 1 )"});
    EXPECT_EQ(Render(GetRomList(open, BiosSets(), SetLine{true, "g", 1}, RomChoice::All, false)),
              Strings{"00000001 1        a"});
    // Index 99 lies far past the three lines; the result is an empty list and not a read out of
    // range.
    EXPECT_TRUE(
        GetRomList(open, BiosSets(), SetLine{true, "g", 99}, RomChoice::All, false).empty());
    EXPECT_TRUE(Roms(Game({"\tdescription \"none\""}), RomChoice::All).empty());
}

RomLine Rom(std::uint32_t crc, std::uint64_t size, const char* name) {
    return RomLine{crc, size, name};
}

// a with b merged into it (MergeInto), as a value.
RomList Merged(RomList a, const RomList& b) {
    // MergeInto changes its first argument. Since a is a copy, the caller's list stays as it was
    // and can be used again.
    MergeInto(a, b);
    return a;
}

TEST(MergeAndSubtract, DuplicatesAndEquality) {
    // These four lines differ from one another in at least one field, which shows that CRC, size
    // and name must all agree for two lines to be equal.
    const RomLine a = Rom(1, 10, "a");
    const RomLine b = Rom(2, 10, "b");
    const RomLine bOtherCrc = Rom(3, 10, "b");
    const RomLine bOtherSize = Rom(2, 11, "b");
    const RomList list = {a, b, a};
    // Merging a list with itself adds nothing, and the repeated line already in it is not removed.
    EXPECT_EQ(Merged(list, list), list);
    EXPECT_EQ(Merged({b}, {bOtherCrc, bOtherSize}), (RomList{b, bOtherCrc, bOtherSize}));
    // Twice in B and not in A: appended twice; lines of B are compared with A alone.
    EXPECT_EQ(Merged({a}, {b, a, b}), (RomList{a, b, b}));
    EXPECT_TRUE(Merged({}, {}).empty());
}

// The plain search that the list operations must agree with.
RomList PlainMerge(const RomList& a, const RomList& b) {
    RomList result = a;
    for (const RomLine& rom : b) {
        // The search runs over a and not over result, so a line that stands twice in b and not in
        // a is appended twice: {a} with {b, a, b} gives {a, b, b}.
        if (std::find(a.begin(), a.end(), rom) == a.end()) {
            result.push_back(rom);
        }
    }
    return result;
}

TEST(MergeAndSubtract, AgreeWithThePlainSearchOnRandomLists) {
    // The fixed seed repeats the same sequence of numbers on each run.
    std::mt19937 random(7);
    auto randomList = [&] {
        RomList list;
        // Gives 0 to 39 lines, so empty lists are tried too. With three CRCs, three sizes and two
        // names there are just 18 different lines.
        const int count = static_cast<int>(random() % 40);
        for (int i = 0; i < count; ++i) {
            // Few distinct values, so that equal lines and near misses are common.
            list.push_back(Rom(random() % 3, random() % 3, random() % 2 ? "x" : "y"));
        }
        return list;
    };
    for (int round = 0; round < 500; ++round) {
        const RomList a = randomList();
        const RomList b = randomList();
        // ASSERT stops at the first round that differs, instead of reporting up to 500 mismatches.
        ASSERT_EQ(Merged(a, b), PlainMerge(a, b));
    }
}

TEST(RomLine, Render) {
    // The CRC has eight hex digits with leading zeros, and the size is padded on the right to
    // eight places. 2048 is therefore followed by four blanks of padding and one separator.
    EXPECT_EQ(Rom(0x1a2b3c4d, 2048, "pr1.bin").Render(), "1a2b3c4d 2048     pr1.bin");
    EXPECT_EQ(Rom(0, 12345678, "x").Render(), "00000000 12345678 x");
    // A size of nine digits is not cut off; it pushes the name one place to the right.
    EXPECT_EQ(Rom(0xffffffff, 123456789, "x").Render(), "ffffffff 123456789 x");
    // CRC 0 stands for an unknown CRC, which is also what a rom line without a crc attribute gets.
    EXPECT_TRUE(Rom(0, 1, "x").IsBadDump());
}

}  // namespace
}  // namespace sw
