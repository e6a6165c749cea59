// Whole runs over a database in MAME's -listxml form whose sets have today's long names (up to
// 40 characters) and whose ROMs can be larger than 99,999,999 bytes: the work lists, the checks,
// the writer and the report must carry every name and size whole, where the fixed columns of
// the text lines were made for names of 8 characters and sizes of 8 digits.

#include <zlib.h>

#include <tuple>

#include "collection_fixture.h"
#include "database/list_info.h"
#include "database/rom_lists.h"
#include "database/set_lists.h"
#include "directory_only_zip.h"
#include "run/output_items.h"
#include "zip/zip_component.h"

namespace sw::test {
namespace {

// The file entries of the zip in hand as ROM lines: CRC-32, size and lower-cased last name.
RomList ListOf(const ZipComponent& zip) {
    RomList list;
    for (const ZipDirEntry& entry : zip.Entries()) {
        if (!IsFolderEntry(entry.FileName)) {
            list.push_back(
                {entry.CRC32, entry.UncompressedSize, LastNameComponent(entry.FileName)});
        }
    }
    return list;
}

// Sets of 8 to 40 characters: a parent with two clones, a 40-character parent with a
// 40-character clone, a set of 8 characters beside one of 9 that begins with it (each with a
// clone, so each is a block of its own), a clone listed before its parent whose name sorts
// after it, and NeoGeo sets with long names, one of them with a clone. A BIOS and a device are
// left out as -listinfo left them out.
const char* kLongNamesXml = R"xml(<?xml version="1.0"?>
<!DOCTYPE mame [
<!ELEMENT mame (machine+)>
<!ATTLIST mame build CDATA #IMPLIED>
]>
<mame build="0.261 (unknown)" debug="no" mameconfig="10">
	<machine name="neogeo" sourcefile="neogeo/neogeo.cpp" isbios="yes">
		<description>Neo-Geo MV-6F</description>
		<year>1990</year>
		<manufacturer>SNK</manufacturer>
		<rom name="neo-geo.rom" size="131072" crc="9036d879" sha1="4f5ed7105b7128794654ce82b51723e16e389543" region="mainbios" offset="0"/>
	</machine>
	<machine name="mightyspacewarriorsturbochampionedition2" sourcefile="misc/mighty.cpp">
		<description>Mighty Space Warriors Turbo &amp; Champion Edition (v2.0)</description>
		<year>1996</year>
		<rom name="ms_1.bin" size="4096" crc="6d5a1e01" sha1="0000000000000000000000000000000000000001" region="maincpu" offset="0"/>
		<rom name="ms_2.bin" size="4096" crc="6d5a1e02" sha1="0000000000000000000000000000000000000002" region="maincpu" offset="1000"/>
		<device_ref name="z80"/>
	</machine>
	<machine name="mightyspacewarriorsturbochampioneditionj" sourcefile="misc/mighty.cpp" cloneof="mightyspacewarriorsturbochampionedition2" romof="mightyspacewarriorsturbochampionedition2">
		<description>Mighty Space Warriors Turbo &amp; Champion Edition (Japan)</description>
		<rom name="ms_1.bin" merge="ms_1.bin" size="4096" crc="6d5a1e01" region="maincpu" offset="0"/>
		<rom name="msj_2.bin" size="4096" crc="6d5a1e03" region="maincpu" offset="1000"/>
		<rom name="msj_3.bin" size="2048" crc="6d5a1e04" region="gfx1" offset="0"/>
		<device_ref name="z80"/>
	</machine>
	<machine name="z80" sourcefile="src/devices/cpu/z80/z80.cpp" isdevice="yes" runnable="no">
		<description>Zilog Z80</description>
	</machine>
	<machine name="galaxyfighterdeluxe" sourcefile="misc/galaxy.cpp">
		<description>Galaxy Fighter Deluxe (World)</description>
		<rom name="gfd_p1.bin" size="8192" crc="1f000001" region="maincpu" offset="0"/>
		<rom name="gfd_p2.bin" size="8192" crc="1f000002" region="maincpu" offset="2000"/>
	</machine>
	<machine name="galaxyfighterdeluxej" sourcefile="misc/galaxy.cpp" cloneof="galaxyfighterdeluxe" romof="galaxyfighterdeluxe">
		<description>Galaxy Fighter Deluxe (Japan)</description>
		<rom name="gfd_p1.bin" merge="gfd_p1.bin" size="8192" crc="1f000001" region="maincpu" offset="0"/>
		<rom name="gfdj_p2.bin" size="8192" crc="1f000003" region="maincpu" offset="2000"/>
	</machine>
	<machine name="galaxyfighterdeluxeu" sourcefile="misc/galaxy.cpp" cloneof="galaxyfighterdeluxe" romof="galaxyfighterdeluxe">
		<description>Galaxy Fighter Deluxe (US)</description>
		<rom name="gfd_p1.bin" merge="gfd_p1.bin" size="8192" crc="1f000001" region="maincpu" offset="0"/>
		<rom name="gfdu_p2.bin" size="8192" crc="1f000004" region="maincpu" offset="2000"/>
		<rom name="gfdu_pal.bin" size="512" status="nodump" region="plds" offset="0"/>
		<disk name="gfdu" sha1="00000000000000000000000000000000000000ff" region="ide"/>
	</machine>
	<machine name="longnamea" sourcefile="misc/longname.cpp">
		<description>Long Name A</description>
		<rom name="lna_1.bin" size="1024" crc="2a000001"/>
	</machine>
	<machine name="longnameaj" sourcefile="misc/longname.cpp" cloneof="longnamea" romof="longnamea">
		<description>Long Name A (Japan)</description>
		<rom name="lna_1.bin" merge="lna_1.bin" size="1024" crc="2a000001"/>
		<rom name="lnaj_2.bin" size="1024" crc="2a000002"/>
	</machine>
	<machine name="longname" sourcefile="misc/longname.cpp">
		<description>Long Name</description>
		<rom name="ln_1.bin" size="1024" crc="2b000001"/>
	</machine>
	<machine name="longnamej" sourcefile="misc/longname.cpp" cloneof="longname" romof="longname">
		<description>Long Name (Japan)</description>
		<rom name="ln_1.bin" merge="ln_1.bin" size="1024" crc="2b000001"/>
		<rom name="lnj_2.bin" size="1024" crc="2b000002"/>
	</machine>
	<machine name="puzzlebobble2" sourcefile="taito/puzzle.cpp" cloneof="puzzlebobble2x" romof="puzzlebobble2x">
		<description>Puzzle Bobble 2</description>
		<rom name="pb_1.bin" merge="pb_1.bin" size="2048" crc="3c000001"/>
		<rom name="pb2_2.bin" size="2048" crc="3c000002"/>
	</machine>
	<machine name="puzzlebobble2x" sourcefile="taito/puzzle.cpp">
		<description>Puzzle Bobble 2X</description>
		<rom name="pb_1.bin" size="2048" crc="3c000001"/>
	</machine>
	<machine name="metalslugsupervehicle001" sourcefile="neogeo/neogeo.cpp" romof="neogeo">
		<description>Metal Slug - Super Vehicle-001</description>
		<rom name="neo-geo.rom" merge="neo-geo.rom" bios="euro" size="131072" crc="9036d879" region="mainbios" offset="0"/>
		<rom name="msv_p1.p1" size="2048" crc="4d000001" region="cslot1:maincpu" offset="0"/>
	</machine>
	<machine name="metalslugsupervehicle001h" sourcefile="neogeo/neogeo.cpp" cloneof="metalslugsupervehicle001" romof="metalslugsupervehicle001">
		<description>Metal Slug - Super Vehicle-001 (hack)</description>
		<rom name="neo-geo.rom" merge="neo-geo.rom" bios="euro" size="131072" crc="9036d879" region="mainbios" offset="0"/>
		<rom name="msv_p1.p1" merge="msv_p1.p1" size="2048" crc="4d000001" region="cslot1:maincpu" offset="0"/>
		<rom name="msvh_p2.p2" size="2048" crc="4d000002" region="cslot1:maincpu" offset="800"/>
	</machine>
	<machine name="kingoffightersultimatebattle2003" sourcefile="neogeo/neogeo.cpp" romof="neogeo">
		<description>The King of Fighters Ultimate Battle 2003</description>
		<rom name="neo-geo.rom" merge="neo-geo.rom" bios="euro" size="131072" crc="9036d879" region="mainbios" offset="0"/>
		<rom name="kof_p1.p1" size="4096" crc="5e000001" region="cslot1:maincpu" offset="0"/>
	</machine>
</mame>
)xml";

const support::Rom kMs1{"ms_1.bin", 4096, 0x6d5a1e01};
const support::Rom kMs2{"ms_2.bin", 4096, 0x6d5a1e02};
const support::Rom kMsj2{"msj_2.bin", 4096, 0x6d5a1e03};
const support::Rom kGfd1{"gfd_p1.bin", 8192, 0x1f000001};
const support::Rom kGfd2{"gfd_p2.bin", 8192, 0x1f000002};
const support::Rom kGfdj2{"gfdj_p2.bin", 8192, 0x1f000003};
const support::Rom kLna1{"lna_1.bin", 1024, 0x2a000001};
const support::Rom kLnaj2{"lnaj_2.bin", 1024, 0x2a000002};
const support::Rom kLn1{"ln_1.bin", 1024, 0x2b000001};
const support::Rom kLnj2{"lnj_2.bin", 1024, 0x2b000002};
const support::Rom kPb1{"pb_1.bin", 2048, 0x3c000001};
const support::Rom kPb22{"pb2_2.bin", 2048, 0x3c000002};
const support::Rom kMsv1{"msv_p1.p1", 2048, 0x4d000001};

constexpr const char* kMighty = "mightyspacewarriorsturbochampionedition2";   // 40 characters
constexpr const char* kMightyJ = "mightyspacewarriorsturbochampioneditionj";  // 40 characters

Options ReportBothGroups() {
    Options options;
    options.neoGeo = true;
    options.badDumpsMustExist = true;
    options.saveMissingList = true;
    return options;
}

// The collection: galaxyfighterdeluxeu and kingoffightersultimatebattle2003 have no zip,
// the 40-character clone lacks msj_3.bin, and metalslugsupervehicle001h lacks its own ROM.
// longnameaj's own ROM lies only in longname.zip: a zip of another block, which a scan never
// counts for it and a rebuild takes it from.
class LongNamesTest : public RunTest {
  protected:
    void SetUp() override {
        WriteResource(kLongNamesXml);
        WriteZip(kMighty, {kMs1, kMs2});
        WriteZip(kMightyJ, {kMsj2});
        WriteZip("galaxyfighterdeluxe", {kGfd1, kGfd2});
        WriteZip("galaxyfighterdeluxej", {kGfdj2});
        WriteZip("longnamea", {kLna1});
        WriteZip("longname", {kLn1, kLnaj2});
        WriteZip("longnamej", {kLnj2});
        WriteZip("puzzlebobble2x", {kPb1});
        WriteZip("puzzlebobble2", {kPb22});
        WriteZip("metalslugsupervehicle001", {kMsv1});
    }

    // "Missing Games.txt" of a run over both groups with bad dumps required and the missing
    // ROMs listed: long names push the later columns of their own line right. A rebuild takes
    // longnameaj's ROM from longname.zip, and the set is no longer missing.
    static std::string ExpectedReport(bool rebuild) {
        std::string report = ScanReport();
        if (rebuild) {
            Erase(report, "longnamea  longnameaj  \"Long Name A (Japan)\"\r\n");
            Erase(report, "[longnameaj]\r\n2a000002 1024     lnaj_2.bin\r\n\r\n");
            report.replace(report.find("3 of 11"), 7, "2 of 11");
        }
        return report;
    }
    static void Erase(std::string& text, const std::string& part) {
        const std::size_t at = text.find(part);
        ASSERT_NE(at, std::string::npos) << part;
        text.erase(at, part.size());
    }
    static std::string ScanReport() {
        return "-------------------------------------------------\r\n"
               "Classic : 3 of 11 sets are missing or incomplete.\r\n"
               "-------------------------------------------------\r\n"
               "\r\n"
               "Parent:   Missing:  Description:\r\n"
               "-------   --------  ------------\r\n"
               "galaxyfighterdeluxe  galaxyfighterdeluxeu  \"Galaxy Fighter Deluxe (US)\"\r\n"
               "longnamea  longnameaj  \"Long Name A (Japan)\"\r\n"
               "mightyspacewarriorsturbochampionedition2  "
               "mightyspacewarriorsturbochampioneditionj  "
               "\"Mighty Space Warriors Turbo & Champion Edition (Japan)\"\r\n"
               "\r\n"
               "\r\n"
               "-----------------------------------------------\r\n"
               "NeoGeo : 3 of 3 sets are missing or incomplete.\r\n"
               "-----------------------------------------------\r\n"
               "\r\n"
               "Missing:  Description:\r\n"
               "--------  ------------\r\n"
               "kingoffightersultimatebattle2003  \"The King of Fighters Ultimate Battle 2003\"\r\n"
               "metalslugsupervehicle001  \"Metal Slug - Super Vehicle-001\"\r\n"
               "metalslugsupervehicle001h  \"Metal Slug - Super Vehicle-001 (hack)\"\r\n"
               "\r\n"
               "\r\n"
               "3 sets need BIOS or device sets that were not checked: tick \"Check BIOS and "
               "device sets\" (--bios-sets) to check them.\r\n"
               "\r\n"
               "\r\n"
               "------------------------------------------------------\r\n"
               "                     Missing ROMs\r\n"
               "------------------------------------------------------\r\n"
               "\r\n"
               "[galaxyfighterdeluxeu]\r\n"
               "1f000004 8192     gfdu_p2.bin\r\n"
               "00000000 512      gfdu_pal.bin\r\n"
               "disk sha1 00000000000000000000000000000000000000ff gfdu.chd\r\n"
               "\r\n"
               "[longnameaj]\r\n"
               "2a000002 1024     lnaj_2.bin\r\n"
               "\r\n"
               "[mightyspacewarriorsturbochampioneditionj]\r\n"
               "6d5a1e04 2048     msj_3.bin\r\n"
               "\r\n"
               "[kingoffightersultimatebattle2003]\r\n"
               "9036d879 131072   neo-geo.rom\r\n"
               "5e000001 4096     kof_p1.p1\r\n"
               "\r\n"
               "[metalslugsupervehicle001]\r\n"
               "9036d879 131072   neo-geo.rom\r\n"
               "\r\n"
               "[metalslugsupervehicle001h]\r\n"
               "9036d879 131072   neo-geo.rom\r\n"
               "4d000002 2048     msvh_p2.p2\r\n"
               "\r\n";
    }

    // The output zips of each layout, by name.
    static std::map<std::string, std::vector<ZipItem>> ExpectedZips(int outputItem) {
        const std::string mighty = std::string(kMighty) + ".zip";
        switch (outputItem) {
            case kMergedSplitItem:  // each complete set its own ROMs
                return {{"galaxyfighterdeluxe.zip", Items({kGfd1, kGfd2})},
                        {"galaxyfighterdeluxej.zip", Items({kGfdj2})},
                        {"longname.zip", Items({kLn1})},
                        {"longnamej.zip", Items({kLnj2})},
                        {"longnamea.zip", Items({kLna1})},
                        {"longnameaj.zip", Items({kLnaj2})},
                        {mighty, Items({kMs1, kMs2})},
                        {"puzzlebobble2x.zip", Items({kPb1})},
                        {"puzzlebobble2.zip", Items({kPb22})}};
            case kMergedItem:  // one zip per block, named after its head
                return {{"galaxyfighterdeluxe.zip", Items({kGfd1, kGfd2, kGfdj2})},
                        {"longname.zip", Items({kLn1, kLnj2})},
                        {"longnamea.zip", Items({kLna1, kLnaj2})},
                        {mighty, Items({kMs1, kMs2})},
                        {"puzzlebobble2x.zip", Items({kPb1, kPb22})}};
            case kSplitItem:  // each complete set every ROM it needs
                return {{"galaxyfighterdeluxe.zip", Items({kGfd1, kGfd2})},
                        {"galaxyfighterdeluxej.zip", Items({kGfd1, kGfdj2})},
                        {"longname.zip", Items({kLn1})},
                        {"longnamej.zip", Items({kLn1, kLnj2})},
                        {"longnamea.zip", Items({kLna1})},
                        {"longnameaj.zip", Items({kLna1, kLnaj2})},
                        {mighty, Items({kMs1, kMs2})},
                        {"puzzlebobble2x.zip", Items({kPb1})},
                        {"puzzlebobble2.zip", Items({kPb1, kPb22})}};
            default:
                return {};
        }
    }
};

// The index of the name line of `name` in ListInfo.
std::size_t NameLineOf(const ListInfo& listInfo, const std::string& name) {
    for (std::size_t i = 0; i < listInfo.size(); ++i) {
        if (listInfo[i] == "\tname " + name) {
            return i;
        }
    }
    ADD_FAILURE() << "no set " << name;
    return 0;
}

// A work list as (head mark, name) pairs, each line's index checked to be its name line.
std::vector<std::pair<bool, std::string>> HeadsAndNames(const ListInfo& listInfo,
                                                        const SetList& list) {
    std::vector<std::pair<bool, std::string>> result;
    for (const SetLine& line : list) {
        EXPECT_EQ(line.index, NameLineOf(listInfo, line.name)) << line.name;
        result.emplace_back(line.head, line.name);
    }
    return result;
}

TEST_F(LongNamesTest, WorkListsKeepLongNamesWholeInOrderAndBlocks) {
    ListInfo listInfo;
    const ListInfoLoad load = NewLoadListInfo(appDir + "Setwright.res", listInfo);
    ASSERT_GT(load.resFileSize, 0) << load.error;
    ASSERT_EQ(load.error + load.warning, "");
    SetList classic, neoGeo;
    BuildSetLists(listInfo, classic, neoGeo);

    // longname and longnamea agree in their first 8 characters and still head two blocks;
    // puzzlebobble2x heads its block although its clone sorts first.
    using Lines = std::vector<std::pair<bool, std::string>>;
    EXPECT_EQ(HeadsAndNames(listInfo, classic), (Lines{{true, "galaxyfighterdeluxe"},
                                                       {false, "galaxyfighterdeluxej"},
                                                       {false, "galaxyfighterdeluxeu"},
                                                       {true, "longname"},
                                                       {false, "longnamej"},
                                                       {true, "longnamea"},
                                                       {false, "longnameaj"},
                                                       {true, kMighty},
                                                       {false, kMightyJ},
                                                       {true, "puzzlebobble2x"},
                                                       {false, "puzzlebobble2"}}));
    EXPECT_EQ(HeadsAndNames(listInfo, neoGeo), (Lines{{true, "kingoffightersultimatebattle2003"},
                                                      {true, "metalslugsupervehicle001"},
                                                      {false, "metalslugsupervehicle001h"}}));
    // The line text carries the whole name: the field of 8 grows, and the index follows it.
    ASSERT_EQ(classic.size(), 11u);
    const SetLine& mighty = classic[7];
    EXPECT_EQ(mighty.Render(), "*" + std::string(kMighty) + " " + std::to_string(mighty.index));
    EXPECT_EQ(listInfo[classic[8].index + 2], "\tromof " + std::string(kMighty));

    // The resource file now holds the text form: loaded again, it gives the same lines.
    ListInfo again;
    ASSERT_GT(NewLoadListInfo(appDir + "Setwright.res", again).resFileSize, 0);
    EXPECT_TRUE(again == listInfo);
}

TEST_F(LongNamesTest, RomListsOfALongNamedCloneComeFromItsOwnBlock) {
    ListInfo listInfo;
    ASSERT_GT(NewLoadListInfo(appDir + "Setwright.res", listInfo).resFileSize, 0);
    const SetLine clone{false, kMightyJ, NameLineOf(listInfo, kMightyJ)};
    std::vector<std::string> all, own;
    for (const RomLine& rom : GetRomList(listInfo, BiosSets(), clone, RomChoice::All, false)) {
        all.push_back(rom.Render());
    }
    for (const RomLine& rom : GetRomList(listInfo, BiosSets(), clone, RomChoice::OwnOnly, false)) {
        own.push_back(rom.Render());
    }
    EXPECT_EQ(all,
              (std::vector<std::string>{"6d5a1e01 4096     ms_1.bin", "6d5a1e03 4096     msj_2.bin",
                                        "6d5a1e04 2048     msj_3.bin"}));
    EXPECT_EQ(own, (std::vector<std::string>{"6d5a1e03 4096     msj_2.bin",
                                             "6d5a1e04 2048     msj_3.bin"}));
}

class LongNamesRunTest : public LongNamesTest,
                         public ::testing::WithParamInterface<std::tuple<int, bool>> {};

TEST_P(LongNamesRunTest, ReportAndOutputZipsCarryTheWholeNames) {
    const auto [outputItem, quickScan] = GetParam();
    Options options = ReportBothGroups();
    options.outputItem = outputItem;
    options.quickScan = quickScan;
    options.compressionLevel = 9;
    Ctl().Start(options);

    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    EXPECT_TRUE(window.messages.empty());
    const bool rebuild = outputItem != kScanOnlyItem;
    EXPECT_EQ(Report(), ExpectedReport(rebuild));
    const auto expected = ExpectedZips(outputItem);
    if (expected.empty()) {
        EXPECT_FALSE(Exists(NewRoms()));
    } else {
        std::vector<std::string> names;
        for (const auto& [name, items] : expected) {
            names.push_back(name);
            EXPECT_EQ(ReadZipItems(NewRoms() + name), items) << name;
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(FilesIn(NewRoms()), names);
    }
    EXPECT_EQ(window.steps, 14);
    EXPECT_FALSE(Exists(appDir + "Temp"));
    const std::string verb =
        outputItem == kScanOnlyItem ? (quickScan ? "verifying " : "testing ") : "unzipping ";
    EXPECT_TRUE(window.SawStatus(verb + kMightyJ + ".zip"));
    ASSERT_EQ(window.summaries.size(), 1u);
    EXPECT_EQ(window.summaries[0].classicMissing, rebuild ? "2" : "3");
    // No neogeo.zip: MAME runs none of the NeoGeo games.
    EXPECT_EQ(window.summaries[0].neoGeoMissing, "3");
    EXPECT_EQ(window.summaries[0].romsFromElsewhere, rebuild ? "1" : "");
}

INSTANTIATE_TEST_SUITE_P(Outputs, LongNamesRunTest,
                         ::testing::Values(std::make_tuple(kScanOnlyItem, true),
                                           std::make_tuple(kScanOnlyItem, false),
                                           std::make_tuple(kMergedSplitItem, true),
                                           std::make_tuple(kMergedItem, true),
                                           std::make_tuple(kSplitItem, true)));

// ROMs of 9, 10 and 11 digits: one above what 8 digits hold, one above what a signed 32-bit
// size holds, and one above 4 GiB (a zip64 entry). Two sets have a zip entry with the ROM's CRC
// whose size differs only in its last digit, or equals the ROM's size cut to 32 bits: neither
// is the ROM.
const char* kBigRomsXml = R"xml(<?xml version="1.0"?>
<mame build="0.261 (unknown)" debug="no" mameconfig="10">
	<machine name="bigromflashcart" sourcefile="misc/flash.cpp">
		<description>Big ROM Flash Cart</description>
		<rom name="flash.u1" size="134217728" crc="8a000001" region="flash" offset="0"/>
		<rom name="boot.u2" size="1024" crc="8a000002" region="maincpu" offset="0"/>
	</machine>
	<machine name="bigromflashcartj" sourcefile="misc/flash.cpp" cloneof="bigromflashcart" romof="bigromflashcart">
		<description>Big ROM Flash Cart (Japan)</description>
		<rom name="flash.u1" merge="flash.u1" size="134217728" crc="8a000001" region="flash" offset="0"/>
		<rom name="flashj.u3" size="2214592512" crc="8a000003" region="flash2" offset="0"/>
	</machine>
	<machine name="hugediskimagegame" sourcefile="misc/huge.cpp">
		<description>Huge Disk Image Game</description>
		<rom name="disk.img" size="5368709120" crc="8a000004" region="disk" offset="0"/>
	</machine>
	<machine name="bigromnearmiss" sourcefile="misc/near.cpp">
		<description>Big ROM Near Miss</description>
		<rom name="near.bin" size="123456789" crc="8a000005" region="flash" offset="0"/>
	</machine>
	<machine name="bigromwrapped" sourcefile="misc/wrap.cpp">
		<description>Big ROM Wrapped</description>
		<rom name="wrap.bin" size="4294967396" crc="8a000006" region="flash" offset="0"/>
	</machine>
	<machine name="bigromvanished" sourcefile="misc/vanish.cpp">
		<description>Big ROM Vanished</description>
		<rom name="vanish.bin" size="2214592512" crc="8a000007" region="flash" offset="0"/>
	</machine>
</mame>
)xml";

class BigRomsTest : public RunTest {
  protected:
    void SetUp() override {
        WriteResource(kBigRomsXml);
        WriteDirectoryOnlyZip(romDir + "bigromflashcart.zip",
                              {{"flash.u1", 134217728, 0x8a000001}, {"boot.u2", 1024, 0x8a000002}});
        WriteDirectoryOnlyZip(romDir + "bigromflashcartj.zip",
                              {{"flashj.u3", 2214592512, 0x8a000003}});
        WriteDirectoryOnlyZip(romDir + "hugediskimagegame.zip",
                              {{"disk.img", 5368709120, 0x8a000004}});
        WriteDirectoryOnlyZip(romDir + "bigromnearmiss.zip", {{"near.bin", 123456780, 0x8a000005}});
        WriteDirectoryOnlyZip(romDir + "bigromwrapped.zip", {{"wrap.bin", 100, 0x8a000006}});
    }
};

TEST_F(BigRomsTest, TheDirectoryOnlyZipsListTheirSizesWhole) {
    ZipComponent zip;
    ASSERT_TRUE(*zip.Open(romDir + "bigromflashcartj.zip"));
    EXPECT_EQ(ListOf(zip), (RomList{{0x8a000003, 2214592512, "flashj.u3"}}));
    ASSERT_TRUE(*zip.Open(romDir + "hugediskimagegame.zip"));
    EXPECT_EQ(ListOf(zip), (RomList{{0x8a000004, 5368709120, "disk.img"}}));
}

TEST_F(BigRomsTest, RomListsKeepSizesBeyondEightDigitsAndThirtyTwoBits) {
    ListInfo listInfo;
    ASSERT_GT(NewLoadListInfo(appDir + "Setwright.res", listInfo).resFileSize, 0);
    const SetLine clone{false, "bigromflashcartj", NameLineOf(listInfo, "bigromflashcartj")};
    std::vector<std::string> lines;
    for (const RomLine& rom : GetRomList(listInfo, BiosSets(), clone, RomChoice::All, false)) {
        lines.push_back(rom.Render());
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"8a000001 134217728 flash.u1",
                                               "8a000003 2214592512 flashj.u3"}));
    const SetLine huge{true, "hugediskimagegame", NameLineOf(listInfo, "hugediskimagegame")};
    EXPECT_EQ(GetRomList(listInfo, BiosSets(), huge, RomChoice::OwnOnly, false),
              (RomList{{0x8a000004, 5368709120, "disk.img"}}));
}

// The quick scan, for merged and for split sets: the big ROMs listed in the zips are found by
// their whole size; the report lists a size of 9 or more digits followed by one space.
class BigRomsScanTest : public BigRomsTest, public ::testing::WithParamInterface<bool> {};

TEST_P(BigRomsScanTest, QuickScanFindsBigRomsByTheirWholeSize) {
    Options options;
    options.badDumpsMustExist = true;
    options.saveMissingList = true;
    options.splitScan = GetParam();
    Ctl().Start(options);

    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    EXPECT_TRUE(window.messages.empty());
    EXPECT_EQ(Report(),
              "------------------------------------------------\r\n"
              "Classic : 3 of 6 sets are missing or incomplete.\r\n"
              "------------------------------------------------\r\n"
              "\r\n"
              "Parent:   Missing:  Description:\r\n"
              "-------   --------  ------------\r\n"
              "bigromnearmiss  bigromnearmiss  \"Big ROM Near Miss\"\r\n"
              "bigromvanished  bigromvanished  \"Big ROM Vanished\"\r\n"
              "bigromwrapped  bigromwrapped  \"Big ROM Wrapped\"\r\n"
              "\r\n"
              "\r\n"
              "------------------------------------------------------\r\n"
              "                     Missing ROMs\r\n"
              "------------------------------------------------------\r\n"
              "\r\n"
              "[bigromnearmiss]\r\n"
              "8a000005 123456789 near.bin\r\n"
              "(wrong length for near.bin: \"near.bin\" in \"" +
                  romDir +
                  "bigromnearmiss.zip\", CRC-32 8a000005, 123456780 bytes)\r\n"
                  "\r\n"
                  "[bigromvanished]\r\n"
                  "8a000007 2214592512 vanish.bin\r\n"
                  "\r\n"
                  "[bigromwrapped]\r\n"
                  "8a000006 4294967396 wrap.bin\r\n"
                  "(wrong length for wrap.bin: \"wrap.bin\" in \"" +
                  romDir + "bigromwrapped.zip\", CRC-32 8a000006, 100 bytes)\r\n\r\n");
    // Nothing was extracted: the sizes alone decided.
    EXPECT_FALSE(Exists(appDir + "Temp"));
    ASSERT_EQ(window.summaries.size(), 1u);
    EXPECT_EQ(window.summaries[0].classicFound, "3");
}

INSTANTIATE_TEST_SUITE_P(MergedAndSplitScans, BigRomsScanTest, ::testing::Bool());

// Two ROMs of one set with one CRC whose sizes differ only in their ninth digit are two ROMs:
// finding the one does not make the other present.
TEST_F(RunTest, SizesThatDifferInTheirNinthDigitAreDifferentRoms) {
    WriteResource(
        "<?xml version=\"1.0\"?>\n<mame build=\"0.261\">\n"
        "<machine name=\"bigromtwinflashboards\">\n<description>Twin Flash Boards</description>\n"
        "<rom name=\"twin_a.bin\" size=\"123456789\" crc=\"8a0000aa\"/>\n"
        "<rom name=\"twin_b.bin\" size=\"123456780\" crc=\"8a0000aa\"/>\n</machine>\n</mame>\n");
    WriteDirectoryOnlyZip(romDir + "bigromtwinflashboards.zip",
                          {{"twin_a.bin", 123456789, 0x8a0000aa}});
    Options options;
    options.saveMissingList = true;
    Ctl().Start(options);
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    // MAME opens twin_a.bin for it (the ROM's CRC-32 under another name) and finds its length
    // wrong.
    EXPECT_NE(Report().find("\r\n[bigromtwinflashboards]\r\n8a0000aa 123456780 twin_b.bin\r\n"
                            "(wrong length for twin_b.bin: \"twin_a.bin\" in \"" +
                            romDir +
                            "bigromtwinflashboards.zip\", CRC-32 8a0000aa, 123456789 "
                            "bytes)\r\n\r\n"),
              std::string::npos)
        << Report();
}

// The full check and the writer with a real ROM of more than 99,999,999 bytes. Its bytes are
// zeros, which deflate to a small source zip; the run extracts it, checks it and writes it
// again (at level 1, to keep the test quick).
TEST_F(RunTest, FullCheckAndWriterCarryARomOfNineDigits) {
    constexpr std::uint64_t kSize = 100000001;
    const std::string data(kSize, '\0');
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    char crcText[9];
    std::snprintf(crcText, sizeof crcText, "%08x", crc);
    WriteResource(std::string("<?xml version=\"1.0\"?>\n<mame build=\"0.261\">\n"
                              "<machine name=\"bigromflashcartridgeworld\">\n"
                              "<description>Big ROM Flash Cartridge (World)</description>\n"
                              "<rom name=\"flash.u1\" size=\"100000001\" crc=\"") +
                  crcText +
                  "\"/>\n<rom name=\"boot.u2\" size=\"1024\" crc=\"8a000002\"/>\n"
                  "<rom name=\"sound.u3\" size=\"1024\" crc=\"8a000003\"/>\n</machine>\n"
                  "</mame>\n");
    const support::Rom boot{"boot.u2", 1024, 0x8a000002};
    support::WriteZip(romDir + "bigromflashcartridgeworld.zip",
                      {{"flash.u1", data}, support::RomEntry(boot)}, 1);
    Options options;
    options.saveMissingList = true;
    options.outputItem = kSplitItem;
    options.compressionLevel = 1;
    Ctl().Start(options);

    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    // sound.u3 is missing, so the set is not written; the big ROM is not listed as missing.
    EXPECT_NE(Report().find("[bigromflashcartridgeworld]\r\n8a000003 1024     sound.u3\r\n\r\n"),
              std::string::npos)
        << Report();
    EXPECT_FALSE(Exists(NewRoms() + "bigromflashcartridgeworld.zip"));

    // With the missing ROM in place the set is complete: the big ROM goes into its zip whole.
    const support::Rom sound{"sound.u3", 1024, 0x8a000003};
    support::WriteZip(romDir + "bigromflashcartridgeworld.zip",
                      {{"flash.u1", data}, support::RomEntry(boot), support::RomEntry(sound)}, 1);
    Ctl().Start(options);
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    EXPECT_EQ(Report().find("[bigromflashcartridgeworld]"), std::string::npos) << Report();
    ZipComponent zip;
    ASSERT_TRUE(*zip.Open(NewRoms() + "bigromflashcartridgeworld.zip"));
    EXPECT_EQ(ListOf(zip), (RomList{{crc, kSize, "flash.u1"},
                                    {0x8a000002, 1024, "boot.u2"},
                                    {0x8a000003, 1024, "sound.u3"}}));
    EXPECT_FALSE(Exists(appDir + "Temp"));
}

}  // namespace
}  // namespace sw::test
