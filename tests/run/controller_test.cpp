// Whole runs through the controller: the report, the output zips, the summary and the
// messages, on one small collection.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <tuple>

#include "collection_fixture.h"
#include "folders/io_error.h"
#include "run/output_items.h"

namespace sw::test {
namespace {

// Drives whole runs through Ctl().Start and then checks what each run leaves behind: the report
// text, the files in NewRoms(), the outcome and state, and what the window recorded. Each test
// first puts its files and folders on disk and sets the window's answer or clock, because Start
// acts on them and the checks right after it expect a finished run. The window keeps its records
// from one run to the next, so a test that starts twice clears the messages, replaces the window
// or counts on. The options made here ask for the list of missing ROMs, bad dumps included; a
// default Options is a Classic scan without that list.
Options ReportAll() {
    Options options;
    options.badDumpsMustExist = true;
    options.saveMissingList = true;
    return options;
}

// The run, the report and the zips of each output on the one collection. The report is the
// same for all of them: every set this collection lacks lacks its own ROMs.
class OutputTest : public CollectionTest,
                   public ::testing::WithParamInterface<std::tuple<int, bool>> {};

TEST_P(OutputTest, WritesTheReportAndTheZipsOfTheLayout) {
    const auto [outputItem, quickScan] = GetParam();
    Options options = ReportAll();
    options.outputItem = outputItem;
    options.quickScan = quickScan;
    options.compressionLevel = 9;
    Ctl().Start(options);

    // The controller's error is streamed after the check, so it is printed only when the outcome
    // is not Completed.
    EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
    EXPECT_EQ(Report(),
              CrLf(Concat({ClassicSection(), MissingRomsHeading(), ClassicMissingRoms()})));
    // Stays empty for the scan-only item, which falls to the default case; the checks below use
    // that emptiness to tell a scan from a rebuild. The map sorts by zip name, so the names
    // collected from it are in ascending order.
    std::map<std::string, std::vector<ZipItem>> expected;
    switch (outputItem) {
        // kA, which alphaj also needs, is left to alpha.zip here, so alphaj.zip holds kD alone;
        // the split layout below repeats kA in it.
        case kMergedSplitItem:  // each set its own ROMs
            expected = {{"alpha.zip", Items({kA, kB})},
                        {"alphaj.zip", Items({kD})},
                        {"rocketx.zip", Items({kRx1})}};
            break;
        case kMergedItem:  // one zip per block, named after its first set
            expected = {{"alpha.zip", Items({kA, kB, kD})}, {"rocketx.zip", Items({kRx1})}};
            break;
        case kSplitItem:  // each set every ROM it needs
            expected = {{"alpha.zip", Items({kA, kB})},
                        {"alphaj.zip", Items({kA, kD})},
                        {"rocketx.zip", Items({kRx1})}};
            break;
        default:
            break;
    }
    // A scan must not even create the output folder, so its absence is checked rather than its
    // being empty.
    if (expected.empty()) {
        EXPECT_FALSE(Exists(NewRoms()));
    } else {
        std::vector<std::string> names;
        for (const auto& [name, items] : expected) {
            names.push_back(name);
            EXPECT_EQ(ReadZipItems(NewRoms() + name), items) << name;
        }
        // Compares the whole folder listing, so a zip that should not have been written fails the
        // test too, such as an alphaj.zip in the merged layout.
        EXPECT_EQ(FilesIn(NewRoms()), names);
    }
    EXPECT_FALSE(Exists(appDir + "Temp"));
    // One step for each set of the checked group: the Classic group has 6 sets, the same figure
    // the summary gives as its total. Checking the NeoGeo group as well makes it 8.
    EXPECT_EQ(window.steps, 6);
    EXPECT_EQ(window.progressTotal, -1);  // cleared at the end
    // The last status says what came of the run, and where a rebuild's zips are.
    EXPECT_EQ(window.status,
              expected.empty()
                  ? std::string("done: 3 sets missing, listed in Missing Games.txt")
                  : "done: " + std::to_string(expected.size()) + " zips in " + NewRoms());
    // A rebuild asks before it empties an existing output folder; this collection starts without
    // one, so no box may appear in any layout.
    EXPECT_TRUE(window.messages.empty());
    ASSERT_EQ(window.summaries.size(), 1u);
}

// The scan runs with quickScan on and off against one expected report, which holds both ways of
// scanning to the same result. The three rebuild layouts run with quickScan on only.
INSTANTIATE_TEST_SUITE_P(Outputs, OutputTest,
                         ::testing::Values(std::make_tuple(kScanOnlyItem, true),
                                           std::make_tuple(kScanOnlyItem, false),
                                           std::make_tuple(kMergedSplitItem, true),
                                           std::make_tuple(kMergedItem, true),
                                           std::make_tuple(kSplitItem, true)));

TEST_F(CollectionTest, ClassicRunShowsItsFiguresAndGivesTheControlsBack) {
    // The clock counts in days, so an hour is 1/24 and a minute 1/1440. The run starts at minute
    // 1438 of the day.
    clock = 23.0 / 24 + 58.0 / 1440;                                           // 23:58:00
    // The callback moves the clock while Start is still running, once this status is shown. Minute
    // 3.5 lies past midnight, so the end time is smaller than the start time.
    window.AtStatus("verifying rocketx.zip", [this] { clock = 3.5 / 1440; });  // 00:03:30
    Ctl().Start(ReportAll());

    // An ASSERT, not an EXPECT: the next line indexes the vector, which would be undefined
    // behaviour if no summary had been shown.
    ASSERT_EQ(window.summaries.size(), 1u);
    const SummaryFigures& f = window.summaries[0];
    // std::tie holds references to strings and make_tuple holds character pointers; the comparison
    // goes element by element through std::string's operator==, so it compares text, not
    // addresses.
    EXPECT_EQ(std::tie(f.classicTotal, f.classicFound, f.classicMissing),
              std::make_tuple("6", "3", "3"));
    // A group that was not checked shows "n/a", which keeps it apart from a group that was checked
    // and had nothing found ("0").
    EXPECT_EQ(std::tie(f.neoGeoTotal, f.neoGeoFound, f.neoGeoMissing),
              std::make_tuple("n/a", "n/a", "n/a"));
    EXPECT_EQ(f.processed, "6");
    // 2 minutes up to midnight plus 3.5 after it make 5:30. Subtracting the start from the end
    // without adding a day would give a negative time.
    EXPECT_EQ(f.elapsed, "0:05:30");
    EXPECT_TRUE(f.reportExists);
    EXPECT_EQ(f.reportPath, appDir + "Missing Games.txt");

    // The run must be over by the time Start returns here: Start and the timer are available
    // again, Stop and Pause are not.
    EXPECT_EQ(Ctl().State(), RunState::Idle);
    const ControlStates controls = Ctl().Controls(ReportAll());
    EXPECT_TRUE(controls.start);
    EXPECT_TRUE(controls.timerRunning);
    EXPECT_FALSE(controls.stop);
    EXPECT_FALSE(controls.pause);
    EXPECT_TRUE(window.SawStatus("creating missing ROM list"));
    // The free space is shown at the first block (then a few times a second) and when the
    // controls come back.
    EXPECT_GE(window.freeSpace.size(), 2u);
    // Looks at the last text only, the one left on show after the run.
    EXPECT_NE(window.freeSpace.back().find(" MB free"), std::string::npos);
}

// A source folder that does not exist is named before the run; with none left, the box says
// that every set will count as missing. The run still ends with its report.
TEST_F(CollectionTest, MissingSourceFoldersAreNamedAtStart) {
    // The path ends in a slash and the warning must quote it exactly as it was entered, slash
    // included.
    const std::string gone = root + "gone/";
    Ctl().RomPaths = {romDir, gone};
    Ctl().Start(ReportAll());
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].title, "Warning");
    EXPECT_EQ(window.messages[0].text, "Source folder \"" + gone + "\" does not exist.");
    EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::Completed);

    // The first warning is still recorded; without this the size check after the second run would
    // count 2.
    window.messages.clear();
    Ctl().RomPaths = {gone};
    Ctl().Start(ReportAll());
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].text,
              "Source folder \"" + gone +
                  "\" does not exist.\rNo source folder exists: every set will be counted as "
                  "missing.");
    // With no folder to search the run still completes and reports "0" found, not "n/a", because
    // the Classic group was checked.
    EXPECT_EQ(Ctl().Summary().classicFound, "0");

    // No warning when every folder is there.
    window.messages.clear();
    Ctl().RomPaths = {romDir};
    Ctl().Start(ReportAll());
    EXPECT_TRUE(window.messages.empty());
}

// A rebuild's summary counts the zips it wrote; a scan's leaves the figure out.
TEST_F(CollectionTest, SummaryCountsTheZipsWritten) {
    Options options = ReportAll();
    options.outputItem = kSplitItem;
    Ctl().Start(options);
    ASSERT_EQ(window.summaries.size(), 1u);
    EXPECT_EQ(window.summaries[0].zipsWritten, "3");
    EXPECT_EQ(FilesIn(NewRoms()).size(), 3u);
    // The second run is a scan, so the New ROMs folder the rebuild has just filled raises no
    // question.
    Ctl().Start(ReportAll());
    ASSERT_EQ(window.summaries.size(), 2u);
    // The second summary is appended after the first. The figure is an empty string, not "0", so
    // that a scan is not taken for a rebuild that wrote nothing.
    EXPECT_EQ(window.summaries[1].zipsWritten, "");
}

TEST_F(CollectionTest, WithoutTheMissingRomsOptionTheReportHoldsTheSectionOnly) {
    Ctl().Start(Options{});
    EXPECT_EQ(Report(), CrLf(ClassicSection()));
}

TEST_F(CollectionTest, BadDumpsAreListedOnlyWhenRequired) {
    Options options = ReportAll();
    options.badDumpsMustExist = false;
    Ctl().Start(options);
    // The section is the same as with bad dumps required: the same sets are lacking, and only the
    // list under the heading changes. In a ROM line the size is padded to 9 columns, so "8192"
    // takes 5 spaces and "16384" takes 4, and a blank line closes each set.
    EXPECT_EQ(Report(), CrLf(Concat({ClassicSection(),
                                     MissingRomsHeading(),
                                     {"[bigbout]", "9f3b2a10 8192     bb_2.bin", "", "[rocketxj]",
                                      "5e0a1c77 16384    rx_j1.bin", "", "[spacecl]",
                                      "33333333 256      sc_1.bin", ""}})));
}

TEST_F(CollectionTest, NeoGeoRunReportsTheNeoGeoGroupAlone) {
    Options options = ReportAll();
    // Classic is on by default, so ticking NeoGeo alone would run both groups.
    options.classic = false;
    options.neoGeo = true;
    Ctl().Start(options);
    // The BIOS ROM of the NeoGeo set is never listed in the NeoGeo pass.
    EXPECT_EQ(Report(), CrLf(Concat({NeoGeoSection(),
                                     MissingRomsHeading(),
                                     {"[fightx]", "44444444 1024     fx_p1.rom", ""}})));
    ASSERT_EQ(window.summaries.size(), 1u);
    const SummaryFigures& f = window.summaries[0];
    EXPECT_EQ(std::tie(f.classicTotal, f.classicFound, f.classicMissing),
              std::make_tuple("n/a", "n/a", "n/a"));
    EXPECT_EQ(std::tie(f.neoGeoTotal, f.neoGeoFound, f.neoGeoMissing),
              std::make_tuple("2", "1", "1"));
    EXPECT_EQ(f.processed, "2");
}

TEST_F(CollectionTest, TwoGroupRunReportsBothPassesWithOneProgressDisplay) {
    Options options = ReportAll();
    options.neoGeo = true;
    Ctl().Start(options);
    // Both sections come first, then a single heading with the missing ROMs of both passes under
    // it, Classic before NeoGeo.
    EXPECT_EQ(Report(), CrLf(Concat({ClassicSection(),
                                     NeoGeoSection(),
                                     MissingRomsHeading(),
                                     ClassicMissingRoms(),
                                     {"[fightx]", "44444444 1024     fx_p1.rom", ""}})));
    // The two passes share one progress display: it is set up once and its length is the sum of
    // both groups, 6 + 2 = 8. Setting it up for each pass would send the bar back to the start
    // halfway.
    EXPECT_EQ(window.setups, 1);
    EXPECT_EQ(window.steps, 8);
    ASSERT_EQ(window.summaries.size(), 1u);
    const SummaryFigures& f = window.summaries[0];
    EXPECT_EQ(std::tie(f.classicTotal, f.classicMissing, f.neoGeoTotal, f.neoGeoMissing),
              std::make_tuple("6", "3", "2", "1"));
    EXPECT_EQ(f.processed, "8");
}

TEST_F(CollectionTest, ScanOnlyLeavesAnExistingNewRomsFolderAlone) {
    support::MakeFolders(NewRoms());
    support::WriteFile(NewRoms() + "keep.zip", "mine");
    // The default options only scan, so a folder that already exists must neither raise the
    // question nor lose a file.
    Ctl().Start(Options{});
    EXPECT_TRUE(window.messages.empty());
    EXPECT_EQ(support::ReadFile(NewRoms() + "keep.zip"), "mine");
}

// The warning names the folder and the files it holds, those in its set folders too (a link
// to a folder is not followed, and stays).
TEST_F(CollectionTest, NewRomsWarningAnsweredOkEmptiesTheFolder) {
    // Makes New ROMs as well as the set folder in it, so that the count has to reach into
    // subfolders.
    support::MakeFolders(NewRoms() + "kinst");
    support::WriteFile(NewRoms() + "old.zip", "old");
    support::WriteFile(NewRoms() + "kinst/kinst.chd", "disk");
    support::MakeFolders(root + "elsewhere");
    support::WriteFile(root + "elsewhere/a.zip", "not counted");
    // The count in the warning must be 2: old.zip and kinst/kinst.chd. Following this link would
    // add a.zip and make it 3.
    ASSERT_EQ(::symlink((root + "elsewhere").c_str(), (NewRoms() + "link").c_str()), 0);
    Options options;
    options.outputItem = kMergedItem;
    Ctl().Start(options);
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].title, "Warning");
    EXPECT_EQ(window.messages[0].text,
              "The folder \"" + NewRoms() +
                  "\" already exists and holds 2 files: its current contents will be lost if "
                  "you proceed!");
    EXPECT_EQ(window.messages[0].buttons, MessageButtons::OkCancel);
    EXPECT_TRUE(window.SawStatus("emptying New ROMs/"));
    // old.zip and the whole kinst folder are gone, the link is still there, and the two zips of
    // the merged layout are new.
    EXPECT_EQ(FilesIn(NewRoms()), (std::vector<std::string>{"alpha.zip", "link", "rocketx.zip"}));
    EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::Completed);
}

TEST_F(CollectionTest, NewRomsWarningAnsweredCancelChangesNothing) {
    support::MakeFolders(NewRoms());
    support::WriteFile(NewRoms() + "old.zip", "old");
    support::WriteFile(appDir + "Missing Games.txt", "last run");
    // Has to be set before Start, which asks the question and reads the answer while it runs.
    window.answer = MessageAnswer::Cancel;
    Options options;
    options.outputItem = kSplitItem;
    Ctl().Start(options);
    EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::Cancelled);
    EXPECT_EQ(Ctl().State(), RunState::Idle);
    EXPECT_EQ(FilesIn(NewRoms()), std::vector<std::string>{"old.zip"});
    // The question comes before the old report is touched, so cancelling leaves the last run's
    // report readable.
    EXPECT_EQ(Report(), "last run");
    // No progress display was set up, and the only status shown is the empty one: the run was
    // given up before any work began.
    EXPECT_EQ(window.setups, 0);
    EXPECT_EQ(window.statuses, std::vector<std::string>{""});
    EXPECT_TRUE(window.summaries.empty());
}

TEST_F(RunTest, ResourceFileWithoutGamesShowsOneMessageAndStaysIdle) {
    WriteResource("");
    Ctl().Start(Options{});
    const std::string empty = "\"" + appDir + "Setwright.res\" is empty.";
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].text, empty);
    // The load is shown while it lasts, and the status is cleared before the first box.
    const auto loading =
        std::find(window.events.begin(), window.events.end(), "status:loading resource file");
    ASSERT_NE(loading, window.events.end());
    // Guards the two reads after the loading entry; the event log must hold at least that entry
    // and two more.
    ASSERT_GE(window.events.end() - loading, 3);
    // The events keep statuses and messages in one sequence, which proves an order that the
    // separate lists cannot: loading, then the cleared status, then the box.
    EXPECT_EQ(*(loading + 1), "status:");
    EXPECT_EQ(*(loading + 2), "message:Error|" + empty + "|2|0");
    EXPECT_EQ(window.messages[0].title, "Error");
    EXPECT_EQ(window.messages[0].icon, MessageIcon::Error);
    EXPECT_EQ(Ctl().State(), RunState::Idle);
    // NotStarted sets a refusal at load time apart from Failed, which a run ends with when a file
    // or folder cannot be written.
    EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::NotStarted);
    EXPECT_EQ(window.setups, 0);
    EXPECT_GT(window.controlsChanged, 0);
    EXPECT_TRUE(Ctl().Controls(Options{}).timerRunning);
}

TEST_F(CollectionTest, NeoGeoCheckedWithoutNeoGeoGamesDoesNotStart) {
    // Keeps the text before the first NeoGeo game. If the marker were missing, find would give
    // npos and substr the whole text, and the test would fail because the run starts.
    WriteResource(std::string(kResourceText)
                      .substr(0, std::string(kResourceText).find("game (\n\tname fightx")));
    Options options;
    options.neoGeo = true;
    Ctl().Start(options);
    // Classic stays ticked and has its games, yet one ticked group without games is enough to
    // refuse the whole run.
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].text, "No NeoGeo games were found in the resource file.");
    EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::NotStarted);
}

// A database of NeoGeo games alone, checked as Classic: the box says how many NeoGeo games it
// holds and how to check them, whether the NeoGeo group is ticked too or not.
TEST_F(CollectionTest, NeoGeoGamesAloneCheckedAsClassicPointToTheNeoGeoGroup) {
    const std::string text(kResourceText);
    // Keeps the text from the first NeoGeo game on, the 2 sets the message counts. If the marker
    // were missing, substr would throw std::out_of_range.
    WriteResource(text.substr(text.find("game (\n\tname fightx")));
    const struct {
        bool neoGeo;
        std::string hint;
    } cases[] = {
        {false, "tick \"NeoGeo\" to check the NeoGeo group (--neogeo)."},
        {true, "untick \"Classic\" to check the NeoGeo group alone (--neogeo without --classic)."},
    };
    for (const auto& c : cases) {
        // Clears every record at once, so each case can expect exactly one message. The window
        // object itself stays the same; only its contents are replaced.
        window = RecordingWindow{};
        Options options;
        options.neoGeo = c.neoGeo;
        Ctl().Start(options);
        ASSERT_EQ(window.messages.size(), 1u);
        EXPECT_EQ(window.messages[0].title, "Error");
        EXPECT_EQ(
            window.messages[0].text,
            "No Classic games were found in the resource file, but 2 NeoGeo games: " + c.hint);
        EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::NotStarted);
    }
    // Checked as NeoGeo alone, it runs.
    window = RecordingWindow{};
    Options neoGeo;
    neoGeo.classic = false;
    neoGeo.neoGeo = true;
    Ctl().Start(neoGeo);
    EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
}

TEST_F(CollectionTest, ResourceFileReplacedBetweenRunsIsLoadedAgain) {
    Ctl().Start(Options{});
    ASSERT_EQ(Report(), CrLf(ClassicSection()));
    // Only the alpha family: a file of another size.
    const std::string text(kResourceText);
    // Leaves alpha and alphaj, both of which the collection has complete, hence "0 of 2" below.
    // The same controller runs again, so lists kept from the first run would still report on 6
    // sets.
    WriteResource(text.substr(0, text.find("game (\n\tname bigbout")));
    Ctl().Start(Options{});
    const std::string title = "Classic : 0 of 2 sets are missing or incomplete.";
    // The rules above and below the title are as long as the title itself, so they are built from
    // its size.
    EXPECT_EQ(Report(), CrLf({std::string(title.size(), '-'), title, std::string(title.size(), '-'),
                              "", "", ""}));
}

TEST_F(CollectionTest, FolderThatCannotBeCreatedEndsTheRunWithAnErrorBox) {
    // NewRoms() ends in a slash, which has to come off to name a plain file at the place where the
    // folder should go.
    support::WriteFile(NewRoms().substr(0, NewRoms().size() - 1), "a file in the way");
    support::WriteFile(appDir + "Missing Games.txt", "last run");
    Options options;
    options.outputItem = kMergedItem;
    Ctl().Start(options);

    EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::Failed);
    EXPECT_EQ(Ctl().State(), RunState::Idle);
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].title, "Error");
    EXPECT_EQ(window.messages[0].icon, MessageIcon::Error);
    EXPECT_EQ(window.messages[0].buttons, MessageButtons::Ok);
    EXPECT_NE(window.messages[0].text.find(appDir + "New ROMs"), std::string::npos)
        << window.messages[0].text;
    EXPECT_NE(window.messages[0].text.find("is not a folder"), std::string::npos);
    // Refused at Start, before anything was deleted.
    EXPECT_EQ(Report(), "last run");
    // From here on, the checks show that the refused run left no trace: no scratch folder, no
    // summary, no status and no progress.
    EXPECT_FALSE(Exists(appDir + "Temp"));
    EXPECT_TRUE(window.summaries.empty());
    EXPECT_EQ(window.status, "");
    EXPECT_EQ(window.progressTotal, -1);
    EXPECT_EQ(window.steps, 0);
    const ControlStates controls = Ctl().Controls(options);
    EXPECT_TRUE(controls.start);
    EXPECT_FALSE(controls.stop);
    // The next run works once the way is clear.
    std::filesystem::remove(NewRoms().substr(0, NewRoms().size() - 1));
    // The same controller is started again, so a failed run must leave nothing in it that blocks
    // the next. The first error box is still recorded, so only the outcome is checked.
    Ctl().Start(options);
    EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::Completed);
}

TEST_F(CollectionTest, ReportThatCannotBeWrittenEndsTheRunWithAnErrorBox) {
    // Opening a path for writing fails when it is a folder, so the failure shows up in the report
    // and not in the output folder.
    support::MakeFolders(appDir + "Missing Games.txt");  // a folder where the file goes
    Ctl().Start(Options{});
    EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::Failed);
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].title, "Error");
    EXPECT_NE(window.messages[0].text.find("Missing Games.txt"), std::string::npos);
    // A run that fails shows its error box in place of the summary, never both.
    EXPECT_TRUE(window.summaries.empty());
    EXPECT_EQ(Ctl().State(), RunState::Idle);
}

// The listing gives a set the name "..", which as the last part of a path means the parent folder.
// The run must complete and leave no Temp folder.
TEST_F(RunTest, UnsafeSetNameNeverBecomesAScratchFolder) {
    WriteResource(
        "game (\n\tname ..\n\tdescription \"Up\"\n\trom ( name u.rom size 64 crc 12345678 )\n)\n");
    support::MakeFolders(root + "escape");
    Options options;
    options.quickScan = false;
    Ctl().Start(options);
    EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::Completed);
    EXPECT_FALSE(Exists(root + "escape/u.rom"));
    EXPECT_FALSE(Exists(appDir + "Temp"));
}

}  // namespace
}  // namespace sw::test

namespace sw::test {
namespace {

TEST_F(CollectionTest, CreateResourceFileWithoutMameShowsTheCauseAndKeepsTheLists) {
    Ctl().Start(Options{});
    // The lists have to be loaded first, or the check at the end that they were kept would prove
    // nothing.
    ASSERT_TRUE(Ctl().ListsInMemory());
    EXPECT_FALSE(Ctl().MameExists());
    EXPECT_FALSE(Ctl().Controls(Options{}).createResourceFile);
    EXPECT_FALSE(Ctl().CreateResourceFile());
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].title, "Error");
    // A failed attempt must leave both the resource file on disk and the lists loaded from it as
    // they were, so the next run can still use them.
    EXPECT_TRUE(Ctl().ResourceFileExists());
    EXPECT_TRUE(Ctl().ListsInMemory());
}

TEST_F(CollectionTest, CreateResourceFileDropsTheListsSoTheNextStartLoadsTheNewFile) {
    Ctl().Start(Options{});
    support::WriteFile(root + "listing.txt",
                       "game (\n\tname solo\n\trom ( name s.rom size 64 crc 01020304 )\n)\n");
    // A shell script stands in for mame: called with -listinfo it prints the listing prepared
    // above, and with any other first argument it exits with an error status. The single quotes
    // keep a path with spaces in one piece.
    support::WriteFile(appDir + "mame",
                       "#!/bin/sh\n[ \"$1\" = -listinfo ] && exec cat '" + root + "listing.txt'\n");
    // The script can be run as a program only once its execute bits are set; writing the file does
    // not set them.
    chmod((appDir + "mame").c_str(), 0755);
    EXPECT_TRUE(Ctl().MameExists());
    // The waiting form is used because the checks below need the new file in place. error() is
    // evaluated only if the assertion fails, when there is an error to read.
    const Result<std::string> made = Ctl().CreateResourceFileAndWait();
    ASSERT_TRUE(made) << made.error();
    EXPECT_FALSE(Ctl().ListsInMemory());
    Ctl().Start(Options{});
    // The new listing has one set, solo, whose ROM the collection lacks: 1 of 1. Lists left from
    // the first run would give 3 of 6.
    const std::string title = "Classic : 1 of 1 sets are missing or incomplete.";
    EXPECT_NE(Report().find(title), std::string::npos) << Report();
}

}  // namespace
}  // namespace sw::test
