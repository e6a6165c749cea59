// Parents from cloneof, the device sets a set uses, disks and the sets that need no file.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/text.h"
#include "database/cmpro_text.h"
#include "database/disks.h"
#include "database/rom_lists.h"
#include "database/set_lists.h"
#include "database/set_needs.h"
#include "files.h"
#include "support/test_data.h"

namespace sw {
namespace {

using Strings = std::vector<std::string>;

Strings Render(const SetList& list) {
    Strings lines;
    for (const SetLine& line : list) {
        lines.push_back((line.head ? "*" : " ") + line.name);
    }
    return lines;
}

Database Build(const Strings& lines) {
    Database db;
    db.listInfo = test::MakeListInfo(lines);
    BuildSetLists(db);
    return db;
}

// The set of that name in the database's lists, as a line to ask about.
SetLine Line(const Database& db, const std::string& name) {
    for (std::size_t i = 0; i + 1 < db.listInfo.size(); ++i) {
        if (db.listInfo[i + 1] == "\tname " + name) {
            return {false, name, i + 1};
        }
    }
    ADD_FAILURE() << name;
    return {};
}

Strings RomNames(const Database& db, const std::string& set, bool neoGeoPass = false) {
    Strings names;
    for (const RomLine& rom :
         GetRomList(db.listInfo, db.bios, Line(db, set), RomChoice::All, neoGeoPass)) {
        names.push_back(rom.name);
    }
    return names;
}

// A listing that gives cloneof: c76 is a BIOS written as a game, which tek and its clone take
// their c76.bin from; brv and bst name a BIOS the file lacks; pc_a runs on the BIOS set pc10;
// zz is a clone of a parent the file lacks.
const Strings kCloneofListing = {
    "game (",
    "\tname c76",
    "\trom ( name c76.bin size 16 crc 00000076 )",
    ")",
    "game (",
    "\tname tek",
    "\tromof c76",
    "\trom ( name c76.bin merge c76.bin size 16 crc 00000076 )",
    "\trom ( name tek.1 size 16 crc 0000e001 )",
    ")",
    "game (",
    "\tname teka",
    "\tromof tek",
    "\tcloneof tek",
    "\trom ( name c76.bin merge c76.bin size 16 crc 00000076 )",
    "\trom ( name tek.1 merge tek.1 size 16 crc 0000e001 )",
    "\trom ( name teka.1 size 16 crc 0000ea01 )",
    ")",
    "game (",
    "\tname brv",
    "\tromof gonebios",
    "\trom ( name brv.1 size 16 crc 0000b001 )",
    ")",
    "game (",
    "\tname bst",
    "\tromof gonebios",
    "\trom ( name bst.1 size 16 crc 0000b002 )",
    ")",
    "game (",
    "\tname pc_a",
    "\tromof pc10",
    "\trom ( name pch1 merge pch1 size 16 crc 0000c001 )",
    "\trom ( name pca.1 size 16 crc 0000c0a1 )",
    ")",
    "game (",
    "\tname zz",
    "\tromof gone",
    "\tcloneof gone",
    "\trom ( name zz.1 size 16 crc 00002201 )",
    ")",
    "resource (",
    "\tname pc10",
    "\trom ( name pch1 size 16 crc 0000c001 )",
    ")",
};

Strings WithoutCloneof(const Strings& lines) {
    Strings kept;
    for (const std::string& line : lines) {
        if (!line.starts_with("\tcloneof ")) {
            kept.push_back(line);
        }
    }
    return kept;
}

TEST(CloneofListing, ParentIsTheCloneofAndARomofAloneNamesABios) {
    const Database db = Build(kCloneofListing);
    EXPECT_EQ(Render(db.groups[Group::Classic].games),
              (Strings{"*brv", "*bst", "*c76", "*zz", "*pc_a", "*tek", " teka"}));
    // The ROMs a set takes from the game it names as a BIOS are the BIOS's, for its clones too.
    EXPECT_EQ(RomNames(db, "tek"), Strings{"tek.1"});
    EXPECT_EQ(RomNames(db, "teka"), (Strings{"tek.1", "teka.1"}));
    EXPECT_EQ(RomNames(db, "c76"), Strings{"c76.bin"});
    EXPECT_EQ(RomNames(db, "pc_a"), Strings{"pca.1"});
    // c76 stays a game: no BIOS block of its own, and it is no BIOS set's line.
    EXPECT_EQ(Render(db.groups[Group::Classic].biosSets), Strings{"*pc10"});
    EXPECT_FALSE(db.bios.IsBiosSet(Line(db, "c76").index));
    EXPECT_EQ(Render(SetsTakenFrom(db, Line(db, "teka"))), Strings{"*c76"});
    EXPECT_TRUE(SetsTakenFrom(db, Line(db, "brv")).empty());

    // The same listing without cloneof keeps the rule of romof alone: tek joins c76's block,
    // the sets of the missing BIOS form one block.
    const Database old = Build(WithoutCloneof(kCloneofListing));
    EXPECT_EQ(Render(old.groups[Group::Classic].games),
              (Strings{"*c76", " tek", "*zz", "*brv", " bst", "*pc_a", "*teka"}));
    EXPECT_EQ(RomNames(old, "tek"), (Strings{"c76.bin", "tek.1"}));
}

// A game named as a BIOS by one set stays the parent of its own clones: they keep its ROMs.
TEST(CloneofListing, GameNamedAsBiosKeepsItsClones) {
    const Database db = Build({
        "game (",
        "\tname base",
        "\trom ( name b.1 size 16 crc 0000b001 )",
        ")",
        "game (",
        "\tname basej",
        "\tromof base",
        "\tcloneof base",
        "\trom ( name b.1 merge b.1 size 16 crc 0000b001 )",
        ")",
        "game (",
        "\tname user",
        "\tromof base",
        "\trom ( name u.1 size 16 crc 0000d001 )",
        ")",
    });
    EXPECT_EQ(Render(db.groups[Group::Classic].games), (Strings{"*base", " basej", "*user"}));
    EXPECT_EQ(RomNames(db, "basej"), Strings{"b.1"});
    EXPECT_EQ(Render(SetsTakenFrom(db, Line(db, "user"))), Strings{"*base"});
}

// Blocks of each set as a map from set name to the head of its block.
std::map<std::string, std::string> HeadOfEachSet(const SetList& list) {
    std::map<std::string, std::string> heads;
    std::string head;
    for (const SetLine& line : list) {
        head = line.head ? line.name : head;
        heads[line.name] = head;
    }
    return heads;
}

ListInfo LoadText(const support::TempFolder& dir, const std::string& text) {
    const std::string path = dir.Path("Setwright.res");
    test::WriteFile(path, text);
    ListInfo listInfo;
    const ListInfoLoad load = NewLoadListInfo(path, listInfo);
    EXPECT_EQ(load.error, "");
    return listInfo;
}

// MAME 0.78 lists the Namco C76 BIOS as a game that tekken names by romof alone: tekken and its
// clones are a family of their own, and only the families of that kind are grouped otherwise
// than by romof alone. Every set keeps its ROMs but those it takes from such a BIOS.
TEST(CloneofListing, Mame078TekkenIsNoLongerInNamcoc76sBlock) {
    support::TempFolder dir;
    const std::string& raw = support::DataFileText("mame-0.78.dat");
    Database now;
    now.listInfo = LoadText(dir, raw);
    BuildSetLists(now);
    std::string withoutCloneof;
    for (std::string_view line : SplitLines(raw)) {
        if (!line.starts_with("\tcloneof ")) {
            withoutCloneof += std::string(line) + "\n";
        }
    }
    Database before;
    before.listInfo = LoadText(dir, withoutCloneof);
    BuildSetLists(before);

    const auto heads = HeadOfEachSet(now.groups[Group::Classic].games);
    const auto oldHeads = HeadOfEachSet(before.groups[Group::Classic].games);
    ASSERT_EQ(heads.size(), oldHeads.size());
    EXPECT_EQ(heads.at("namcoc76"), "namcoc76");
    EXPECT_EQ(oldHeads.at("tekken"), "namcoc76");
    for (const char* tekken : {"tekken", "tekkena", "tekkenb"}) {
        EXPECT_EQ(heads.at(tekken), "tekken") << tekken;
    }
    Strings moved;
    for (const auto& [set, head] : heads) {
        if (oldHeads.at(set) != head) {
            moved.push_back(set);
        }
    }
    // The sets whose block has another head: tekken and tekken2 with their clones (which
    // were headed by a clone while tekken stood in namcoc76's block), and the sets of the BIOS
    // sets psarc95 (beastrzr, brvblade) and acpsx (jdredd, nbajamex), which the file lacks:
    // each of those heads a block of its own now, jdredd with its clone jdreddb.
    EXPECT_EQ(moved, (Strings{"brvblade", "jdreddb", "nbajamex", "tekken", "tekken2", "tekken2a",
                              "tekken2b", "tekkena", "tekkenb"}));
    for (const SetLine& line : now.groups[Group::Classic].games) {
        const RomList a = GetRomList(now.listInfo, now.bios, line, RomChoice::All, false);
        const SetLine oldLine = Line(before, line.name);
        const RomList b = GetRomList(before.listInfo, before.bios, oldLine, RomChoice::All, false);
        const bool takesC76 = now.bios.BiosOf(line.index) != BiosSets::kNone &&
                              now.bios.Name(now.bios.BiosOf(line.index)) == "namcoc76";
        EXPECT_EQ(a.size() + (takesC76 ? 1 : 0), b.size()) << line.name;
    }
    EXPECT_EQ(now.groups[Group::NeoGeo].games.size(), before.groups[Group::NeoGeo].games.size());
}

// Device sets: a set uses the devices its device_refs name, and theirs, whatever loops they
// make; a name the listing lacks is told (the XML converter has already put the devices that a
// device without ROMs uses in its place).
const Strings kDeviceListing = {
    "game (",
    "\tname qgame",
    "\tdevice_ref qsound",
    "\tdevice_ref nosuch",
    "\trom ( name q.1 size 16 crc 00000001 )",
    ")",
    "game (",
    "\tname qgamej",
    "\tcloneof qgame",
    "\tromof qgame",
    "\tdevice_ref qsound",
    "\trom ( name q.1 merge q.1 size 16 crc 00000001 )",
    ")",
    "game (",
    "\tname plain",
    "\trom ( name p.1 size 16 crc 00000002 )",
    ")",
    "game (",
    "\tname ngame",
    "\tromof neogeo",
    "\tdevice_ref ngmcu",
    "\trom ( name n.1 size 16 crc 00000003 )",
    ")",
    "resource (",
    "\tname neogeo",
    "\tdevice_ref biosdev",
    "\trom ( name sp.1 size 16 crc 00000004 )",
    ")",
    "device (",
    "\tname qsound",
    "\tdevice_ref dsp16",
    "\trom ( name qs.bin size 16 crc 00000005 )",
    ")",
    "device (",
    "\tname dsp16",
    "\tdevice_ref qsound",
    "\trom ( name d.bin size 16 crc 00000006 )",
    ")",
    "device (",
    "\tname ngmcu",
    "\trom ( name m.bin size 16 crc 00000007 )",
    ")",
    "device (",
    "\tname biosdev",
    "\trom ( name b.bin size 16 crc 00000008 )",
    ")",
    "device (",
    "\tname unused",
    "\trom ( name u.bin size 16 crc 00000009 )",
    ")",
};

TEST(DeviceSets, ClosureBlocksAndWorkLists) {
    const Database db = Build(kDeviceListing);
    EXPECT_EQ(Render(SetsTakenFrom(db, Line(db, "qgame"))), (Strings{"*dsp16", "*qsound"}));
    EXPECT_EQ(Render(SetsTakenFrom(db, Line(db, "qgamej"))), (Strings{"*dsp16", "*qsound"}));
    EXPECT_TRUE(SetsTakenFrom(db, Line(db, "plain")).empty());
    // A device in a loop never uses itself.
    EXPECT_EQ(Render(SetsTakenFrom(db, Line(db, "qsound"))), Strings{"*dsp16"});
    EXPECT_EQ(Render(SetsTakenFrom(db, Line(db, "ngame"))), (Strings{"*neogeo", "*ngmcu"}));
    EXPECT_EQ(db.missingDevices, (std::vector<MissingDevice>{{"qgame", "nosuch"}}));
    EXPECT_EQ(db.missingDevices.front().Text(),
              "set \"qgame\" uses the device \"nosuch\", which the game database lacks.");
    // Device sets are no games; each group checks the devices its sets and BIOS sets use.
    EXPECT_EQ(Render(db.groups[Group::Classic].games), (Strings{"*plain", "*qgame", " qgamej"}));
    EXPECT_EQ(Render(db.groups[Group::Classic].deviceSets), (Strings{"*dsp16", "*qsound"}));
    EXPECT_EQ(Render(db.groups[Group::NeoGeo].deviceSets), (Strings{"*biosdev", "*ngmcu"}));
    EXPECT_EQ(Render(PassWorkList(db, false, false)), Render(db.groups[Group::Classic].games));
    EXPECT_EQ(Render(PassWorkList(db, false, true)),
              (Strings{"*dsp16", "*plain", "*qgame", " qgamej", "*qsound"}));
    EXPECT_EQ(Render(PassWorkList(db, true, true)),
              (Strings{"*biosdev", "*neogeo", "*ngame", "*ngmcu"}));
    // A device's ROMs are its own.
    EXPECT_EQ(RomNames(db, "qsound"), Strings{"qs.bin"});
    EXPECT_EQ(RomNames(db, "qgame"), Strings{"q.1"});
}

// MAME's DAT of BIOS and device sets alone is a database: with the option, every BIOS and
// device set is checked in the Classic pass. A listing without any romof checks all its BIOS
// sets with the option.
TEST(DeviceSets, ListingOfBiosAndDeviceSetsAloneIsRead) {
    support::TempFolder dir;
    const std::string path = dir.Path("Setwright.res");
    test::WriteFile(path, R"(<?xml version="1.0"?>
<datafile>
	<machine name="neogeo" isbios="yes"><rom name="sp.1" size="16" crc="4"/><device_ref name="ngmcu"/></machine>
	<machine name="pgm" isbios="yes"><rom name="pgm.1" size="16" crc="5"/></machine>
	<machine name="ngmcu" isdevice="yes"><rom name="m.bin" size="16" crc="7"/></machine>
	<machine name="qsound" isdevice="yes"><rom name="qs.bin" size="16" crc="8"/></machine>
	<machine name="z80" isdevice="yes"/>
</datafile>
)");
    Database db;
    const ListsOutcome lists = InitializeLists(db, path);
    ASSERT_EQ(lists.state, ListsState::Ready) << lists.message;
    EXPECT_TRUE(db.groups[Group::Classic].games.empty());
    EXPECT_EQ(Render(PassWorkList(db, false, true)),
              (Strings{"*neogeo", "*ngmcu", "*pgm", "*qsound"}));
    EXPECT_TRUE(PassWorkList(db, false, false).empty());
    EXPECT_TRUE(PassWorkList(db, true, true).empty());
    EXPECT_TRUE(db.missingDevices.empty());

    const Database noRomof =
        Build({"game (", "\tname a", "\trom ( name a size 1 crc 1 )", ")", "resource (",
               "\tname bios", "\trom ( name b size 1 crc 2 )", ")"});
    EXPECT_EQ(Render(PassWorkList(noRomof, false, true)), (Strings{"*a", "*bios"}));
}

TEST(Disks, ReadNeededAndShared) {
    const Database db = Build({
        "game (",
        "\tname kinst",
        "\tdisk ( name kinst sha1 81D833236E994528D1482979261401B198D1CA53 )",
        "\tdisk ( name \"with blank\" sha1 0123 merge parent status baddump )",
        "\tdisk ( name never status nodump )",
        "\tdisk ( name extra sha1 ab optional yes )",
        "\tdisk ( name old sha1 cd md5 ef region disks index 0 flags nodump )",
        "\tdisk ( sha1 00 )",
        ")",
    });
    const std::size_t kinst = Line(db, "kinst").index;
    const DiskList all = GetDiskList(db.listInfo, kinst);
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0], (DiskLine{"kinst", "81d833236e994528d1482979261401b198d1ca53", "", "good"}));
    EXPECT_EQ(all[1], (DiskLine{"with blank", "0123", "parent", "baddump"}));
    EXPECT_EQ(all[2], (DiskLine{"never", "", "", "nodump"}));
    EXPECT_EQ(all[3], (DiskLine{"extra", "ab", "", "good", true}));
    EXPECT_EQ(all[4], (DiskLine{"old", "cd", "", "nodump"}));
    const DiskList needed = NeededDisks(db.listInfo, kinst);
    ASSERT_EQ(needed.size(), 2u);
    EXPECT_EQ(needed[1].name, "with blank");
}

// CMPro text gives its cloneof, device_ref and disk entries in the layout of the XML converter.
TEST(Disks, CmproTextKeepsCloneofDeviceRefsAndDisks) {
    std::string out;
    NormaliseCmproText(
        "game (\n  name kinst2\n  cloneof kinst\n  romof kinst\n  device_ref dcs\n"
        "  rom ( name k.1 size 16 crc 1 )\n  disk ( name kinst sha1 AB merge kinst )\n"
        "  disk ( name \"no dump\" flags nodump )\n)\n",
        out);
    EXPECT_EQ(out, test::Join({"game (", "\tname kinst2", "\tromof kinst", "\tcloneof kinst",
                               "\tdevice_ref dcs", "\trom ( name k.1 size 16 crc 00000001 )",
                               "\tdisk ( name kinst sha1 AB merge kinst )",
                               "\tdisk ( name \"no dump\" status nodump )", ")"},
                              "\r\n"));
}

}  // namespace
}  // namespace sw
