// The report's sections and the summary figures, as pure functions.

#include <gtest/gtest.h>

#include "run/missing_report.h"
#include "run/run_report.h"
#include "run/summary.h"

namespace sw {
namespace {

// Builds the fixture the way a resource file is read, through AssignFiltered, so indexes taken
// from the result count the lines it kept, not those of the text passed in.
ListInfo ListInfoOf(const std::string& text) {
    ListInfo listInfo;
    listInfo.AssignFiltered(text);
    return listInfo;
}

// The index of the name line of `name` in ListInfo.
std::size_t IndexOf(const ListInfo& listInfo, const std::string& name) {
    // The whole line must match, leading tab included, so a set whose name merely begins with the
    // one sought is passed over; the first match wins.
    for (std::size_t i = 0; i < listInfo.size(); ++i) {
        if (listInfo[i] == "\tname " + name) {
            return i;
        }
    }
    // ADD_FAILURE records the failure without ending the test, so a usable index still has to be
    // returned; the message names the set that was not found.
    ADD_FAILURE() << "no set " << name;
    return 0;
}

TEST(MissingReport, TheExampleRunByteForByte) {
    const ListInfo info = ListInfoOf(
        "game (\n\tname bigbout\n\tdescription \"Big Bout (set 2)\"\n"
        "\trom ( name bb_2.bin size 8192 crc 9f3b2a10 )\n)\n"
        "game (\n\tname rocketxj\n\tdescription \"Rocket X (Japan)\"\n\tromof rocketx\n"
        "\trom ( name rx_j1.bin size 16384 crc 5e0a1c77 )\n)\n");
    // Each entry carries the index of its set's name line, which ties it to the right game block.
    // bigbout has no romof line and is listed as its own parent, while rocketxj is listed under
    // rocketx.
    const SetList missing{{false, "bigbout", IndexOf(info, "bigbout")},
                          {false, "rocketxj", IndexOf(info, "rocketxj")}};
    StringList report = CreateMissingRomList(missing, false, 1512, info);
    const StringList roms =
        MissingRomsSection({"[bigbout]", "9f3b2a10 8192     bb_2.bin", "", "[rocketxj]",
                            "5e0a1c77 16384    rx_j1.bin", "00000000 512      rx_pal.bin", ""});
    // The list already ends in two empty lines, so the ROM section can follow it directly.
    report.insert(report.end(), roms.begin(), roms.end());
    std::string text;
    // The lines hold no line ends of their own. Each gets CR LF, the last one too, so an empty
    // string becomes a blank line.
    for (const std::string& line : report) {
        text += line + "\r\n";
    }
    EXPECT_EQ(text,
              "---------------------------------------------------\r\n"
              "Classic : 2 of 1512 sets are missing or incomplete.\r\n"
              "---------------------------------------------------\r\n"
              "\r\n"
              "Parent:   Missing:  Description:\r\n"
              "-------   --------  ------------\r\n"
              "bigbout   bigbout   \"Big Bout (set 2)\"\r\n"
              "rocketx   rocketxj  \"Rocket X (Japan)\"\r\n"
              "\r\n"
              "\r\n"
              "------------------------------------------------------\r\n"
              "                     Missing ROMs\r\n"
              "------------------------------------------------------\r\n"
              "\r\n"
              "[bigbout]\r\n"
              "9f3b2a10 8192     bb_2.bin\r\n"
              "\r\n"
              "[rocketxj]\r\n"
              "5e0a1c77 16384    rx_j1.bin\r\n"
              "00000000 512      rx_pal.bin\r\n"
              "\r\n");
}

// The NeoGeo list has no Parent column, even for a set with a romof line. The rule is as long as
// the title: both titles here come to 48 characters, against 51 for "2 of 1512" in the test above.
TEST(MissingReport, NeoGeoFrameAndAPassWithNothingMissing) {
    const ListInfo info =
        ListInfoOf("game (\n\tname fightx\n\tdescription \"Fight X\"\n\tromof neogeo\n)\n");
    EXPECT_EQ(CreateMissingRomList({{false, "fightx", 1}}, true, 42, info),
              (StringList{std::string(48, '-'), "NeoGeo : 1 of 42 sets are missing or incomplete.",
                          std::string(48, '-'), "", "Missing:  Description:",
                          "--------  ------------", "fightx    \"Fight X\"", "", ""}));
    // With no set missing the column headings go as well, leaving the blank line after the frame
    // and the two that close the list.
    EXPECT_EQ(CreateMissingRomList({}, false, 7, info),
              (StringList{std::string(48, '-'), "Classic : 0 of 7 sets are missing or incomplete.",
                          std::string(48, '-'), "", "", ""}));
}

// A column is padded to 8 characters and followed by two spaces. The 12 characters of parentname10
// overrun that and keep just the two spaces, while nodesc on the next line is still padded from 6
// to 8.
TEST(MissingReport, LongNamesPushTheColumnsRightOnTheirLineOnly) {
    const ListInfo info = ListInfoOf(
        "game (\n\tname longclone9\n\tromof parentname10\n)\n"
        "game (\n\tname nodesc\n)\n");
    const StringList section =
        CreateMissingRomList({{false, "longclone9", IndexOf(info, "longclone9")},
                              {false, "nodesc", IndexOf(info, "nodesc")}},
                             false, 2, info);
    // Three frame lines, a blank, two heading lines, two sets and two closing blanks make 10. The
    // assertion ends the test before a shorter list could be indexed out of range.
    ASSERT_EQ(section.size(), 10u);
    // A set without "romof" is its own parent; without "description" the column is empty.
    EXPECT_EQ(section[6], "parentname10  longclone9  ");
    EXPECT_EQ(section[7], "nodesc    nodesc    ");
}

TEST(Summary, ElapsedTimeAcrossMidnightAndInWholeSeconds) {
    // Times are fractions of a day, so 12:00:00 is 0.5.
    const auto at = [](int h, int m, double s) { return (h * 3600 + m * 60 + s) / 86400.0; };
    // An end before its start means midnight was passed: 23:58:00 to 0:03:30 is -86070 seconds,
    // and a day of 86400 added gives 330, or 0:05:30. Equal times stay at zero. Part seconds are
    // dropped, as 4.999 shows, yet a difference of two fractions that lands a hair under a whole
    // second must not lose that second.
    const std::tuple<double, double, const char*> cases[] = {
        {at(10, 0, 0), at(10, 5, 30), "0:05:30"}, {at(23, 58, 0), at(0, 3, 30), "0:05:30"},
        {at(1, 0, 0), at(14, 2, 9), "13:02:09"},  {at(0, 0, 0), at(2, 3, 4.999), "2:03:04"},
        {at(12, 0, 0), at(12, 0, 0), "0:00:00"},  {at(0, 0, 1), at(0, 0, 0), "23:59:59"},
    };
    for (const auto& [start, end, text] : cases) {
        EXPECT_EQ(FormatElapsed(start, end), text);
    }
}

TEST(Summary, GroupsNotInTheRunReadNotApplicable) {
    SummaryInputs in;
    in.neoGeo = true;
    // Not zero on purpose: the classic figures must read n/a because that group is not switched
    // on, whatever its count.
    in.classicSets = 10;
    in.neoGeoSets = 42;
    in.neoGeoMissing = 2;
    in.totalSets = 42;
    const SummaryFigures f = ComputeSummaryFigures(in);
    // Joining the three strings checks them in one comparison.
    EXPECT_EQ(f.classicTotal + f.classicFound + f.classicMissing, "n/an/an/a");
    EXPECT_EQ(f.neoGeoTotal, "42");
    // Found is derived: 42 sets less 2 missing.
    EXPECT_EQ(f.neoGeoFound, "40");
    EXPECT_EQ(f.neoGeoMissing, "2");
    EXPECT_EQ(f.processed, "42");
}

// The last status of a run, by how it ended and what it wrote.
TEST(RunReportTexts, TheLastStatusOfEachEnding) {
    // One tally is carried through the expectations below and filled in step by step, so their
    // order matters.
    RunTally tally;
    EXPECT_EQ(StoppedText(false, 0), "stopped: no report written");
    // The first argument decides whether zips are mentioned at all; when it is true, even a count
    // of 0 is told.
    EXPECT_EQ(StoppedText(true, 1), "stopped: no report written, 1 zip in New ROMs/");
    EXPECT_EQ(StoppedText(true, 0), "stopped: no report written, 0 zips in New ROMs/");
    EXPECT_EQ(FinishedText(false, tally, "/app/New ROMs/", true), "done: no set missing");
    tally.classicMissing = 2;
    tally.neoGeoMissing = 1;
    // The two groups are added, 2 + 1. The last argument decides whether the report file is named.
    EXPECT_EQ(FinishedText(false, tally, "/app/New ROMs/", true),
              "done: 3 sets missing, listed in Missing Games.txt");
    EXPECT_EQ(FinishedText(false, tally, "/app/New ROMs/", false), "done: 3 sets missing");
    tally.zipsWritten = 1;
    // The tally still holds three missing sets, but with the first argument true only the zips are
    // told.
    EXPECT_EQ(FinishedText(true, tally, "/app/New ROMs/", true), "done: 1 zip in /app/New ROMs/");
}

TEST(RunReportTexts, TheNoteCountsWithThousands) {
    EXPECT_EQ(UncheckedSourcesNote(0), "");
    // The verb stays out of the shared tail because it changes with the count: "1 set needs", "999
    // sets need".
    const std::string how =
        " BIOS or device sets that were not checked: tick \"Check BIOS and device sets\" "
        "(--bios-sets) to check them.";
    EXPECT_EQ(UncheckedSourcesNote(1), "1 set needs" + how);
    EXPECT_EQ(UncheckedSourcesNote(999), "999 sets need" + how);
    EXPECT_EQ(UncheckedSourcesNote(1000), "1,000 sets need" + how);
    EXPECT_EQ(UncheckedSourcesNote(1234567), "1,234,567 sets need" + how);
}

// The configuration's missing folders are named while the folders are still the ones it gave;
// once the user has changed them, only the folders of the list that are missing.
TEST(RunReportTexts, MissingSourceFolders) {
    // One folder is already recorded as missing, and the one left in the paths does not exist
    // either.
    RomPathsRead configured;
    configured.paths = {"/nonexistent/b/"};
    configured.missing = {"/nonexistent/a/"};
    // The list equals the configured one, so the recorded folder is named first, then the list's
    // own. The closing sentence appears because no folder of the list exists.
    EXPECT_EQ(MissingSourceFoldersText(configured.paths, configured),
              "Source folder \"/nonexistent/a/\" does not exist.\rSource folder "
              "\"/nonexistent/b/\" does not exist.\rNo source folder exists: every set will be "
              "counted as missing.");
    // The list now differs, so the recorded folder is no longer named; "/" exists, which also
    // drops the closing sentence.
    EXPECT_EQ(MissingSourceFoldersText({"/", "/nonexistent/c/"}, configured),
              "Source folder \"/nonexistent/c/\" does not exist.");
    EXPECT_EQ(MissingSourceFoldersText({"/"}, configured), "");
}

}  // namespace
}  // namespace sw
