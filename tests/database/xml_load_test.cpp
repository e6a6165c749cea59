// XML resource files through NewLoadListInfo and the work lists: the same results as the text
// form, the file rewritten in text form, and the user's file kept when it cannot be read.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "database/list_info.h"
#include "database/rom_lists.h"
#include "database/set_lists.h"
#include "database/xml_listing.h"
#include "files.h"
#include "support/test_data.h"

namespace sw {
namespace {

// Loads a copy of a real database (loading rewrites the file).
ListInfo LoadCopy(const support::TempFolder& dir, const std::string& name) {
    const std::string copy = dir.Path(name);
    std::filesystem::copy_file(support::DataFile(name), copy);
    std::filesystem::permissions(copy, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    ListInfo listInfo;
    const ListInfoLoad load = NewLoadListInfo(copy, listInfo);
    EXPECT_EQ(load.error + load.warning, "") << name;
    return listInfo;
}

// Loads `text` as a resource file of that name.
ListInfo LoadText(const support::TempFolder& dir, const std::string& name,
                  const std::string& text) {
    const std::string path = dir.Path(name);
    test::WriteFile(path, text);
    ListInfo listInfo;
    const ListInfoLoad load = NewLoadListInfo(path, listInfo);
    EXPECT_EQ(load.error + load.warning, "") << name;
    return listInfo;
}

struct Counts {
    std::size_t bios = 0;
    std::size_t games = 0, romof = 0, romofNeoGeo = 0, roms = 0, merges = 0;
};

Counts CountLines(const ListInfo& listInfo) {
    Counts counts;
    for (std::size_t i = 0; i < listInfo.size(); ++i) {
        const std::string_view line = listInfo[i];
        counts.games += line == "game (";
        counts.bios += line == "resource (";
        counts.romof += line.starts_with("\tromof ");
        counts.romofNeoGeo += line == "\tromof neogeo";
        counts.roms += line.starts_with("\trom (");
        counts.merges += line.starts_with("\trom (") && line.find(" merge ") != line.npos;
    }
    return counts;
}

// A work list as text: the head marks and the names, and each set's ROM lists in both choices.
std::vector<std::string> WorkListView(const Database& db, const SetList& sets, bool neoGeoPass) {
    std::vector<std::string> view;
    for (const SetLine& line : sets) {
        view.push_back((line.head ? "*" : " ") + line.name);
        for (RomChoice choice : {RomChoice::All, RomChoice::OwnOnly}) {
            for (const RomLine& rom : GetRomList(db.listInfo, db.bios, line, choice, neoGeoPass)) {
                view.push_back("  " + std::to_string(static_cast<int>(choice)) + " " +
                               rom.Render());
            }
        }
    }
    return view;
}

// The text and XML listings of MAME 0.78 give the same database, BIOS sets included. The XML
// holds one BIOS machine more than the text (acpsx, which -listinfo left out altogether); it
// is taken out here, so that its two games are grouped in both under a parent that is missing.
TEST(XmlLoad, Mame078XmlAndDatGiveTheSameWorkLists) {
    support::TempFolder dir;
    std::string xml = support::DataFileText("mame-0.78.xml");
    const std::size_t acpsx = xml.find("<game runnable=\"no\" name=\"acpsx\">");
    ASSERT_NE(acpsx, std::string::npos);
    xml.erase(acpsx, xml.find("</game>", acpsx) + 7 - acpsx);
    Database fromXml, fromDat;
    fromXml.listInfo = LoadText(dir, "mame-0.78.xml", xml);
    fromDat.listInfo = LoadCopy(dir, "mame-0.78.dat");
    BuildSetLists(fromXml);
    BuildSetLists(fromDat);
    ASSERT_EQ(
        fromXml.groups[Group::Classic].games.size() + fromXml.groups[Group::NeoGeo].games.size(),
        4712u);
    EXPECT_EQ(WorkListView(fromXml, fromXml.groups[Group::Classic].games, false),
              WorkListView(fromDat, fromDat.groups[Group::Classic].games, false));
    EXPECT_EQ(WorkListView(fromXml, fromXml.groups[Group::NeoGeo].games, true),
              WorkListView(fromDat, fromDat.groups[Group::NeoGeo].games, true));
    EXPECT_EQ(WorkListView(fromXml, fromXml.groups[Group::Classic].biosSets, false),
              WorkListView(fromDat, fromDat.groups[Group::Classic].biosSets, false));
    EXPECT_EQ(WorkListView(fromXml, fromXml.groups[Group::NeoGeo].biosSets, true),
              WorkListView(fromDat, fromDat.groups[Group::NeoGeo].biosSets, true));
    const Counts counts = CountLines(fromXml.listInfo);
    EXPECT_EQ(counts.games, 4712u);
    EXPECT_EQ(counts.bios, 15u);
    EXPECT_EQ(counts.romof, 2417u);
    EXPECT_EQ(counts.romofNeoGeo, 133u);
    EXPECT_EQ(counts.merges, 24280u);
}

TEST(XmlLoad, LogiqxDatsLoadWithTheCountsOfTheirSources) {
    support::TempFolder dir;
    // Games of the README less the one BIOS, kept as a BIOS set; every romof and merge belongs
    // to a game.
    const Counts old = CountLines(LoadCopy(dir, "mame-0.37b5-logiqx.xml"));
    EXPECT_EQ(old.games, 2241u - 1);
    EXPECT_EQ(old.bios, 1u);
    EXPECT_EQ(old.romof, 1111u);
    EXPECT_EQ(old.romofNeoGeo, 121u);
    EXPECT_EQ(old.merges, 10251u);

    const ListInfo neoGeo = LoadCopy(dir, "neogeo-logiqx.xml");
    const Counts counts = CountLines(neoGeo);
    EXPECT_EQ(counts.games, 593u - 1);
    EXPECT_EQ(counts.bios, 1u);
    EXPECT_EQ(counts.romof, 592u);
    EXPECT_EQ(counts.romofNeoGeo, 209u);
    SetList classic, neoGeoSets;
    BuildSetLists(neoGeo, classic, neoGeoSets);
    EXPECT_EQ(classic.size() + neoGeoSets.size(), 592u);
    std::size_t longest = 0;
    for (const SetList* list : {&classic, &neoGeoSets}) {
        for (const SetLine& line : *list) {
            longest = std::max(longest, line.name.size());
        }
    }
    EXPECT_EQ(longest, 11u);
}

TEST(XmlLoad, XmlFileIsRewrittenInTextFormAndLoadsAgainTheSame) {
    support::TempFolder dir;
    const std::string res = dir.Path("Setwright.res");
    test::WriteFile(
        res,
        "<?xml version=\"1.0\"?>\n<mame>\n"
        "\t<machine name=\"bios\" isbios=\"yes\"><rom name=\"b\" size=\"1\" crc=\"1\"/></machine>\n"
        "\t<machine name=\"pacman\"><description>Pac-Man</description>\n"
        "\t\t<rom name=\"pacman.6e\" size=\"4096\" crc=\"c1e6ab10\"/></machine>\n"
        "</mame>\n");
    const std::vector<std::string> lines = {"resource (",
                                            "\tname bios",
                                            "\trom ( name b size 1 crc 00000001 )",
                                            ")",
                                            "game (",
                                            "\tname pacman",
                                            "\tdescription \"Pac-Man\"",
                                            "\trom ( name pacman.6e size 4096 crc c1e6ab10 )",
                                            ")"};
    ListInfo first;
    const ListInfoLoad load = NewLoadListInfo(res, first);
    EXPECT_EQ(load.error + load.warning, "");
    const std::int64_t size = load.resFileSize;
    EXPECT_EQ(test::Lines(first), lines);
    EXPECT_EQ(test::ReadFile(res), test::Filtered(lines));
    EXPECT_EQ(size, static_cast<std::int64_t>(test::ReadFile(res).size()));

    ListInfo second;
    EXPECT_EQ(NewLoadListInfo(res, second).resFileSize, size);
    EXPECT_EQ(test::Lines(second), lines);
}

// An XML file that cannot be read as a listing is the user's: it stays as it was, the error
// names it and the cause, and no game is loaded. The cause is for the caller to show alone, as
// the outcome's one message.
TEST(XmlLoad, UnreadableXmlLeavesTheFileAndNamesTheCause) {
    struct Case {
        const char* name;
        std::string content;
        const char* cause;
    };
    const std::vector<Case> cases = {
        {"truncated", "<?xml version=\"1.0\"?>\n<mame>\n<machine name=\"a\"><rom name=\"x\" si",
         "line 3"},
        {"not a listing", "<html><body>404</body></html>", "root element is <html>"},
        {"external entity",
         "<!DOCTYPE mame [<!ENTITY e SYSTEM \"/etc/passwd\">]><mame><machine name=\"&e;\"/></mame>",
         "line 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        support::TempFolder dir;
        const std::string res = dir.Path("Setwright.res");
        test::WriteFile(res, c.content);
        Database db;
        const ListsOutcome lists = InitializeLists(db, res);
        const std::string& error = lists.message;
        EXPECT_EQ(lists.state, ListsState::Unreadable);
        EXPECT_NE(error.find("\"" + res + "\" as an XML listing: "), std::string::npos) << error;
        EXPECT_NE(error.find(c.cause), std::string::npos) << error;
        EXPECT_TRUE(db.listInfo.empty());
        EXPECT_EQ(test::ReadFile(res), c.content);
        EXPECT_EQ(db.resFileSize, static_cast<std::int64_t>(c.content.size()));
    }
}

// A listing is converted as it is read. Faults far past the first piece read are told as from
// the whole text: a bare "&" deep in the file is read as the character (the file is read again
// whole for that), a listing cut short names its line.
TEST(XmlLoad, ListingReadAPieceAtATimeGivesWhatTheWholeTextGives) {
    std::string listing = "\n\n<?xml version=\"1.0\"?>\n<mame>\n";
    for (int i = 0; i < 400; ++i) {
        listing += "<machine name=\"g" + std::to_string(i) + "\"><description>Game " +
                   std::to_string(i) + "</description><rom name=\"r" + std::to_string(i) +
                   ".bin\" size=\"16\" crc=\"0000abcd\"/></machine>\n";
    }
    const std::string tail =
        "<machine name=\"last\"><description>Cops & Robbers</description>"
        "<rom name=\"l.bin\" size=\"16\" crc=\"0000abce\"/></machine>\n"
        "</mame>\n";
    support::TempFolder dir;
    const std::string res = dir.Path("Setwright.res");
    test::WriteFile(res, listing + tail);
    ListInfo listInfo;
    const ListInfoLoad load = NewLoadListInfo(res, listInfo);
    EXPECT_EQ(load.error, "");
    EXPECT_NE(load.warning.find("line 405: a \"&\" that starts no entity"), std::string::npos)
        << load.warning;
    const Result<ConvertedListing> whole = ConvertXmlListing(listing + tail);
    ASSERT_TRUE(whole) << whole.error();
    EXPECT_EQ(load.warning, "\"" + res + "\", " + whole->warning);
    ListInfo expected;
    expected.AssignFiltered(whole->text);
    EXPECT_EQ(listInfo, expected);
    EXPECT_EQ(listInfo.size(), 401u * 5);  // game (, name, description, rom, )

    test::WriteFile(res, listing + "<machine name=\"cut\"><rom name=\"c\" si");
    ListInfo cut;
    const std::string error = NewLoadListInfo(res, cut).error;
    EXPECT_NE(error.find("as an XML listing: "), std::string::npos) << error;
    EXPECT_NE(error.find("line 405"), std::string::npos) << error;
    EXPECT_TRUE(cut.empty());
}

}  // namespace
}  // namespace sw
