/*
 * Feeds MAME software lists to the parser as strings, and to the title reader and the full reader
 * as files in hash folders, then compares the results with values worked out by hand. The string
 * tests cover how roms, disks and items are taken over and which input is refused. The folder test
 * covers which copy of a list wins, which entries are skipped and what becomes a warning; it
 * builds its tree before the first read and deletes it after the last.
 */
#include "database/software_lists.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace sw {
namespace {

// A rom element with a name opens a file, and the nameless continue, ignore and reload elements
// after it belong to that file. Sizes appear in decimal (16) as well as in hex (0x20000), so the
// parser has to take both.
constexpr const char* kList = R"(<?xml version="1.0"?>
<!DOCTYPE softwarelist SYSTEM "softwarelist.dtd">
<softwarelist name="cart" description="Carts &amp; more">
	<software name="game">
		<description>Game &amp; Watch</description>
		<year>1989</year>
		<publisher>Maker</publisher>
		<part name="cart" interface="cart_slot">
			<dataarea name="rom" size="147456">
				<rom name="main.bin" size="0x20000" crc="FD503BD4" sha1="454D754A" offset="0x4000" />
				<rom size="0x4000" offset="0x0000" loadflag="continue" />
			</dataarea>
			<dataarea name="fixed" size="0x80000">
				<rom name="fix.bin" size="0x20000" crc="2fd04b2a" sha1="1acb" offset="0" />
				<rom size="0x20000" loadflag="ignore" />
				<rom size="0x20000" loadflag="ignore" />
				<rom name="fill" size="0x100" offset="0x40000" value="0xff" loadflag="fill" />
				<rom name="after.bin" size="0x100" crc="00000001" sha1="aa" offset="0" />
				<rom name="reloaded.bin" size="0x100" crc="00000002" sha1="bb" offset="0" />
				<rom size="0x200" offset="0x200" loadflag="reload" />
				<rom size="0x80" offset="0x400" loadflag="continue" />
				<rom name="bad.bin" size="16" crc="00000003" sha1="cc" status="baddump" offset="0" />
				<rom name="never.bin" size="16" status="nodump" offset="0" />
				<rom name="nosize.bin" crc="00000004" sha1="dd" offset="0" />
			</dataarea>
		</part>
		<part name="cdrom" interface="cdrom">
			<diskarea name="cdrom">
				<disk name="disc" sha1="ABCDEF0123456789ABCDEF0123456789ABCDEF01" writeable="yes"/>
				<disk name="undumped" status="nodump"/>
			</diskarea>
		</part>
	</software>
	<software name="gamej" cloneof="game">
		<description>Game (Japan)</description>
		<part name="cart" interface="cart_slot">
			<dataarea name="rom" size="16"><rom name="j.bin" size="16" crc="10" sha1="ee"/></dataarea>
		</part>
	</software>
	<software name="">
		<part name="cart" interface="cart_slot">
			<dataarea name="rom" size="16"><rom name="x.bin" size="16" crc="11" sha1="ff"/></dataarea>
		</part>
	</software>
	<software name="game"><description>Listed again</description></software>
</softwarelist>
)";

TEST(SoftwareListTest, ReadsItemsAsMameLoadsThem) {
    const Result<SoftwareList> read = ParseSoftwareList(kList, "cart.xml", "cart");
    ASSERT_TRUE(read.ok()) << read.error();
    const SoftwareList& list = read.value();
    EXPECT_EQ(list.description, "Carts & more");
    // The nameless item is passed over, the second "game" is left out.
    ASSERT_EQ(list.items.size(), 2u);
    // Items keep the order of the XML. If the later "game" won over the first, the description
    // below would be "Listed again".
    const SoftwareItem& game = list.items[0];
    EXPECT_EQ(game.description, "Game & Watch");
    EXPECT_EQ(game.year, "1989");
    EXPECT_EQ(game.publisher, "Maker");
    EXPECT_EQ(game.cloneof, "");
    // main.bin is 0x20000 + 0x4000 = 0x24000, and fix.bin is three pieces of 0x20000 = 0x60000.
    // reloaded.bin has a first run of 0x100 and a second of 0x200 + 0x80 = 0x280, so the second
    // counts. never.bin has no crc attribute, which reads as 0.
    struct Expected {
        const char* name;
        std::uint32_t crc;
        std::uint64_t size;
        DumpStatus status;
    };
    // Sizes as MAME measures the file: the continued and skipped pieces count, a reload starts
    // a run of its own and the longest counts; a fill is no file, nor is a rom without a size.
    const Expected expected[] = {
        {"main.bin", 0xfd503bd4, 0x24000, DumpStatus::Good},
        {"fix.bin", 0x2fd04b2a, 0x60000, DumpStatus::Good},
        {"after.bin", 1, 0x100, DumpStatus::Good},
        {"reloaded.bin", 2, 0x280, DumpStatus::Good},
        {"bad.bin", 3, 16, DumpStatus::BadDump},
        {"never.bin", 0, 16, DumpStatus::NoDump},
    };
    // The loop indexes both arrays with one counter, so a different count has to end the test
    // here.
    ASSERT_EQ(game.roms.size(), std::size(expected));
    for (std::size_t i = 0; i < game.roms.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(game.roms[i].rom.name, expected[i].name);
        EXPECT_EQ(game.roms[i].rom.crc, expected[i].crc);
        EXPECT_EQ(game.roms[i].rom.size, expected[i].size);
        EXPECT_EQ(game.roms[i].status, expected[i].status);
    }
    EXPECT_EQ(game.roms[0].sha1, "454d754a");
    // A rom names its area by index into the areas of the same item. The area size stays the text
    // of the attribute, hence the comparison with a string.
    EXPECT_EQ(game.areas[game.roms[1].area].name, "fixed");
    EXPECT_EQ(game.areas[game.roms[1].area].size, "0x80000");
    // A disk never dumped that has no SHA-1 is no entry MAME audits.
    ASSERT_EQ(game.disks.size(), 1u);
    EXPECT_EQ(game.disks[0].disk.name, "disc");
    EXPECT_EQ(game.disks[0].disk.sha1, "abcdef0123456789abcdef0123456789abcdef01");
    EXPECT_TRUE(game.disks[0].writeable);
    // Data areas and disk areas share one vector; the disk flag tells them apart, and part holds
    // the name of the enclosing part element.
    EXPECT_EQ(game.areas[game.disks[0].area].part, "cdrom");
    EXPECT_TRUE(game.areas[game.disks[0].area].disk);

    EXPECT_EQ(list.items[1].cloneof, "game");
    // Find hands out the address of the element inside items, so the pointer lasts only as long as
    // that vector is left unchanged.
    EXPECT_EQ(list.Find("gamej"), &list.items[1]);
    EXPECT_EQ(list.Find("nothing"), nullptr);
}

TEST(SoftwareListTest, RefusesWhatIsNoSoftwareList) {
    const struct {
        const char* xml;
        const char* cause;
    } cases[] = {
        {"<mame><machine name=\"a\"/></mame>", "not a software list"},
        {"<softwarelist name=\"a\"><software name=\"b\">", "line"},
        {"", "(line 1)"},
        {"<!DOCTYPE x [<!ENTITY e SYSTEM \"/etc/passwd\">]><softwarelist name=\"a\">&e;"
         "</softwarelist>",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        const Result<SoftwareList> read = ParseSoftwareList(c.xml, "x.xml", "x");
        // A case without a cause passes whether the parser refuses the document or accepts it;
        // only entries coming out of it would be a failure.
        if (*c.cause == '\0') {
            // An external entity is never read: the list holds nothing of it.
            if (read.ok()) {
                EXPECT_TRUE(read.value().items.empty());
            }
            continue;
        }
        ASSERT_FALSE(read.ok());
        EXPECT_NE(read.error().find(c.cause), std::string::npos) << read.error();
        // With position 0, rfind can match only at the very start: the message has to begin with
        // the file name given to the parser.
        EXPECT_EQ(read.error().rfind("x.xml: ", 0), 0u) << read.error();
    }
}

TEST(SoftwareListTest, TakesEachListFromTheFirstHashFolderThatHoldsIt) {
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("softlists-test-" + std::to_string(::getpid()));
    // A failed ASSERT leaves the test before the cleanup at its end, so a folder left by a process
    // with the same id may still be here.
    std::filesystem::remove_all(root);
    const auto write = [&](const std::string& file, const std::string& text) {
        std::filesystem::create_directories((root / file).parent_path());
        // The unnamed stream is closed at the end of this statement, so the text is on disk before
        // anything reads it.
        std::ofstream(root / file) << text;
    };
    write("a/nes.xml", "<softwarelist name=\"nes\" description=\"NES from a\"/>");
    write("b/nes.xml", "<softwarelist name=\"nes\" description=\"NES from b\"/>");
    // A long comment before the root, as MAME's own lists have.
    write("b/snes.xml", "<!--" + std::string(40000, ' ') +
                            "--><softwarelist name=\"snes\" description=\"SNES\">"
                            "<software name=\"s\"/></softwarelist>");
    // The root's start tag is complete and the rest breaks off: enough for a title, too little for
    // a full read.
    write("b/broken.xml", "<softwarelist name=\"broken\"><software");
    write("b/notes.txt", "not a list");
    std::filesystem::create_directories(root / "b/dir.xml");
    const StringList folders{(root / "a").string() + "/", (root / "missing").string() + "/",
                             (root / "b").string() + "/"};

    // Titles come sorted by name, not by folder: "broken" from b stands before "nes" from a.
    const std::vector<SoftwareListTitle> titles = SoftwareListTitles(folders);
    ASSERT_EQ(titles.size(), 3u);
    EXPECT_EQ(titles[0].name, "broken");
    EXPECT_EQ(titles[1].name, "nes");
    EXPECT_EQ(titles[1].description, "NES from a");
    EXPECT_EQ(titles[2].description, "SNES");

    // One worker and several must give the same lists in the same order. The empty selection asks
    // for every list.
    for (unsigned workers : {1u, 3u}) {
        const SoftwareLists all = ReadSoftwareLists(folders, {}, workers);
        ASSERT_EQ(all.lists.size(), 2u);
        EXPECT_EQ(all.lists[0].name, "nes");
        EXPECT_EQ(all.lists[0].description, "NES from a");
        EXPECT_EQ(all.lists[1].name, "snes");
        EXPECT_EQ(all.ItemCount(), 1u);
        // Only the broken list is worth a warning; the missing folder, the text file and the
        // folder named dir.xml are passed over silently.
        ASSERT_EQ(all.warnings.size(), 1u);
        EXPECT_NE(all.warnings[0].find("broken.xml"), std::string::npos);
    }
    // Names to read can be given, and a name that no folder holds comes back in unknown.
    const SoftwareLists some = ReadSoftwareLists(folders, {"snes", "gba"});
    ASSERT_EQ(some.lists.size(), 1u);
    EXPECT_EQ(some.lists[0].name, "snes");
    EXPECT_EQ(some.unknown, StringList{"gba"});
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace sw
