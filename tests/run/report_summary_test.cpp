// The report's sections, the summary figures and the control states, as pure functions.

#include <gtest/gtest.h>

#include "run/controller.h"
#include "run/missing_report.h"
#include "run/output_items.h"
#include "run/summary.h"

namespace sw {
namespace {

// Returns the lines that AssignFiltered keeps of the listing text. A set's index in a SetList is a
// position in these lines, so IndexOf and CreateMissingRomList must get the same ListInfo.
ListInfo ListInfoOf(const std::string& text) {
    ListInfo listInfo;
    listInfo.AssignFiltered(text);
    return listInfo;
}

// The index of the name line of `name` in ListInfo.
std::size_t IndexOf(const ListInfo& listInfo, const std::string& name) {
    for (std::size_t i = 0; i < listInfo.size(); ++i) {
        // The whole line must match, leading tab included, so a name that only begins like another
        // set's name is not taken for it. The first match wins.
        if (listInfo[i] == "\tname " + name) {
            return i;
        }
    }
    // ADD_FAILURE marks the test failed but lets it run on, because a fatal assertion cannot be
    // used in a function that returns a value. The 0 is just a filler index, not a found set.
    ADD_FAILURE() << "no set " << name;
    return 0;
}

TEST(MissingReport, TheExampleRunByteForByte) {
    const ListInfo info = ListInfoOf(
        "game (\n\tname bigbout\n\tdescription \"Big Bout (set 2)\"\n"
        "\trom ( name bb_2.bin size 8192 crc 9f3b2a10 )\n)\n"
        "game (\n\tname rocketxj\n\tdescription \"Rocket X (Japan)\"\n\tromof rocketx\n"
        "\trom ( name rx_j1.bin size 16384 crc 5e0a1c77 )\n)\n");
    // The index lets the report reach the set's other lines: rocketxj gets its parent rocketx from
    // "romof" and its quoted description from there.
    const SetList missing{{false, "bigbout", IndexOf(info, "bigbout")},
                          {false, "rocketxj", IndexOf(info, "rocketxj")}};
    // The 2 in the title comes from the length of the list, the 1512 from the argument; false
    // gives the "Classic" title.
    StringList report = CreateMissingRomList(missing, false, 1512, info);
    // This section gets finished lines and no ListInfo, so rx_pal.bin is printed although the
    // listing above has no such ROM.
    const StringList roms =
        MissingRomsSection({"[bigbout]", "9f3b2a10 8192     bb_2.bin", "", "[rocketxj]",
                            "5e0a1c77 16384    rx_j1.bin", "00000000 512      rx_pal.bin", ""});
    report.insert(report.end(), roms.begin(), roms.end());
    std::string text;
    // Both sections come as lines without line ends; the CR LF is added here, after the last line
    // too.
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

TEST(MissingReport, NeoGeoFrameAndAPassWithNothingMissing) {
    const ListInfo info =
        ListInfoOf("game (\n\tname fightx\n\tdescription \"Fight X\"\n\tromof neogeo\n)\n");
    // The frame is as long as the title it encloses: "NeoGeo : 1 of 42 sets are missing or
    // incomplete." has 48 characters. This kind of section has no Parent column, even though
    // fightx has a "romof". The index 1 is the name line, right after "game (".
    EXPECT_EQ(CreateMissingRomList({{false, "fightx", 1}}, true, 42, info),
              (StringList{std::string(48, '-'), "NeoGeo : 1 of 42 sets are missing or incomplete.",
                          std::string(48, '-'), "", "Missing:  Description:",
                          "--------  ------------", "fightx    \"Fight X\"", "", ""}));
    // With nothing missing the column headings go too: the frame is followed by one blank line and
    // the two that end a section.
    EXPECT_EQ(CreateMissingRomList({}, false, 7, info),
              (StringList{std::string(48, '-'), "Classic : 0 of 7 sets are missing or incomplete.",
                          std::string(48, '-'), "", "", ""}));
}

TEST(MissingReport, LongNamesPushTheColumnsRightOnTheirLineOnly) {
    const ListInfo info = ListInfoOf(
        "game (\n\tname longclone9\n\tromof parentname10\n)\n"
        "game (\n\tname nodesc\n)\n");
    const StringList section =
        CreateMissingRomList({{false, "longclone9", IndexOf(info, "longclone9")},
                              {false, "nodesc", IndexOf(info, "nodesc")}},
                             false, 2, info);
    // Three frame lines, a blank, two heading lines, two sets and two blanks make 10, which puts
    // the sets at 6 and 7. It is an ASSERT because the indexing below needs those lines to exist.
    ASSERT_EQ(section.size(), 10u);
    // A set without "romof" is its own parent; without "description" the column is empty.
    EXPECT_EQ(section[6], "parentname10  longclone9  ");
    // A name is padded to 8 characters and followed by two spaces, so nodesc gets four. The 12
    // characters of parentname10 get just the two, and the next line is back in its columns.
    EXPECT_EQ(section[7], "nodesc    nodesc    ");
}

TEST(Summary, ElapsedTimeAcrossMidnightAndInWholeSeconds) {
    // Times are fractions of a day, so noon is 0.5 and a time past midnight is smaller than one
    // before it.
    const auto at = [](int h, int m, double s) { return (h * 3600 + m * 60 + s) / 86400.0; };
    // An end before the start counts as the next day: 23:58:00 to 0:03:30 is 5:30, and one second
    // back is 23:59:59. Equal times give zero, not a full day. Part seconds are cut off, so 4.999
    // reads 4, yet the rounding error of day fractions must not turn 5:30 into 5:29.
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
    // Classic sets are counted here although that group is not switched on: the choice of group,
    // not a zero count, must decide on "n/a".
    in.classicSets = 10;
    in.neoGeoSets = 42;
    in.neoGeoMissing = 2;
    in.totalSets = 42;
    const SummaryFigures f = ComputeSummaryFigures(in);
    // The figures are strings, so joining the three checks them in one comparison.
    EXPECT_EQ(f.classicTotal + f.classicFound + f.classicMissing, "n/an/an/a");
    EXPECT_EQ(f.neoGeoTotal, "42");
    // Found is the total less the missing: 42 - 2 = 40.
    EXPECT_EQ(f.neoGeoFound, "40");
    EXPECT_EQ(f.neoGeoMissing, "2");
    EXPECT_EQ(f.processed, "42");
}

TEST(ControlStates, IdleFollowsTheFilesAndTheOutputChoice) {
    // The same inputs are changed step by step to the end of the test, so each check rests on the
    // settings made before it.
    ControlInputs in;
    // No resource file, no lists, no MAME: everything disabled.
    ControlStates s = ComputeControlStates(in);
    EXPECT_FALSE(s.classic || s.neoGeo || s.badDumps || s.saveMissing || s.quickScan ||
                 s.splitScan || s.compression || s.output || s.addRemove || s.start ||
                 s.createResourceFile || s.stop || s.pause || s.saveFixdat || s.ownedOnly);
    EXPECT_TRUE(s.hintEngraved && s.timerRunning);

    in.mameExists = true;
    // MAME alone is enough to create a resource file; none has to exist yet.
    EXPECT_TRUE(ComputeControlStates(in).createResourceFile);

    in.resourceFileExists = true;
    in.haveRomPaths = true;
    s = ComputeControlStates(in);
    EXPECT_TRUE(s.classic && s.neoGeo && s.badDumps && s.saveMissing && s.output && s.addRemove);
    EXPECT_TRUE(s.saveFixdat && s.ownedOnly);
    // With the default output choice the scan options are open and compression is closed; choosing
    // the merged output below turns both round.
    EXPECT_TRUE(s.quickScan && s.splitScan && !s.compression && s.hintEngraved && s.start);

    in.options.outputItem = kMergedItem;
    s = ComputeControlStates(in);
    EXPECT_TRUE(!s.quickScan && !s.splitScan && s.compression && !s.hintEngraved);

    in.options.classic = false;  // no group checked
    EXPECT_FALSE(ComputeControlStates(in).start);
    in.options.neoGeo = true;
    EXPECT_TRUE(ComputeControlStates(in).start);
    // A group is checked again by now, so the lack of ROM folders is what holds Start.
    in.haveRomPaths = false;
    EXPECT_FALSE(ComputeControlStates(in).start);

    // Lists still in memory stand in for a resource file that has gone.
    in.haveRomPaths = true;
    in.resourceFileExists = false;
    in.listsInMemory = true;
    EXPECT_TRUE(ComputeControlStates(in).start);
}

TEST(ControlStates, ResourceFileBeingCreatedHoldsStartAndCreateOnly) {
    ControlInputs in;
    // Everything else that Start and create need is present, so the flag on the next line must be
    // what disables them.
    in.resourceFileExists = in.mameExists = in.haveRomPaths = true;
    in.resourceFileBeingCreated = true;
    // Lists in memory can stand in for the file, but they must not open Start while the file is
    // being made.
    for (const bool listsInMemory : {false, true}) {
        in.listsInMemory = listsInMemory;
        const ControlStates s = ComputeControlStates(in);
        EXPECT_FALSE(s.start || s.createResourceFile || s.stop || s.pause);
        // The options may still be set for the run that follows; the timer watches on.
        EXPECT_TRUE(s.classic && s.output && s.addRemove && s.timerRunning);
    }
    in.resourceFileBeingCreated = false;
    const ControlStates s = ComputeControlStates(in);
    EXPECT_TRUE(s.start && s.createResourceFile);
}

TEST(ControlStates, DuringARunTheTableOfTheRunStates) {
    struct Row {
        RunState state;
        bool stop, pause;
        const char* caption;
    };
    // Asking for a pause disables both buttons until the run has paused, while asking for a stop
    // leaves both enabled. The caption changes once the pause is reached, not when it is
    // requested.
    const Row rows[] = {{RunState::Running, true, true, "Pause"},
                        {RunState::StopRequested, true, true, "Pause"},
                        {RunState::PauseRequested, false, false, "Pause"},
                        {RunState::Paused, true, true, "Resume"}};
    for (const Row& row : rows) {
        ControlInputs in;
        in.runState = row.state;
        // The files and folders are all there, so the disabled controls below are due to the run
        // state.
        in.resourceFileExists = in.mameExists = in.haveRomPaths = true;
        const ControlStates s = ComputeControlStates(in);
        EXPECT_EQ(s.stop, row.stop);
        EXPECT_EQ(s.pause, row.pause);
        EXPECT_EQ(s.pauseCaption, row.caption);
        EXPECT_FALSE(s.start || s.classic || s.output || s.addRemove || s.createResourceFile ||
                     s.compression || s.timerRunning || s.saveFixdat || s.ownedOnly);
    }
    // While the run is prepared: options held, Stop and Pause not yet enabled.
    ControlInputs in;
    // The run state keeps its default here, so this flag alone must hold the controls.
    in.starting = true;
    in.resourceFileExists = in.haveRomPaths = true;
    const ControlStates s = ComputeControlStates(in);
    EXPECT_FALSE(s.start || s.classic || s.stop || s.pause || s.timerRunning);
}

}  // namespace
}  // namespace sw
