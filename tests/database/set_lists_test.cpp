#include "database/set_lists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "base/text.h"
#include "files.h"
#include "support/test_data.h"

namespace sw {
namespace {

using support::TempFolder;
using test::MakeListInfo;
using test::ReadFile;
using test::WriteFile;
using Strings = std::vector<std::string>;

// Builds the lines of a resource file game by game.
class Games {
  public:
    // Adds "game (", the name line, a romof line when `romof` is given, the extra lines and
    // ")". Returns the index of the name line.
    std::size_t Add(const std::string& name, const char* romof = nullptr,
                    const Strings& extra = {"\trom ( name a.bin size 1 crc 00000001 )"}) {
        lines_.push_back("game (");
        const std::size_t nameIndex = lines_.size();
        lines_.push_back("\tname " + name);
        if (romof) {
            lines_.push_back(std::string("\tromof ") + romof);
        }
        lines_.insert(lines_.end(), extra.begin(), extra.end());
        lines_.push_back(")");
        return nameIndex;
    }
    void Raw(const std::string& line) { lines_.push_back(line); }
    ListInfo Build() const { return MakeListInfo(lines_); }

  private:
    Strings lines_;
};

Strings Render(const SetList& list) {
    Strings lines;
    for (const SetLine& line : list) {
        lines.push_back(line.Render());
    }
    return lines;
}

std::string L(bool head, const std::string& name, std::size_t index) {
    return SetLine{head, name, index}.Render();
}

struct Built {
    Strings classic;
    Strings neoGeo;
};

Built BuildFrom(const ListInfo& listInfo) {
    SetList classic;
    SetList neoGeo;
    BuildSetLists(listInfo, classic, neoGeo);
    return {Render(classic), Render(neoGeo)};
}

TEST(BuildSetLists, AlphaFamily) {
    Games games;
    const Strings desc = {"\tdescription \"d\"", "\trom ( name a.bin size 1 crc 00000001 )"};
    EXPECT_EQ(games.Add("plimbo", nullptr, desc), 1u);
    EXPECT_EQ(games.Add("plimboj", "plimbo",
                        {"\trom ( name pr1.bin merge pr1.bin size 2048 crc 1a2b3c4d )",
                         "\trom ( name prj2.bin size 2048 crc 00c0ffee )"}),
              6u);
    EXPECT_EQ(games.Add("tazzle", nullptr, desc), 12u);
    EXPECT_EQ(games.Add("plimbou", "plimbo", desc), 17u);
    EXPECT_EQ(games.Add("ngfight", "neogeo", desc), 23u);
    EXPECT_EQ(games.Add("ngfighta", "ngfight", desc), 29u);
    EXPECT_EQ(games.Add("zonk2", "zonk", desc), 35u);
    EXPECT_EQ(games.Add("tazzla", "tazzle", desc), 41u);
    const Built built = BuildFrom(games.Build());
    EXPECT_EQ(built.classic, (Strings{"*plimbo   1", " plimboj  6", " plimbou  17", "*tazzle   12",
                                      " tazzla   41", "*zonk2    35"}));
    EXPECT_EQ(built.neoGeo, (Strings{"*ngfight  23", " ngfighta 29"}));
}

TEST(BuildSetLists, SortFoldsCaseAndPutsThePadSpaceFirst) {
    Games games;
    std::map<std::string, std::size_t> at;
    for (const char* name :
         {"pca", "pc_1942", "PCB", "pc1942", "pc", "abcdefghi", "abcdefgh0", "abcdefgh"}) {
        at[name] = games.Add(name);
    }
    const Built built = BuildFrom(games.Build());
    Strings expected;
    for (const char* name :
         {"abcdefgh", "abcdefgh0", "abcdefghi", "pc", "pc1942", "pc_1942", "pca", "PCB"}) {
        expected.push_back(L(true, name, at[name]));
    }
    EXPECT_EQ(built.classic, expected);
    EXPECT_EQ(built.classic[0], "*abcdefgh " + std::to_string(at["abcdefgh"]));
    EXPECT_EQ(built.classic[3], "*pc       " + std::to_string(at["pc"]));
}

TEST(BuildSetLists, NamesLongerThanEightCharacters) {
    Games games;
    const std::size_t clone = games.Add("longclone10", "longparent1");
    const std::size_t parent = games.Add("longparent1");
    const std::size_t other = games.Add("longparent");  // a prefix of the parent's name
    const std::size_t ng = games.Add("ngverylongname", "neogeo");
    const std::size_t ngClone = games.Add("ngverylongnameb", "ngverylongname");
    const Built built = BuildFrom(games.Build());
    EXPECT_EQ(built.classic, (Strings{"*longparent " + std::to_string(other),
                                      "*longparent1 " + std::to_string(parent),
                                      " longclone10 " + std::to_string(clone)}));
    EXPECT_EQ(built.neoGeo, (Strings{"*ngverylongname " + std::to_string(ng),
                                     " ngverylongnameb " + std::to_string(ngClone)}));
}

// Every clone of a NeoGeo set joins its block, and their clones after them; none is left to
// the Classic pass, where the NeoGeo BIOS ROMs would be required.
TEST(BuildSetLists, NeoGeoSetTakesAllItsClonesAndTheirs) {
    Games games;
    const std::size_t ngz = games.Add("ngz", "neogeo");
    const std::size_t ngb = games.Add("ngsetb", "ngset");  // first clone in file order
    const std::size_t ng = games.Add("ngset", "neogeo");
    const std::size_t nga = games.Add("ngseta", "ngset");   // a second clone
    const std::size_t ngc = games.Add("ngsetc", "ngsetb");  // clone of the first clone
    const std::size_t ng0 = games.Add("ngset0", "ngset");   // a third clone
    const Built built = BuildFrom(games.Build());
    EXPECT_EQ(built.neoGeo,
              (Strings{L(true, "ngset", ng), L(false, "ngsetb", ngb), L(false, "ngseta", nga),
                       L(false, "ngset0", ng0), L(false, "ngsetc", ngc), L(true, "ngz", ngz)}));
    EXPECT_TRUE(built.classic.empty());
}

// The index of the name line of `name` in the lines.
std::size_t NameLine(const Strings& lines, const std::string& name) {
    const auto at = std::find(lines.begin(), lines.end(), "\tname " + name);
    EXPECT_NE(at, lines.end()) << name;
    return static_cast<std::size_t>(at - lines.begin());
}

// A romof that names a BIOS set makes no parent: each PlayChoice game heads a block of its own
// family, and the BIOS sets are in no game list. Clones of a missing parent stay one block.
TEST(BuildSetLists, BiosSetsAreNoParentsAndNoGames) {
    const Strings& lines = test::kBiosListing;
    Database db;
    db.listInfo = MakeListInfo(lines);
    BuildSetLists(db);
    const auto at = [&](const std::string& name) { return NameLine(lines, name); };
    EXPECT_EQ(Render(db.groups[Group::Classic].games),
              (Strings{L(true, "orphan1", at("orphan1")), L(false, "orphan2", at("orphan2")),
                       L(true, "pc_a", at("pc_a")), L(true, "pc_b", at("pc_b")),
                       L(false, "pc_bj", at("pc_bj")), L(true, "pc_nd", at("pc_nd"))}));
    EXPECT_EQ(Render(db.groups[Group::NeoGeo].games),
              (Strings{L(true, "ngx", at("ngx")), L(false, "ngxa", at("ngxa")),
                       L(false, "ngxb", at("ngxb")), L(false, "ngxbb", at("ngxbb"))}));
    EXPECT_EQ(Render(db.groups[Group::Classic].biosSets), Strings{L(true, "pc10", at("pc10"))});
    EXPECT_EQ(Render(db.groups[Group::NeoGeo].biosSets), Strings{L(true, "neogeo", at("neogeo"))});

    // Which BIOS set each set runs on: through its romof, or its parent's.
    ASSERT_EQ(db.bios.size(), 2u);
    const auto biosOf = [&](const std::string& name) -> std::string {
        const std::size_t number = db.bios.BiosOf(at(name));
        return number == BiosSets::kNone ? "-" : db.bios.Name(number);
    };
    for (const char* name : {"pc_a", "pc_b", "pc_bj", "pc_nd"}) {
        EXPECT_EQ(biosOf(name), "pc10") << name;
    }
    for (const char* name : {"ngx", "ngxa", "ngxb", "ngxbb"}) {
        EXPECT_EQ(biosOf(name), "neogeo") << name;
    }
    for (const char* name : {"orphan1", "neogeo", "pc10"}) {
        EXPECT_EQ(biosOf(name), "-") << name;
    }
    EXPECT_TRUE(db.bios.IsBiosSet(at("pc10")));
    EXPECT_FALSE(db.bios.IsBiosSet(at("pc_a")));

    // The 3-list build groups alike.
    const Built built = BuildFrom(db.listInfo);
    EXPECT_EQ(built.classic, Render(db.groups[Group::Classic].games));
    EXPECT_EQ(built.neoGeo, Render(db.groups[Group::NeoGeo].games));
}

// With BIOS sets checked, each BIOS set that the pass's games run on is a block of its own, in
// name order among the games' blocks; without, the work list is the group's list.
TEST(PassWorkList, BiosBlocksOnlyWhenAsked) {
    const Strings& lines = test::kBiosListing;
    Database db;
    db.listInfo = MakeListInfo(lines);
    BuildSetLists(db);
    const auto at = [&](const std::string& name) { return NameLine(lines, name); };
    EXPECT_EQ(PassWorkList(db, false, false), db.groups[Group::Classic].games);
    EXPECT_EQ(PassWorkList(db, true, false), db.groups[Group::NeoGeo].games);
    EXPECT_EQ(Render(PassWorkList(db, false, true)),
              (Strings{L(true, "orphan1", at("orphan1")), L(false, "orphan2", at("orphan2")),
                       L(true, "pc10", at("pc10")), L(true, "pc_a", at("pc_a")),
                       L(true, "pc_b", at("pc_b")), L(false, "pc_bj", at("pc_bj")),
                       L(true, "pc_nd", at("pc_nd"))}));
    const SetList neoGeo = PassWorkList(db, true, true);
    ASSERT_EQ(neoGeo.size(), 5u);
    EXPECT_EQ(neoGeo[0].Render(), L(true, "neogeo", at("neogeo")));
    EXPECT_EQ(neoGeo[1].Render(), L(true, "ngx", at("ngx")));
}

// A resource file filtered before BIOS sets were kept holds no resource blocks: it loads as
// before, its PlayChoice games grouped under the BIOS name as under a missing parent, and
// knows no BIOS set. Loading the original listing again keeps them.
TEST(InitializeLists, FileFilteredWithoutBiosSetsStillLoads) {
    TempFolder dir;
    const std::string path = dir.Path("Setwright.res");
    const Strings old = test::WithoutBiosBlocks(test::kBiosListing);
    const std::string oldText = test::Join(old, "\r\n");
    WriteFile(path, oldText);
    Database db;
    ASSERT_EQ(InitializeLists(db, path).state, ListsState::Ready);
    EXPECT_EQ(ReadFile(path), oldText);  // already filtered: not written again
    EXPECT_TRUE(db.bios.empty());
    EXPECT_TRUE(db.groups[Group::Classic].biosSets.empty() &&
                db.groups[Group::NeoGeo].biosSets.empty());
    const auto at = [&](const std::string& name) { return NameLine(old, name); };
    EXPECT_EQ(Render(db.groups[Group::Classic].games),
              (Strings{L(true, "orphan1", at("orphan1")), L(false, "orphan2", at("orphan2")),
                       L(true, "pc_a", at("pc_a")), L(false, "pc_b", at("pc_b")),
                       L(false, "pc_nd", at("pc_nd")), L(true, "pc_bj", at("pc_bj"))}));
    EXPECT_EQ(db.groups[Group::NeoGeo].games.size(), 4u);

    WriteFile(path, test::Join(test::kBiosListing, "\n"));
    Database again;
    ASSERT_EQ(InitializeLists(again, path).state, ListsState::Ready);
    EXPECT_EQ(ReadFile(path), test::Filtered(test::kBiosListing));
    EXPECT_EQ(again.bios.size(), 2u);
}

TEST(BuildSetLists, GroupingByParent) {
    Games games;
    const std::size_t zb = games.Add("zonkb", "zonk");  // parent zonk is not in the file
    const std::size_t za = games.Add("zonka", "zonk");
    const std::size_t solo = games.Add("solo");
    const std::size_t twice = games.Add("twice", "first", {"\tromof second"});
    const std::size_t cc = games.Add("cloneclone", "clonea");  // romof names a clone
    const std::size_t ca = games.Add("clonea", "base");
    const std::size_t base = games.Add("base");
    const Built built = BuildFrom(games.Build());
    // "twice" takes its first romof: it is grouped under "first", which sorts before "solo".
    EXPECT_EQ(built.classic,
              (Strings{L(true, "base", base), L(false, "clonea", ca), L(true, "cloneclone", cc),
                       L(true, "twice", twice), L(true, "solo", solo), L(true, "zonka", za),
                       L(false, "zonkb", zb)}));
    EXPECT_TRUE(built.neoGeo.empty());
}

TEST(BuildSetLists, ParentKeysAreComparedExactly) {
    Games games;
    const std::size_t abc = games.Add("abc");
    const std::size_t abca = games.Add("abca", "ABC");
    const std::size_t abcb = games.Add("abcb", "abc");
    const Built built = BuildFrom(games.Build());
    // "ABC" sorts between the two lines of "abc" but is another parent: every set that names
    // "abc" exactly joins its block.
    EXPECT_EQ(built.classic,
              (Strings{"*abc      " + std::to_string(abc), " abcb     " + std::to_string(abcb),
                       "*abca     " + std::to_string(abca)}));
}

TEST(BuildSetLists, NamesUnfitForPathsStayInTheLists) {
    Games games;
    const Strings names = {"", ".", "..", "a/b", "a\\b", "/abs"};
    for (const std::string& name : names) {
        games.Add(name);
    }
    games.Raw("game (");
    games.Raw("\tname");  // a name line without a name
    games.Raw(")");
    SetList classic;
    SetList neoGeo;
    BuildSetLists(games.Build(), classic, neoGeo);
    std::multiset<std::string> found;
    for (const SetLine& line : classic) {
        EXPECT_FALSE(IsSafeName(line.name)) << line.name;
        found.insert(line.name);
    }
    std::multiset<std::string> expected(names.begin(), names.end());
    expected.insert("");
    EXPECT_EQ(found, expected);
}

TEST(BuildSetLists, BrokenBlocks) {
    Games games;
    games.Raw("game (");
    games.Raw(")");  // a block with no name line: a set without a name
    const std::size_t next = games.Add("next", "base");
    games.Raw("game (");
    games.Raw("\tname open");
    games.Raw("\tromof base");  // never closed: the block ends with ListInfo
    games.Raw("game (");        // at the very end, no name line after it
    const Built built = BuildFrom(games.Build());
    // The nameless set sorts first: its pad spaces come before any name character.
    EXPECT_EQ(built.classic, (Strings{"*         1", "*next     " + std::to_string(next),
                                      " open     " + std::to_string(next + 5)}));
    EXPECT_TRUE(built.neoGeo.empty());
}

TEST(BuildSetLists, EverySetOfRealDatabasesOnceInItsBlock) {
    struct Case {
        const char* file;
        std::size_t games;
        std::size_t neoGeoGames;
    };
    for (const Case& c : {Case{"mame-0.37b5.dat", 2271, 121}, Case{"mame-0.78.dat", 4712, 133}}) {
        SCOPED_TRACE(c.file);
        TempFolder dir;
        const std::string path = dir.Path("Setwright.res");
        WriteFile(path, support::DataFileText(c.file));
        ListInfo listInfo;
        ASSERT_EQ(NewLoadListInfo(path, listInfo).error, "");
        SetList classic;
        SetList neoGeo;
        BuildSetLists(listInfo, classic, neoGeo);
        EXPECT_EQ(classic.size() + neoGeo.size(), c.games);
        std::set<std::size_t> indices;
        std::size_t neoGeoHeads = 0;
        for (const SetList* list : {&classic, &neoGeo}) {
            ASSERT_FALSE(list->empty());
            EXPECT_TRUE(list->front().head);
            for (const SetLine& line : *list) {
                EXPECT_TRUE(indices.insert(line.index).second) << line.Render();
                EXPECT_EQ(listInfo[line.index - 1], "game (");
                EXPECT_EQ(listInfo[line.index], "\tname " + line.name);
                neoGeoHeads += (list == &neoGeo && line.head) ? 1 : 0;
            }
        }
        EXPECT_EQ(neoGeoHeads, c.neoGeoGames);
    }
}

// A game listed again (the same name, or one that pads to the same field) is left out of the
// work lists wherever it stands: its first listing alone is used, and each repetition is noted.
TEST(BuildSetLists, RepeatedGamesKeepTheirFirstListing) {
    Games games;
    const std::size_t parent = games.Add("pp");
    const std::size_t clone = games.Add("ppj", "pp");
    const std::size_t ng = games.Add("ngz", "neogeo");
    const std::size_t parentAgain = games.Add("pp", nullptr, {});
    const std::size_t cloneAgain = games.Add("ppj", "other");
    const std::size_t paddedAgain = games.Add("pp  ");
    const std::size_t ngAgain = games.Add("ngz", "neogeo");
    Database db;
    db.listInfo = games.Build();
    BuildSetLists(db);
    EXPECT_EQ(Render(db.groups[Group::Classic].games),
              (Strings{L(true, "pp", parent), L(false, "ppj", clone)}));
    EXPECT_EQ(Render(db.groups[Group::NeoGeo].games), (Strings{L(true, "ngz", ng)}));
    EXPECT_EQ(db.repeatedSets, (std::vector<RepeatedSet>{{"pp", parentAgain, parent},
                                                         {"ppj", cloneAgain, clone},
                                                         {"pp  ", paddedAgain, parent},
                                                         {"ngz", ngAgain, ng}}));
    EXPECT_EQ(BuildFrom(db.listInfo).classic, Render(db.groups[Group::Classic].games));
}

// The repeated sets reach the caller as a warning beside the loaded lists, naming the file, the
// line of the repetition and that of the first listing, in the filtered file as it now stands
// (after its mark line).
TEST(InitializeLists, RepeatedGameIsWarnedOfByItsLines) {
    TempFolder dir;
    const std::string path = dir.Path("Setwright.res");
    const std::string game = "game (\n\tname dup\n\trom ( name a.bin size 1 crc 00000001 )\n)\n";
    struct Case {
        std::string text;
        std::size_t line;  // of the repetition's name line
        std::string warning;
    } cases[] = {
        {game + game, 7,
         "\"" + path +
             "\", line 7: the set \"dup\" is listed a second time (first at line 3); only its "
             "first listing is used."},
        {game + "game (\n\tname solo\n)\n" + game + game, 10,
         "\"" + path +
             "\", line 10: the set \"dup\" is listed a second time (first at line 3); only its "
             "first listing is used (and 1 more like it)."},
    };
    for (const Case& c : cases) {
        WriteFile(path, c.text);
        Database db;
        const ListsOutcome lists = InitializeLists(db, path);
        ASSERT_EQ(lists.state, ListsState::Ready);
        EXPECT_EQ(lists.message, c.warning);
        EXPECT_EQ(SplitLines(ReadFile(path))[c.line - 1], "\tname dup");
        EXPECT_EQ(db.groups[Group::Classic].games.size(),
                  c.text.find("solo") == std::string::npos ? 1u : 2u);
    }
}

// InitializeLists shows nothing: the outcome carries the text for the caller to show.
TEST(InitializeLists, NoGamesGivesTheMessageAndShowsNothing) {
    TempFolder dir;
    Database db;
    const ListsOutcome lists = InitializeLists(db, dir.Path("Setwright.res"));
    EXPECT_EQ(lists.state, ListsState::NoGames);
    EXPECT_EQ(lists.message, "\"" + dir.Path("Setwright.res") + "\" is empty.");
    EXPECT_TRUE(db.groups[Group::Classic].games.empty());
    EXPECT_TRUE(db.groups[Group::NeoGeo].games.empty());
    EXPECT_EQ(db.resFileSize, 0);
}

TEST(InitializeLists, LinesWithoutGamesGiveEmptyListsWithoutMessage) {
    TempFolder dir;
    const std::string path = dir.Path("Setwright.res");
    WriteFile(path, "\tname lonely\n)\n");
    Database db;
    const ListsOutcome lists = InitializeLists(db, path);
    EXPECT_EQ(lists.state, ListsState::Ready);
    EXPECT_EQ(lists.message, "");
    EXPECT_TRUE(db.groups[Group::Classic].games.empty());
    EXPECT_TRUE(db.groups[Group::NeoGeo].games.empty());
}

TEST(InitializeLists, SecondCallKeepsTheLists) {
    TempFolder dir;
    const std::string path = dir.Path("Setwright.res");
    WriteFile(path, "game (\n\tname a\n)\ngame (\n\tname ng\n\tromof neogeo\n)\n");
    Database db;
    ASSERT_EQ(InitializeLists(db, path).state, ListsState::Ready);
    EXPECT_EQ(Render(db.groups[Group::Classic].games), Strings{"*a        1"});
    EXPECT_EQ(Render(db.groups[Group::NeoGeo].games), Strings{"*ng       4"});
    EXPECT_EQ(db.resFileSize, Getfilesize(path));
    WriteFile(path, "game (\n\tname other\n)\n");
    const ListsOutcome again = InitializeLists(db, path);
    EXPECT_EQ(again.state, ListsState::Ready);
    EXPECT_EQ(again.message, "");
    EXPECT_EQ(Render(db.groups[Group::Classic].games), Strings{"*a        1"});
    EXPECT_EQ(Render(db.groups[Group::NeoGeo].games), Strings{"*ng       4"});
}

TEST(BlockAt, CopiesBlocksFromTheHeadOn) {
    const SetList workList = {{true, "plimbo", 1},  {false, "plimboj", 6}, {false, "plimbou", 17},
                              {true, "tazzle", 12}, {false, "tazzla", 41}, {true, "zonk2", 35}};
    std::size_t head = 0;
    EXPECT_EQ(BlockAt(workList, head),
              (Block{{false, "plimbo", 1}, {false, "plimboj", 6}, {false, "plimbou", 17}}));
    EXPECT_EQ(head, 3u);
    EXPECT_EQ(BlockAt(workList, head), (Block{{false, "tazzle", 12}, {false, "tazzla", 41}}));
    EXPECT_EQ(BlockAt(workList, head), (Block{{false, "zonk2", 35}}));
    EXPECT_EQ(head, workList.size());
    EXPECT_TRUE(BlockAt(workList, head).empty());
    EXPECT_EQ(workList.size(), 6u);  // the work list stays whole
    // A list whose first line is no head still gives that line as a block of its own.
    const SetList odd = {{false, "odd", 5}, {false, "odder", 9}, {true, "next", 12}};
    head = 0;
    EXPECT_EQ(BlockAt(odd, head), (Block{{false, "odd", 5}, {false, "odder", 9}}));
}

TEST(SetLine, RenderAndPadding) {
    EXPECT_EQ(PadString("abc", 8), "abc     ");
    EXPECT_EQ(PadString("abcdefghi", 8), "abcdefghi");
    EXPECT_EQ((SetLine{true, "plimbo", 1}).Render(), "*plimbo   1");
    EXPECT_EQ((SetLine{false, "abcdefghij", 12}).Render(), " abcdefghij 12");
    EXPECT_LT(CompareSetNames("pc1942", "pc_1942"), 0);
    EXPECT_LT(CompareSetNames("pc_1942", "pca"), 0);
    EXPECT_EQ(CompareSetNames("Abc", "abc   "), 0);
    EXPECT_TRUE(SameSetName("abc", "abc "));
    EXPECT_FALSE(SameSetName("abc", "ABC"));
    EXPECT_FALSE(SameSetName("abcdefgh ", "abcdefgh"));
}

}  // namespace
}  // namespace sw
