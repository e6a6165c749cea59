/*
 * Checks the text report and the fixdat made from a software list check, without scanning any
 * files. One small list is parsed from XML, and a check naming two of its three items as lacking
 * is filled in by hand. The first test compares the report line by line; the second parses the
 * fixdat again and compares it with the parsed list, so reader and writer are held to each other.
 */
#include "run/software_report.h"

#include <gtest/gtest.h>

namespace sw {
namespace {

// The nameless "continue" entry adds to a.bin: 0x10000 + 0x10000 = 131072 bytes, the size the
// report must show. The quotes and the &amp; are there to test escaping.
constexpr const char* kList = R"(<softwarelist name="cart" description="Carts">
<software name="game"><description>Game "One"</description><year>1990</year><publisher>A &amp; B</publisher>
<part name="cart" interface="cart_slot"><dataarea name="rom" size="0x30000">
<rom name="a.bin" size="0x10000" crc="0000000a" sha1="aa" offset="0"/>
<rom size="0x10000" offset="0x20000" loadflag="continue"/>
<rom name="b.bin" size="0x10000" crc="0000000b" sha1="bb" status="baddump" offset="0x10000"/>
</dataarea></part>
<part name="cd" interface="cdrom"><diskarea name="cdrom"><disk name="disc" sha1="cc"/></diskarea></part>
</software>
<software name="longername1" cloneof="game"><description>Clone</description><year>1991</year><publisher>A</publisher>
<part name="cart" interface="cart_slot"><dataarea name="rom" size="16"><rom name="c.bin" size="16" crc="0000000c" sha1="dd" offset="0"/></dataarea></part>
</software>
<software name="fine"><description>Fine</description></software>
</softwarelist>)";

// The check points at the list member beside it, so the list must be declared first, and a copied
// Fixture would still point at the original's list.
struct Fixture {
    SoftwareList list = ParseSoftwareList(kList, "cart.xml", "cart").value();
    SoftwareListCheck check{&list, {}};
    Fixture() {
        const SoftwareItem& game = list.items[0];
        // The leading number is the item's index in the list; b.bin is left out of the lacking
        // ROMs, so neither output may name it.
        check.lacking.push_back(
            {0, SetState::Incomplete, true, {game.roms[0].rom}, {game.disks[0].disk}});
        check.lacking.push_back({1, SetState::Missing, false, {list.items[1].roms[0].rom}, {}});
    }
};

TEST(SoftwareReportTest, OneSectionPerListThenTheMissingRoms) {
    const Fixture f;
    const StringList report = MissingSoftwareReport({f.check}, true, false);
    // The rules are 46 dashes, as long as the heading between them. An item with no parent stands
    // in both columns, and "longername1", too long for its column, is kept whole with two blanks
    // after it.
    const StringList expected = {
        std::string(46, '-'),
        "cart : 2 of 3 items are missing or incomplete.",
        std::string(46, '-'),
        "",
        "Parent:   Missing:  Description:",
        "-------   --------  ------------",
        "game      game      \"Game \\\"One\\\"\"",
        "game      longername1  \"Clone\"",
        "",
        "",
        "------------------------------------------------------",
        "                     Missing ROMs",
        "------------------------------------------------------",
        "",
        "[cart:game]",
        "0000000a 131072   a.bin",
        "disk sha1 cc disc.chd",
        "",
        "[cart:longername1]",
        "0000000c 16       c.bin",
        "",
    };
    EXPECT_EQ(report, expected);
    // Owned only: the item of which nothing was found is counted, not listed.
    const StringList owned = MissingSoftwareReport({f.check}, false, true);
    // The first seven lines run through the row of "game"; the heading still says 2 of 3, though
    // only one item is listed.
    StringList ownedExpected(expected.begin(), expected.begin() + 7);
    ownedExpected.insert(ownedExpected.end(), {"", ""});
    EXPECT_EQ(owned, ownedExpected);
    // Three items less the two lacking leave one complete.
    EXPECT_EQ(SoftwareItemsFigure({f.check}), "1 of 3 complete");
}

TEST(SoftwareReportTest, TheFixdatReadsBackToTheSameLackingFiles) {
    const Fixture f;
    StringList fixdat = MissingSoftwareFixdat(f.check, false);
    std::string text;
    for (const std::string& line : fixdat) {
        text += line + "\n";
    }
    const Result<SoftwareList> back = ParseSoftwareList(text, "fix.xml", "cart");
    ASSERT_TRUE(back.ok()) << back.error() << text;
    // "fine" lacks nothing, so it is left out and the clone becomes item 1.
    ASSERT_EQ(back.value().items.size(), 2u);
    const SoftwareItem& game = back.value().items[0];
    EXPECT_EQ(game.name, "game");
    EXPECT_EQ(game.description, "Game \"One\"");
    EXPECT_EQ(game.publisher, "A & B");
    ASSERT_EQ(game.roms.size(), 1u);
    EXPECT_EQ(game.roms[0].rom, f.list.items[0].roms[0].rom);  // the whole file's size
    ASSERT_EQ(game.disks.size(), 1u);
    EXPECT_EQ(game.disks[0].disk, f.list.items[0].disks[0].disk);
    // A disk finds its part's interface through its area index, so this shows the disk came back
    // under the "cdrom" part, not the cartridge's.
    EXPECT_EQ(game.areas[game.disks[0].area].interface, "cdrom");
    EXPECT_EQ(back.value().items[1].cloneof, "game");
    EXPECT_TRUE(MissingSoftwareFixdat(f.check, true).size() < fixdat.size());
    // With nothing lacking there are no lines at all, not even an empty list element.
    EXPECT_TRUE(MissingSoftwareFixdat(SoftwareListCheck{&f.list, {}}, false).empty());
}

}  // namespace
}  // namespace sw
