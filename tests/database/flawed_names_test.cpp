// Set names that a listing writes with blanks at their ends, a TAB or a line break: the load
// reads the first under the trimmed name (unless another set has it) and leaves the others out,
// and notes each with its line of the listing for the warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "database/flawed_names.h"
#include "database/set_lists.h"
#include "files.h"
#include "support/test_data.h"

namespace sw {
namespace {

using Strings = std::vector<std::string>;
using Flaws = std::vector<FlawedSetName>;

constexpr NameFlaw kBlanks = NameFlaw::EndBlanks;
constexpr NameFlaw kTab = NameFlaw::Tab;
constexpr NameFlaw kBreak = NameFlaw::LineBreak;

// The names of the Classic work list, in order.
Strings WorkListNames(const Database& db) {
    Strings names;
    for (const SetLine& line : db.groups[Group::Classic].games) {
        names.push_back(line.name);
    }
    return names;
}

// The sets of every fixture: the blanks are trimmed off " lead", "trail " (whose clone joins
// it under the trimmed name) and " both "; " ok" and " pad" are left out for the sets that
// have their trimmed names, "ok" listed after it and "pad " before it.
const Strings kKeptSets = {"both", "lead", "ok", "pad", "trail", "trailj"};

struct FixtureCase {
    const char* file;  // in tests/data
    Flaws flaws;
};

// The fixtures hold the same sets in the listing's three forms; MAME's layout, which writes a
// name unquoted up to its line's end, cannot hold a line break in one.
const FixtureCase kFixtures[] = {
    {"flawed-names.dat",
     {{7, " lead", kBlanks},
      {13, "trail ", kBlanks},
      {27, " both ", kBlanks},
      {33, "tab\tin", kTab},
      {39, "line\nbreak", kBreak},
      {46, " ok", kBlanks, true},
      {58, "pad ", kBlanks},
      {64, " pad", kBlanks, true}}},
    {"flawed-names-mame.dat",
     {{2, " lead", kBlanks},
      {8, "trail ", kBlanks},
      {22, " both ", kBlanks},
      {28, "tab\tin", kTab},
      {34, " ok", kBlanks, true},
      {46, "pad ", kBlanks},
      {52, " pad", kBlanks, true}}},
    {"flawed-names.xml",
     {{3, " lead", kBlanks},
      {7, "trail ", kBlanks},
      {15, " both ", kBlanks},
      {19, "tab\tin", kTab},
      {23, "line\nbreak", kBreak},
      {27, " ok", kBlanks, true},
      {35, "pad ", kBlanks},
      {39, " pad", kBlanks, true}}},
};

TEST(FlawedNames, EachFormReadsTheSameSetsAndNotesEachFlawWithItsLine) {
    for (const FixtureCase& c : kFixtures) {
        SCOPED_TRACE(c.file);
        support::TempFolder dir;
        const std::string res = dir.Path("Setwright.res");
        test::WriteFile(res, support::ReadGzipFile(support::TestDataFile(c.file)));
        Database db;
        const ListsOutcome lists = InitializeLists(db, res);
        ASSERT_EQ(lists.state, ListsState::Ready) << lists.message;
        EXPECT_EQ(lists.message, "");  // the flaws are the database's to warn of, at each run
        EXPECT_EQ(db.flawedNames, c.flaws);
        EXPECT_EQ(WorkListNames(db), kKeptSets);
        EXPECT_TRUE(db.groups[Group::Classic].games[4].head);   // trail heads the block
        EXPECT_FALSE(db.groups[Group::Classic].games[5].head);  // that its clone joins

        // The rewritten file holds the sets under the names they were read by: it loads again
        // as it is, without a flaw.
        const std::string written = test::ReadFile(res);
        Database again;
        EXPECT_EQ(InitializeLists(again, res).state, ListsState::Ready);
        EXPECT_TRUE(again.flawedNames.empty());
        EXPECT_EQ(WorkListNames(again), kKeptSets);
        EXPECT_EQ(test::ReadFile(res), written);
    }
}

// One set at a time, in the text forms and in XML: what the name is read as, or that the set
// is left out, and the flaw noted.
TEST(FlawedNames, OneNameInEachForm) {
    struct Case {
        const char* what;
        std::string listing;
        Strings sets;  // the name lines written
        Flaws flaws;
    };
    const auto game = [](const std::string& nameLine) {
        return "game (\n" + nameLine + "\n\trom ( name a.bin size 1 crc 1 )\n)\n";
    };
    const auto machine = [](const std::string& name) {
        return "<mame>\n<machine name=\"" + name +
               "\"><rom name=\"a.bin\" size=\"1\" crc=\"1\"/></machine>\n</mame>\n";
    };
    const std::vector<Case> cases = {
        {"MAME's layout: a TAB between the key and the name parts them",
         game("\tname\t\tgalaxian"),
         {"\tname galaxian"},
         {}},
        {"MAME's layout: a TAB at the end is a blank at the end",
         game("\tname pacman\t"),
         {"\tname pacman"},
         {{2, "pacman\t", kBlanks}}},
        {"MAME's layout: the name runs to the end of its line",
         game("\tname two words "),
         {"\tname two words"},
         {{2, "two words ", kBlanks}}},
        {"CMPro: a quoted TAB at the end is held by the name",
         game("\tname \"pacman\t\""),
         {},
         {{2, "pacman\t", kTab}}},
        {"CMPro: a quoted name that runs on over a CR LF",
         "game (\r\n\tname \"two\r\nlines\"\r\n\trom ( name a.bin size 1 crc 1 )\r\n)\r\n",
         {},
         {{2, "two\r\nlines", kBreak}}},
        {"CMPro: a blank inside the quotes, the name on the block's first line",
         "game ( name \"x \" rom ( name a.bin size 1 crc 1 ) )\n",
         {"\tname x"},
         {{1, "x ", kBlanks}}},
        {"CMPro: another control character",
         game("\tname \"bell\x07\""),
         {},
         {{2, "bell\x07", NameFlaw::ControlCharacter}}},
        {"CMPro: two sets trimmed to one name, the first keeps it",
         game("\tname \"a \"") + game("\tname \" a\""),
         {"\tname a"},
         {{2, "a ", kBlanks}, {6, " a", kBlanks, true}}},
        {"XML: a TAB at the end", machine("pacman&#9;"), {}, {{2, "pacman\t", kTab}}},
        {"XML: a CR", machine("a&#13;b"), {}, {{2, "a\rb", kBreak}}},
        {"XML: a blank at the start, a parent's blanks dropped without a word",
         "<mame>\n<machine name=\"p\"><rom name=\"p\" size=\"1\" crc=\"1\"/></machine>\n"
         "<machine name=\" c\" cloneof=\"p \" romof=\" p\">\n"
         "<rom name=\"c\" size=\"1\" crc=\"2\"/></machine>\n</mame>\n",
         {"\tname p", "\tname c"},
         {{3, " c", kBlanks}}},
        {"XML and CMPro: a set whose parent cannot stand is no set read under a trimmed name",
         "<mame>\n<machine name=\" a\" romof=\"p&#9;q\"><rom name=\"a\" size=\"1\" "
         "crc=\"1\"/></machine>\n<machine name=\"b\"><rom name=\"b\" size=\"1\" "
         "crc=\"1\"/></machine>\n</mame>\n",
         {"\tname b"},
         {}},
        {"CMPro: the same",
         game("\tname \" a\"\n\tromof \"p\tq\"") + game("\tname b"),
         {"\tname b"},
         {}},
        {"XML: a device without ROMs has the trimmed name",
         "<mame>\n<machine name=\"dev\" isdevice=\"yes\"/>\n"
         "<machine name=\"dev \"><rom name=\"d\" size=\"1\" crc=\"1\"/></machine>\n</mame>\n",
         {},
         {{3, "dev ", kBlanks, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        support::TempFolder dir;
        const std::string res = dir.Path("Setwright.res");
        test::WriteFile(res, c.listing);
        ListInfo listInfo;
        const ListInfoLoad load = NewLoadListInfo(res, listInfo);
        EXPECT_EQ(load.error, "");
        EXPECT_EQ(load.flawedNames, c.flaws);
        Strings names;
        for (std::size_t i = 0; i < listInfo.size(); ++i) {
            if (listInfo[i].starts_with("\tname ")) {
                names.emplace_back(listInfo[i]);
            }
        }
        EXPECT_EQ(names, c.sets);
    }
}

TEST(FlawedNames, WarningNamesEachLineAndWhatBecameOfTheSet) {
    const Flaws flaws = {{7, " lead", kBlanks},
                         {13, "trail ", kBlanks},
                         {27, " both ", kBlanks},
                         {33, "tab\tin", kTab},
                         {39, "line\nbreak", kBreak},
                         {46, " ok", kBlanks, true},
                         {50, "bell\x07", NameFlaw::ControlCharacter}};
    EXPECT_EQ(FlawedNamesWarning("/x/Setwright.res", flaws),
              "\"/x/Setwright.res\", line 7: the set name \" lead\" begins with a blank; the set "
              "is read as \"lead\".\r"
              "\"/x/Setwright.res\", line 13: the set name \"trail \" ends with a blank; the set "
              "is read as \"trail\".\r"
              "\"/x/Setwright.res\", line 27: the set name \" both \" begins and ends with a "
              "blank; the set is read as \"both\".\r"
              "\"/x/Setwright.res\", line 33: the set name \"tab\\tin\" holds a tab; the set is "
              "left out.\r"
              "\"/x/Setwright.res\", line 39: the set name \"line\\nbreak\" holds a line break; "
              "the set is left out.\r"
              "\"/x/Setwright.res\", line 46: the set name \" ok\" begins with a blank, and "
              "another set is named \"ok\"; this one is left out.\r"
              "\"/x/Setwright.res\", line 50: the set name \"bell\\x07\" holds a control "
              "character; the set is left out.");
    EXPECT_EQ(FlawedNamesWarning("/x/Setwright.res", {}), "");

    // Past the first ones, the rest are counted.
    Flaws many;
    for (std::size_t line = 1; line <= kFlawsNamed + 3; ++line) {
        many.push_back({line, "tab\t", kTab});
    }
    const std::string text = FlawedNamesWarning("/x/Setwright.res", many);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), static_cast<long>(kFlawsNamed));
    EXPECT_TRUE(text.ends_with(
        "\r(and 3 more sets with blanks at the ends of their names, tabs or line breaks)"))
        << text;
}

// A listing whose every set is left out for its name is told so, not as a file of another kind.
TEST(FlawedNames, ListingOfFlawedNamesAloneIsToldWhy) {
    support::TempFolder dir;
    const std::string res = dir.Path("Setwright.res");
    const std::string listing = "game (\n\tname \"a\tb\"\n\trom ( name a.bin size 1 crc 1 )\n)\n";
    test::WriteFile(res, listing);
    Database db;
    const ListsOutcome lists = InitializeLists(db, res);
    EXPECT_EQ(lists.state, ListsState::NoGames);
    EXPECT_EQ(lists.message, "\"" + res +
                                 "\", line 2: the set name \"a\\tb\" holds a tab; the set is left "
                                 "out.\rNo other set was found in the resource file.");
    EXPECT_EQ(test::ReadFile(res), listing);
}

}  // namespace
}  // namespace sw
