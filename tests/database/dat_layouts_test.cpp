// Game databases as programs other than MAME write them, CMPro text and XML, through the
// loader and the work lists: the sets and ROM names they give, and the warnings on the way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/cmpro_text.h"
#include "database/list_info.h"
#include "database/rom_lists.h"
#include "database/set_lists.h"
#include "files.h"
#include "support/test_data.h"

namespace sw {
namespace {

using Strings = std::vector<std::string>;

// The sets of both work lists in order, each as "NAME: ROM ROM ...".
Strings SetsAndRoms(const Database& db) {
    Strings view;
    // Games of the Classic group come first, then those of the Neo Geo group, each in its list's
    // own order, so the result also pins the sorting. BIOS sets get no entry here; db.bios is only
    // handed to GetRomList.
    for (const SetList* list :
         {&db.groups[Group::Classic].games, &db.groups[Group::NeoGeo].games}) {
        for (const SetLine& line : *list) {
            std::string text = line.name + ":";
            // A set for which GetRomList returns nothing still gets its entry, as the bare name
            // and colon: a game block with a name and no rom line shows up as "c:".
            for (const RomLine& rom :
                 GetRomList(db.listInfo, db.bios, line, RomChoice::All, false)) {
                text += " " + rom.name;
            }
            view.push_back(text);
        }
    }
    return view;
}

// What InitializeLists gave: its state, and its message as `error`.
struct Loaded {
    Database db;
    std::string error;
    // Starts as a failure, so an object that no load has filled cannot pass a check for Ready.
    ListsState result = ListsState::NoGames;
};

// Fills `out` in place. A message does not mean failure: a Ready load can carry a warning, so
// callers look at `result` and `error` separately. Each caller passes a fresh Loaded, so the sets
// it then reads come from this one load.
void Initialize(const std::string& path, Loaded& out) {
    ListsOutcome lists = InitializeLists(out.db, path);
    out.result = lists.state;
    out.error = std::move(lists.message);
}

// The text goes to disk first because InitializeLists takes a path. The load may rewrite that
// file, so tests that care about the outcome read it back afterwards instead of relying on `text`.
void LoadText(const std::string& path, std::string_view text, Loaded& out) {
    test::WriteFile(path, text);
    Initialize(path, out);
}

struct LayoutCase {
    const char* what;
    std::string text;
    Strings sets;         // "NAME: ROM ..." of each set, work-list order
    const char* warning;  // a text the warning holds, "" for none
};

// A std::string of its own, so that it can be joined with + to the literal after it. Written into
// one literal with the text, the last escape would run on into "clrmamepro", since a hex escape
// takes every hex digit that follows and "c" is one.
const std::string kBom = "\xEF\xBB\xBF";

// The expected sets stand in work-list order, not in the order of the text: "../up" comes before
// "x" although its block is second, and "next" before "Tempest Multi)", so case does not count in
// the sorting. Set names keep their case while ROM names come out in lower case: "Sonic (Japan)"
// holds "sonic (japan).md". A clone lists its own ROMs without its parent's.
std::vector<LayoutCase> LayoutCases() {
    // Backslashes are doubled for C++: \\\" here is \" in the file, a quote inside a quoted value,
    // while a plain \" opens or closes the value. Adjacent literals are joined before the + after
    // kBom applies, so the mark stands once, at the very start.
    return {
        {"indented with spaces, LF",
         "game (\n    name pacman\n    description \"Pac-Man\"\n"
         "    rom ( name pm1.6e size 4096 crc c1e6ab10 )\n)\n",
         {"pacman: pm1.6e"},
         ""},
        {"quoted names, blanks kept, clone and parent",
         "game (\n\tname \"Sonic (Japan)\"\n\tdescription \"Sonic\"\n"
         "\trom ( name \"Sonic (Japan).md\" size 524288 crc f9394e97 )\n)\n"
         "game (\n\tname \"Sonic (Japan) [b]\"\n\tcloneof \"Sonic (Japan)\"\n"
         "\tromof \"Sonic (Japan)\"\n"
         "\trom ( name \"Sonic (Japan) [b].md\" size 524288 crc 00000001 )\n)\n",
         {"Sonic (Japan): sonic (japan).md", "Sonic (Japan) [b]: sonic (japan) [b].md"},
         ""},
        {"clrmamepro header, rom over several lines, TABs and blanks, CR LF",
         "clrmamepro (\r\n\tname \"Arcade\"\r\n\tdescription \"A DAT\"\r\n\tversion 1\r\n)\r\n\r\n"
         "game (\r\n\tname\t\tgalaxian\r\n\trom (\r\n\t\tname   gal.u\r\n\t\tsize 2048\r\n"
         "\t\tcrc 745e2d61\r\n\t)\r\n\trom ( name\tgal.v   size 2048 crc 9b4b4a73 )\r\n)\r\n",
         {"galaxian: gal.u gal.v"},
         ""},
        {"lone CR line ends and words glued to parentheses",
         "game(\r\tname mspacman\r\trom(name ms.1 size 4096 crc 6a28b8ef)\r)\r",
         {"mspacman: ms.1"},
         ""},
        {"byte order mark before the first game",
         kBom + "game (\n\tname first\n\trom ( name a.bin size 1 crc 1 )\n)\n"
                "game (\n\tname second\n\trom ( name b.bin size 2 crc 2 )\n)\n",
         {"first: a.bin", "second: b.bin"},
         ""},
        {"everything at once: BOM, header, spaces, quotes",
         kBom + "clrmamepro (\n  name \"Console\"\n)\n"
                "game (\n  name \"Alpha (World)\"\n  description \"Alpha\"\n"
                "  rom ( name \"Alpha (World).bin\" size 16 crc 0000abcd flags verified )\n)\n",
         {"Alpha (World): alpha (world).bin"},
         ""},
        {"nodump ROM, ROM without size, set with an unsafe-looking name kept as a name",
         "game (\n name x\n rom ( name a size 1 flags nodump )\n rom ( name b crc 1 )\n)\n"
         "game (\n name \"../up\"\n rom ( name c size 1 crc 1 )\n)\n",
         {"../up: c", "x: a"},
         ""},
        {"names that no name line can hold are left out",
         "game (\n name \"\"\n rom ( name a size 1 crc 1 )\n)\n"
         "game (\n name \"two\\\"quote\"\n rom ( name \"q\\\"1\" size 1 crc 1 )\n)\n"
         "game (\n rom ( name nameless size 1 crc 1 )\n)\n",
         {"two\"quote: q\"1"},
         ""},
        {"a quoted name ending in a blank names the set without it",
         "game (\n\tname \"SWAT Police \"\n\trom ( name \"swat 1.bin\" size 1 crc 1 )\n)\n"
         "game (\n\tname \"SWAT Police (v2) \"\n\tcloneof \"SWAT Police \"\n"
         "\tromof \"SWAT Police \"\n\trom ( name swat2.bin size 1 crc 2 )\n)\n",
         {"SWAT Police: swat 1.bin", "SWAT Police (v2): swat2.bin"},
         ""},
        {"a quoted value runs on over a line break to its closing quote",
         "game (\n\tname \"Tempest Multi)\"\n\tdescription \"Tempest Multi)\r\ngame\"\n"
         "\trom ( name tm.bin size 1 crc 1 )\n)\n"
         "game (\n\tname \"Tempest Multi)\ngame\"\n\trom ( name tm2.bin size 1 crc 1 )\n)\n"
         "game (\n\tname next\n\trom ( name n.bin size 1 crc 2 )\n)\n",
         {"next: n.bin", "Tempest Multi): tm.bin"},  // a name that does holds a line break
         ""},
        {"a quote left open ends with its line when the next line starts an entry",
         "game (\n\tname a\n\tdescription \"Open title\n\trom ( name a.bin size 1 crc 1 )\n)\n"
         "game (\n\tname \"b\n\tdescription \"B\"\n\trom ( name b.bin size 1 crc 2 )\n)\n"
         "game (\n\tname c\n\tdescription \"C\n)\n"
         "game (\n\tname d\n\trom ( name d.bin size 1 crc 3 )\n)\n",
         {"a: a.bin", "b: b.bin", "c:", "d: d.bin"},
         ""},
        {"XML entities in names are decoded",
         "<?xml version=\"1.0\"?>\n<datafile>\n"
         "<game name=\"cops_&amp;_robbers\"><description>Cops &amp; Robbers</description>"
         "<rom name=\"c&amp;r.bin\" size=\"1\" crc=\"1\"/><rom name=\"&lt;&gt;&quot;&apos;\" "
         "size=\"1\" crc=\"2\"/></game>\n</datafile>\n",
         {"cops_&_robbers: c&r.bin <>\"'"},
         ""},
        {"XML with blank lines before the declaration",
         "\n\n  \n<?xml version=\"1.0\"?>\n<datafile><game name=\"a\">"
         "<rom name=\"a.bin\" size=\"1\" crc=\"1\"/></game></datafile>\n",
         {"a: a.bin"},
         ""},
        {"XML with a bare ampersand",
         "<?xml version=\"1.0\"?>\n<datafile>\n<game name=\"b\">\n"
         "<description>Tom & Jerry</description>\n<rom name=\"t&j.bin\" size=\"1\" crc=\"1\"/>"
         "\n</game>\n</datafile>\n",
         {"b: t&j.bin"},
         "line 4: "},
        {"XML set names with blanks",
         "<datafile><game name=\"Sonic (Japan)\"><rom name=\"Sonic (Japan).md\" size=\"1\" "
         "crc=\"1\"/></game></datafile>",
         {"Sonic (Japan): sonic (japan).md"},
         ""},
    };
}

// Loads each layout twice: first as the other program wrote it, then from the file that the first
// load left behind. Both must give the same sets, so nothing may be lost or renamed in the
// rewriting.
TEST(DatLayouts, SetsAndRomsOfEachLayout) {
    for (const LayoutCase& c : LayoutCases()) {
        SCOPED_TRACE(c.what);
        support::TempFolder dir;
        const std::string path = dir.Path("Setwright.res");
        Loaded loaded;
        LoadText(path, c.text, loaded);
        // An ASSERT leaves the whole test, so the cases after a failing one do not run; the trace
        // tells which case it was.
        ASSERT_EQ(loaded.result, ListsState::Ready) << loaded.error;
        EXPECT_EQ(SetsAndRoms(loaded.db), c.sets);
        // The empty case needs a check of its own: find("") succeeds in any message, so the search
        // below would let an unexpected warning pass.
        if (*c.warning == '\0') {
            EXPECT_EQ(loaded.error, "");
        } else {
            EXPECT_NE(loaded.error.find(c.warning), std::string::npos) << loaded.error;
            EXPECT_NE(loaded.error.find(path), std::string::npos) << loaded.error;
        }
        // The rewritten file is in MAME's layout: a second load reads it as it is.
        const std::string written = test::ReadFile(path);
        EXPECT_FALSE(NeedsCmproNormalising(written));
        // A new object, so that its sets can only come from the rewritten file and not from the
        // first load.
        Loaded again;
        Initialize(path, again);
        // This holds for the case with a warning too: the rewritten file no longer contains what
        // the first load warned about.
        EXPECT_EQ(again.error, "");
        EXPECT_EQ(SetsAndRoms(again.db), c.sets);
        // The second load must not change a byte, otherwise the file would go on changing with
        // each start.
        EXPECT_EQ(test::ReadFile(path), written);
    }
}

// A file that holds nothing of a game database in any layout is named, and left as it was.
TEST(DatLayouts, NothingReadableIsTheNoGamesError) {
    const std::vector<std::string> texts = {
        "  clrmamepro (\n    name \"Only a header\"\n  )\n",
        "    name a\n  rom ( name x )\n\tname b\n",  // lines, but no set
        "game (\n  description \"no name\"\n)\n",
        kBom + "<html><body>Not found</body></html>",
        "PK\x03\x04\x14\x00 binary ( \" \x01\x02",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        support::TempFolder dir;
        const std::string path = dir.Path("Setwright.res");
        Loaded loaded;
        LoadText(path, text, loaded);
        // Two states are acceptable here, NoGames and Unreadable, and which one a text gets
        // decides the wording that is checked below.
        EXPECT_NE(loaded.result, ListsState::Ready);
        EXPECT_TRUE(loaded.db.groups[Group::Classic].games.empty());
        EXPECT_EQ(test::ReadFile(path), text);
        if (loaded.result == ListsState::NoGames) {
            EXPECT_NE(loaded.error.find("not a game database"), std::string::npos);
        } else {
            EXPECT_NE(loaded.error.find(path), std::string::npos);  // XML that cannot be read
        }
    }
}

// A packed resource file is named as such, with what to do.
TEST(DatLayouts, APackedResourceFileIsToldToBeUnpacked) {
    // The lengths are given because both texts hold NUL bytes. Built from the bare literal, the
    // string would stop at the first of them, after 5 bytes for the zip text and after 3 for the
    // gzip one.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {std::string("PK\x03\x04\x14\x00 binary ( \" \x01\x02", 16), "is a zip archive"},
        {std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10), "is a gzip file"},
    };
    for (const auto& [text, kind] : cases) {
        SCOPED_TRACE(kind);
        support::TempFolder dir;
        const std::string path = dir.Path("Setwright.res");
        Loaded loaded;
        LoadText(path, text, loaded);
        ASSERT_EQ(loaded.result, ListsState::NoGames);
        // The path in quotes, the kind and the advice are searched as one piece, so their order
        // and punctuation are fixed as well; text before or after them is free.
        EXPECT_NE(loaded.error.find("\"" + path + "\" " + kind +
                                    ", not a game database: unpack it first."),
                  std::string::npos)
            << loaded.error;
    }
}

// Anything else malformed in XML is still refused with its line, column and cause.
TEST(DatLayouts, MalformedXmlOtherThanABareAmpersandIsRefused) {
    support::TempFolder dir;
    const std::string path = dir.Path("Setwright.res");
    const std::string text =
        "\n\n<?xml version=\"1.0\"?>\n<datafile>\n<game name=\"a\">\n</datafile>";
    Loaded loaded;
    LoadText(path, text, loaded);
    EXPECT_EQ(loaded.result, ListsState::Unreadable);
    EXPECT_NE(loaded.error.find("line 6"), std::string::npos) << loaded.error;
    EXPECT_EQ(test::ReadFile(path), text);
}

// MAME's own listings never take the conversion: they load exactly as before.
TEST(DatLayouts, MameListingsAreAlreadyInTheLayout) {
    // Both line ends are tried, the listing as it is stored and then a copy with CR LF, because
    // neither may send a MAME listing through the conversion.
    for (const char* name : {"mame-0.37b5.dat", "mame-0.78.dat"}) {
        SCOPED_TRACE(name);
        const std::string& text = support::DataFileText(name);
        EXPECT_FALSE(NeedsCmproNormalising(text));
        std::string crLf;
        for (char c : text) {
            crLf += c == '\n' ? std::string("\r\n") : std::string(1, c);
        }
        EXPECT_FALSE(NeedsCmproNormalising(crLf));
    }
}

// Quoted values as other programs write them, in the lines the converter writes.
TEST(DatLayouts, QuotedValuesAreReadToTheirClosingQuote) {
    // In the converted lines a name or romof value loses its quotes, its escapes and the blanks at
    // its ends, while a description stays quoted with its escapes. A line break inside a value
    // becomes one blank and the blanks after it stay, so "One", a break and two blanks before
    // "two" give three blanks.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"game ( name \"Q\\\"bert\" description \"Q\\\"bert \\\\ \\\"Cubes\\\"\" )",
         "game (\r\n\tname Q\"bert\r\n\tdescription \"Q\\\"bert \\\\ \\\"Cubes\\\"\"\r\n)\r\n"},
        {"game ( name \"Two Lines\" description \"One\n  two\" )",
         "game (\r\n\tname Two Lines\r\n\tdescription \"One   two\"\r\n)\r\n"},
        {"game ( name \" x \" romof \"p \" )", "game (\r\n\tname x\r\n\tromof p\r\n)\r\n"},
    };
    for (const auto& [text, expected] : cases) {
        // Declared inside the loop, so each comparison sees the output of one text only.
        std::string out;
        // Each text holds a single game block, and the converter returns 1 for it.
        EXPECT_EQ(NormaliseCmproText(text, out), 1u) << text;
        EXPECT_EQ(out, expected) << text;
    }
}

// The converter reads the same sets and ROMs from MAME's text as the loader does.
TEST(DatLayouts, ConversionOfMameTextGivesTheSameSets) {
    const std::string& text = support::DataFileText("mame-0.37b5.dat");
    std::string converted;
    // Called directly because the loader would not convert this listing by itself:
    // NeedsCmproNormalising is false for it, as the test of MAME's listings checks.
    NormaliseCmproText(text, converted);
    support::TempFolder dir;
    Loaded direct;
    LoadText(dir.Path("direct.res"), text, direct);
    Loaded viaConversion;
    // Uses a file name of its own, so the two loads share neither a file nor a Database. The
    // comparison below covers set names, ROM names and the order of both.
    LoadText(dir.Path("converted.res"), converted, viaConversion);
    EXPECT_EQ(SetsAndRoms(viaConversion.db), SetsAndRoms(direct.db));
}

}  // namespace
}  // namespace sw
