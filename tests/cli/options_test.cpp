// The command line's options and texts, without running the program.

#include <gtest/gtest.h>

#include "cli/cli_options.h"
#include "cli/cli_window.h"
#include "run/output_items.h"

namespace sw::cli {
namespace {

// Feeds argument lists to ParseArguments and reads back the error text and the settings in its
// result, then hands fixed figures to CliWindow's static text functions and compares the strings
// they return. An accepted list leaves the error empty, so the longer acceptance tests assert that
// before they look at the settings. A refused list is judged by its error text alone. The tests
// share no state, but the summary test fills in one set of figures step by step, so the order of
// its checks matters.
TEST(ParseArguments, TheDefaultsAreTheMainWindowsInitialControls) {
    const ParseResult r = ParseArguments({});
    ASSERT_EQ(r.error, "");
    EXPECT_TRUE(r.cli.options.classic);
    EXPECT_FALSE(r.cli.options.neoGeo);
    EXPECT_TRUE(r.cli.options.quickScan);
    EXPECT_FALSE(r.cli.options.splitScan);
    EXPECT_FALSE(r.cli.options.badDumpsMustExist);
    EXPECT_FALSE(r.cli.options.saveMissingList);
    EXPECT_FALSE(r.cli.options.biosSets);
    EXPECT_TRUE(r.cli.options.checkChds);
    // The same item that "--output none" selects, which is why --apply or --changed-only with no
    // --output is refused as lacking a rebuild.
    EXPECT_EQ(r.cli.options.outputItem, kScanOnlyItem);
    EXPECT_EQ(r.cli.options.compressionLevel, 5);
    EXPECT_FALSE(r.cli.yes);
}

TEST(ParseArguments, EveryOptionSetsItsControl) {
    // The list mixes both spellings of a value, a separate argument ("--home", "h") and an equals
    // sign ("--output=merged-split"). The options that can be repeated, --rompath and
    // --samplepath, appear once in each form.
    const ParseResult r = ParseArguments({"--home",
                                          "h",
                                          "--neogeo",
                                          "--output=merged-split",
                                          "--full-scan",
                                          "--split-scan",
                                          "--bad-dumps-must-exist",
                                          "--save-missing-roms",
                                          "--bios-sets",
                                          "--no-chds",
                                          "--level",
                                          "0",
                                          "--rompath",
                                          "a",
                                          "--rompath=b",
                                          "--yes",
                                          "--torrentzip",
                                          "--recompress",
                                          "--copy-chds",
                                          "--changed-only",
                                          "--samples",
                                          "--samplepath",
                                          "s1",
                                          "--samplepath=s2"});
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.cli.home, "h");
    EXPECT_FALSE(r.cli.options.classic);  // NeoGeo alone when only --neogeo is named
    EXPECT_TRUE(r.cli.options.neoGeo);
    EXPECT_EQ(r.cli.options.outputItem, kMergedSplitItem);
    EXPECT_FALSE(r.cli.options.quickScan);
    EXPECT_TRUE(r.cli.options.splitScan);
    EXPECT_TRUE(r.cli.options.badDumpsMustExist);
    EXPECT_TRUE(r.cli.options.saveMissingList);
    EXPECT_TRUE(r.cli.options.biosSets);
    EXPECT_FALSE(r.cli.options.checkChds);
    // Zero is a level of its own and must not be taken for "not given", which would yield the
    // default 5.
    EXPECT_EQ(r.cli.options.compressionLevel, 0);
    EXPECT_TRUE(r.cli.options.torrentZip);
    // This control starts ticked, so the check means something only together with the next line,
    // which shows the value without any arguments. The pairs below work the same way.
    EXPECT_FALSE(r.cli.options.keepDeflated);
    EXPECT_TRUE(ParseArguments({}).cli.options.keepDeflated);
    EXPECT_FALSE(r.cli.options.linkChds);  // --copy-chds: the window's "Link CHDs" unticked
    EXPECT_TRUE(ParseArguments({}).cli.options.linkChds);
    EXPECT_TRUE(r.cli.options.changedOnly);
    EXPECT_FALSE(ParseArguments({}).cli.options.changedOnly);
    // Repeated paths add up rather than replace each other, and they keep their command line order
    // whichever spelling was used.
    EXPECT_EQ(r.cli.romPaths, (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(r.cli.options.checkSamples);
    EXPECT_FALSE(ParseArguments({}).cli.options.checkSamples);
    EXPECT_EQ(r.cli.samplePaths, (std::vector<std::string>{"s1", "s2"}));
    EXPECT_TRUE(r.cli.yes);
}

TEST(ParseArguments, OutputValuesMapOntoTheRadioItems) {
    const std::pair<const char*, int> cases[] = {{"none", kScanOnlyItem},
                                                 {"merged-split", kMergedSplitItem},
                                                 {"merged", kMergedItem},
                                                 {"split", kSplitItem},
                                                 {"full-split", kFullSplitItem}};
    for (const auto& [value, item] : cases) {
        // The streamed value tells which row failed, since the item numbers alone would not.
        EXPECT_EQ(ParseArguments({"--output", value}).cli.options.outputItem, item) << value;
    }
    // Naming both keeps both. Classic is on by default and goes off only when --neogeo is named
    // without it.
    const ParseResult both = ParseArguments({"--classic", "--neogeo"});
    EXPECT_TRUE(both.cli.options.classic && both.cli.options.neoGeo);
}

TEST(ParseArguments, APutIntoCollectionTakesItsFoldersAndGoesWithARebuild) {
    // The options lean on each other: --apply needs an --output that rebuilds, --apply-to and
    // --backup need --apply, and --clean needs both --unneeded and --apply. Dropping one of those
    // from this list would turn it into an error.
    const ParseResult put = ParseArguments({"--output", "merged", "--apply", "--apply-to", "/c",
                                            "--backup=/b", "--unneeded", "--clean", "--csv"});
    ASSERT_EQ(put.error, "");
    const Options& o = put.cli.options;
    EXPECT_TRUE(o.apply && o.unneeded && o.clean && o.csv);
    EXPECT_EQ(o.applyTo, "/c");
    EXPECT_EQ(o.backup, "/b");
    // Given alone, because --rollback is refused together with --apply.
    EXPECT_TRUE(ParseArguments({"--rollback"}).cli.rollback);
}

TEST(ParseArguments, BadArgumentsGiveOneLineNamingTheProblem) {
    // Each row pairs an argument list with the start of its error. A flag given a value
    // ("--yes=1") counts as unknown, and a shortened value ("full" for "full-split") is refused
    // rather than completed.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
        {{"--yes=1"}, "unknown option '--yes=1'"},
        {{"--level", "10"}, "bad --level '10'"},
        {{"--level", "x"}, "bad --level 'x'"},
        {{"--level"}, "option --level needs a value"},
        {{"--output", "zip"}, "bad --output 'zip'"},
        {{"--output", "full"},
         "bad --output 'full' (choose none, merged-split, merged, split or "
         "full-split)"},
        {{"--rompath"}, "option --rompath needs a value"},
        {{"roms"}, "unexpected argument 'roms'"},
        {{"--apply"}, "--apply needs a rebuild"},
        {{"--apply", "--output", "none"}, "--apply needs a rebuild"},
        {{"--apply-to", "/x"}, "--apply-to needs --apply"},
        {{"--output", "split", "--backup", "/x"}, "--backup needs --apply"},
        {{"--output", "split", "--apply", "--clean"}, "--clean needs --unneeded and --apply"},
        {{"--unneeded", "--clean"}, "--clean needs --unneeded and --apply"},
        {{"--rollback", "--apply", "--output", "split"}, "--rollback undoes"},
        // Only a rebuild writes zips to leave out.
        {{"--changed-only"}, "--changed-only needs a rebuild: give --output merged-split"},
        {{"--changed-only", "--output", "none"}, "--changed-only needs a rebuild"},
    };
    for (const auto& [args, start] : cases) {
        const std::string error = ParseArguments(args).error;
        // With 0 as the last position, rfind can match only at the very start, so this is a prefix
        // test: the message may go on after the expected text. A list wrongly accepted fails here
        // too, as its error would be empty.
        EXPECT_EQ(error.rfind(start, 0), 0u) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

TEST(CliWindow, MessagesReadTitleColonTextWithCarriageReturnsAsLineBreaks) {
    // Only the carriage return is replaced; the space after it stays and begins the second line.
    EXPECT_EQ(CliWindow::MessageLine("Warning", "one\r two"), "Warning: one\n two");
}

TEST(CliWindow, SummaryShowsEveryFigure) {
    // The values are positional, so adding or moving a field in SummaryFigures shifts them. The
    // first three (6, 3, 3) land in the classic column and the next three in the neogeo column,
    // although neogeo is printed first. A figure left empty gets no line at all.
    SummaryFigures f{
        "6", "3", "3", "n/a", "n/a", "n/a", "6", "0:05:30", true, "/x/Missing Games.txt", "", "",
        "",  "",  "",  "",    "",    "",    "",  {},        ""};
    // This block stays the same throughout; the optional lines come after it.
    const std::string scan =
        "Games :            neogeo   classic\n"
        "Total :               n/a         6\n"
        "Found :               n/a         3\n"
        "Missing :             n/a         3\n"
        "Processed :                       6\n"
        "Elapsed time :              0:05:30\n";
    EXPECT_EQ(CliWindow::SummaryText(f), scan + "Report : /x/Missing Games.txt\n");
    // A rebuild also tells how many zips it wrote.
    f.zipsWritten = "2";
    EXPECT_EQ(CliWindow::SummaryText(f),
              scan + "Zips written : 2\nReport : /x/Missing Games.txt\n");
    // ... and how many ROMs it took from elsewhere than their sets' own zips.
    f.romsFromElsewhere = "5";
    EXPECT_EQ(CliWindow::SummaryText(f), scan +
                                             "Zips written : 2\nROMs from elsewhere : 5\n"
                                             "Report : /x/Missing Games.txt\n");
    // ... and, when it wrote only what changed, how many zips it left as they were.
    f.alreadyRight = "7";
    // The new line goes directly under "Zips written", ahead of the "ROMs from elsewhere" line set
    // earlier.
    EXPECT_NE(CliWindow::SummaryText(f).find("Zips written : 2\nAlready right : 7\n"),
              std::string::npos);
    // ... and where it wrote the fixdat, when it wrote one.
    f.fixdatPath = "/x/Missing Games.dat";
    // Checking the end of the text fixes the fixdat as the last line, after the report.
    EXPECT_TRUE(CliWindow::SummaryText(f).ends_with(
        "Report : /x/Missing Games.txt\nFixdat : /x/Missing Games.dat\n"));
    // ... and, when it checked samples, how many sample sets are complete.
    f.sampleSets = "3 of 5 complete";
    // The 5 is still there from the earlier step, as the figures build up in the same struct.
    EXPECT_NE(
        CliWindow::SummaryText(f).find("ROMs from elsewhere : 5\nSample sets : 3 of 5 complete\n"),
        std::string::npos);
    // ... and, when it checked software lists, the items complete in all and in each list.
    f.softwareItems = "7 of 9 complete";
    // The lists print in the order given, indented under the total, and add up to it: 4 + 3 = 7 of
    // 5 + 4 = 9.
    f.softwareLists = {{"nes", "4 of 5 complete"}, {"snes", "3 of 4 complete"}};
    EXPECT_NE(CliWindow::SummaryText(f).find("Sample sets : 3 of 5 complete\n"
                                             "Software items : 7 of 9 complete\n"
                                             "  nes : 4 of 5 complete\n"
                                             "  snes : 3 of 4 complete\n"),
              std::string::npos);
}

}  // namespace
}  // namespace sw::cli

namespace sw::cli {
namespace {

// The terminal's progress line: the bar fills with the share done, the time left comes from the
// pace so far once a second has passed, and the status follows.
TEST(CliWindowProgress, BarCountsShareAndTimeLeft) {
    struct Case {
        int done, total;
        double elapsed;
        const char* status;
        const char* line;
    };
    // The bar has 24 cells, and both cells and percentage round down: 1125 of 45000 is 2.5%, shown
    // as 2% with no cell filled. At 11250 a quarter took 10 seconds, so 6 cells are filled and 30
    // seconds remain. At 30000 two thirds took 120 seconds, which gives 66%, 16 cells and one
    // minute left. A finished run shows no time left, and an empty status adds no trailing spaces.
    const Case cases[] = {
        {0, 45000, 0.0, "", "[------------------------] 0/45000   0%"},
        {1125, 45000, 0.5, "verifying pacman.zip",
         "[------------------------] 1125/45000   2%  verifying pacman.zip"},
        {11250, 45000, 10.0, "", "[######------------------] 11250/45000  25%  0:30 left"},
        {30000, 45000, 120.0, "x", "[################--------] 30000/45000  66%  1:00 left  x"},
        {45000, 45000, 300.0, "", "[########################] 45000/45000 100%"},
    };
    for (const Case& c : cases) {
        // The elapsed seconds are passed in, so the expected lines are exact and the test neither
        // waits nor reads a clock.
        EXPECT_EQ(CliWindow::ProgressLine(c.done, c.total, c.elapsed, c.status), c.line);
    }
}

}  // namespace
}  // namespace sw::cli
