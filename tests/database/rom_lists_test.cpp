#include "database/rom_lists.h"

#include <gtest/gtest.h>

#include <random>

#include "files.h"

namespace sw {
namespace {

using test::MakeListInfo;
using Strings = std::vector<std::string>;

Strings Render(const RomList& list) {
    Strings lines;
    for (const RomLine& rom : list) {
        lines.push_back(rom.Render());
    }
    return lines;
}

// One game block at index 0 ("game (") with its name line at 1.
ListInfo Game(const Strings& lines) {
    Strings all = {"game (", "\tname g"};
    all.insert(all.end(), lines.begin(), lines.end());
    all.push_back(")");
    return MakeListInfo(all);
}

Strings Roms(const ListInfo& listInfo, RomChoice choice, bool neoGeoPass = false) {
    return Render(GetRomList(listInfo, SetLine{false, "g", 1}, choice, neoGeoPass));
}

TEST(GetRomList, WorkedExample) {
    const ListInfo listInfo = MakeListInfo(test::kExampleListInfo);
    const SetLine plimboj{false, "plimboj", 6};
    EXPECT_EQ(Render(GetRomList(listInfo, plimboj, RomChoice::All, false)),
              (Strings{"1a2b3c4d 2048     pr1.bin", "00c0ffee 2048     prj2.bin"}));
    EXPECT_EQ(Render(GetRomList(listInfo, plimboj, RomChoice::OwnOnly, false)),
              (Strings{"00c0ffee 2048     prj2.bin"}));
    // The walk stops at the block's ")": plimbo has only its own ROM.
    EXPECT_EQ(Render(GetRomList(listInfo, SetLine{true, "plimbo", 1}, RomChoice::All, false)),
              (Strings{"1a2b3c4d 2048     pr1.bin"}));
}

TEST(GetRomList, Attributes) {
    struct Case {
        const char* what;
        Strings lines;
        Strings all;
        Strings ownOnly;
    };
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
        EXPECT_EQ(Roms(listInfo, RomChoice::All), c.all);
        EXPECT_EQ(Roms(listInfo, RomChoice::OwnOnly), c.ownOnly);
    }
}

TEST(GetRomList, NeoGeoBiosRomsOnlyLeftOutInTheNeoGeoPass) {
    const ListInfo listInfo = Game({
        "\trom ( name neo-geo.rom size 131072 crc 9036d879 )",
        "\trom ( name 201-p1.bin size 1048576 crc 00000001 )",
        "\trom ( name NG-SFIX.ROM size 131072 crc 354029fc )",
        "\trom ( name ng-sm1.rom size 131072 crc 97cf998b )",
        "\trom ( name ng-lo.rom size 65536 crc e09e253c )",
    });
    EXPECT_EQ(Roms(listInfo, RomChoice::All, true), Strings{"00000001 1048576  201-p1.bin"});
    EXPECT_EQ(Roms(listInfo, RomChoice::OwnOnly, true), Strings{"00000001 1048576  201-p1.bin"});
    EXPECT_EQ(Roms(listInfo, RomChoice::All, false).size(), 5u);
    EXPECT_TRUE(IsNeoGeoBiosRom("ng-lo.rom"));
    EXPECT_FALSE(IsNeoGeoBiosRom("ng-lo.bin"));
}

TEST(GetRomList, BlockEnds) {
    // Not closed before the end of ListInfo: the block ends there.
    const ListInfo open = MakeListInfo({"game (", "\tname g", "\trom ( name a size 1 crc 1 )"});
    EXPECT_EQ(Render(GetRomList(open, SetLine{true, "g", 1}, RomChoice::All, false)),
              Strings{"00000001 1        a"});
    EXPECT_TRUE(GetRomList(open, SetLine{true, "g", 99}, RomChoice::All, false).empty());
    EXPECT_TRUE(Roms(Game({"\tdescription \"none\""}), RomChoice::All).empty());
}

RomLine Rom(std::uint32_t crc, std::uint64_t size, const char* name) {
    return RomLine{crc, size, name};
}

TEST(MergeAndSubtract, DuplicatesAndEquality) {
    const RomLine a = Rom(1, 10, "a");
    const RomLine b = Rom(2, 10, "b");
    const RomLine bOtherCrc = Rom(3, 10, "b");
    const RomLine bOtherSize = Rom(2, 11, "b");
    const RomList list = {a, b, a};
    EXPECT_EQ(MergeLists(list, list), list);
    EXPECT_TRUE(SubtractLists(list, list).empty());
    EXPECT_EQ(MergeLists({b}, {bOtherCrc, bOtherSize}), (RomList{b, bOtherCrc, bOtherSize}));
    // Twice in B and not in A: appended twice; lines of B are compared with A alone.
    EXPECT_EQ(MergeLists({a}, {b, a, b}), (RomList{a, b, b}));
    EXPECT_EQ(SubtractLists({a, b, a, bOtherCrc}, {b}), (RomList{a, a, bOtherCrc}));
    EXPECT_EQ(SubtractLists({a}, {}), RomList{a});
    EXPECT_TRUE(MergeLists({}, {}).empty());
}

// The plain search that the list operations must agree with.
RomList PlainMerge(const RomList& a, const RomList& b) {
    RomList result = a;
    for (const RomLine& rom : b) {
        if (std::find(a.begin(), a.end(), rom) == a.end()) {
            result.push_back(rom);
        }
    }
    return result;
}
RomList PlainSubtract(const RomList& a, const RomList& b) {
    RomList result;
    for (const RomLine& rom : a) {
        if (std::find(b.begin(), b.end(), rom) == b.end()) {
            result.push_back(rom);
        }
    }
    return result;
}

TEST(MergeAndSubtract, AgreeWithThePlainSearchOnRandomLists) {
    std::mt19937 random(7);
    auto randomList = [&] {
        RomList list;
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
        ASSERT_EQ(MergeLists(a, b), PlainMerge(a, b));
        ASSERT_EQ(SubtractLists(a, b), PlainSubtract(a, b));
    }
}

TEST(RomLine, Render) {
    EXPECT_EQ(Rom(0x1a2b3c4d, 2048, "pr1.bin").Render(), "1a2b3c4d 2048     pr1.bin");
    EXPECT_EQ(Rom(0, 12345678, "x").Render(), "00000000 12345678 x");
    EXPECT_EQ(Rom(0xffffffff, 123456789, "x").Render(), "ffffffff 123456789 x");
    EXPECT_TRUE(Rom(0, 1, "x").IsBadDump());
}

}  // namespace
}  // namespace sw
