// Runs that check blocks on several cores leave exactly what a run on one core leaves: the same
// report and the same zips, byte for byte, also when Stop, Pause or a failure comes while later
// blocks are being checked.

#include <gtest/gtest.h>

#include <map>

#include "run_fixture.h"
#include "support/collection.h"
#include "support/test_data.h"

namespace sw::test {
namespace {

// The files a run leaves: the report and every zip of "New ROMs", by name.
using Leftovers = std::map<std::string, std::string>;

class ParallelRunTest : public RunTest {
  protected:
    void SetUp() override {
        support::CollectionOptions options;
        options.maxSets = 400;
        options.missingSetFraction = 0.1;
        options.missingRomFraction = 0.03;
        options.sizeCap = 300;
        options.seed = 11;
        const support::Collection collection =
            support::BuildCollection(support::DataFileText("mame-0.37b5.dat"), romDir, options);
        WriteResource(collection.resourceText);
        // A parent in the middle of the run, complete in its zip.
        for (std::size_t i = collection.sets.size() / 2; i < collection.sets.size(); ++i) {
            const support::CollectionSet& set = collection.sets[i];
            if (set.parent.empty() && set.zipWritten && set.left.empty()) {
                middle = set.name;
                break;
            }
        }
        ASSERT_FALSE(middle.empty());
    }

    Leftovers Left() const {
        Leftovers files;
        if (Exists(appDir + "Missing Games.txt")) {
            files["report"] = support::ReadFile(appDir + "Missing Games.txt");
        }
        for (const std::string& name : FilesIn(NewRoms())) {
            files[name] = support::ReadFile(NewRoms() + name);
        }
        return files;
    }

    // A run of `options` on `jobs` cores from a clean folder; `script` may set window actions.
    Leftovers Run(const Options& options, int jobs,
                  const std::function<void(Controller&)>& script = {}) {
        std::filesystem::remove_all(NewRoms());
        std::filesystem::remove(appDir + "Missing Games.txt");
        controller.reset();
        window = support::RecordingWindow{};
        Ctl().SetJobs(jobs);
        if (script) {
            script(Ctl());
        }
        Ctl().Start(options);
        if (Ctl().State() == RunState::Paused) {
            Ctl().PauseResume();
        }
        outcome = Ctl().LastOutcome();
        return Left();
    }

    static Options Output(int item) {
        Options options;
        options.outputItem = item;
        options.saveMissingList = true;
        return options;
    }

    RunOutcome outcome = RunOutcome::None;
    std::string middle;
};

TEST_F(ParallelRunTest, SameReportAndZipsOnOneCoreAndOnMany) {
    Options fullScan;
    fullScan.quickScan = false;
    fullScan.saveMissingList = true;
    for (const Options& options :
         {Options{}, fullScan, Output(kMergedItem), Output(kSplitItem), Output(kMergedSplitItem)}) {
        SCOPED_TRACE(options.outputItem);
        const Leftovers one = Run(options, 1);
        EXPECT_EQ(outcome, RunOutcome::Completed);
        ASSERT_TRUE(one.count("report"));
        const std::vector<std::string> statuses = window.statuses;
        const int steps = window.steps;
        for (int jobs : {2, 8}) {
            SCOPED_TRACE(jobs);
            EXPECT_EQ(Run(options, jobs), one);
            EXPECT_EQ(outcome, RunOutcome::Completed);
            // What was shown, and in which order, is what one core showed.
            EXPECT_EQ(window.statuses, statuses);
            EXPECT_EQ(window.steps, steps);
        }
    }
}

// Stop and Pause pressed in the middle of the run, while the blocks after the one in hand are
// being checked: the blocks checked ahead are taken back, as if they had never been started.
TEST_F(ParallelRunTest, StopAndPauseWhileLaterBlocksAreInFlight) {
    struct Case {
        const char* what;
        std::function<void(Controller&)> press;
        RunOutcome outcome;
    } cases[] = {
        {"stop",
         [this](Controller& c) {
             window.AtStatus("unzipping " + middle + ".zip", [&c] { c.Stop(); });
         },
         RunOutcome::Stopped},
        {"pause, then resume",
         [this](Controller& c) {
             window.AtStatus("unzipping " + middle + ".zip", [&c] { c.PauseResume(); });
         },
         RunOutcome::Completed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Leftovers one = Run(Output(kSplitItem), 1, c.press);
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_FALSE(one.empty());
        EXPECT_EQ(Run(Output(kSplitItem), 8, c.press), one);
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_FALSE(Exists(appDir + "Temp/work"));
    }
}

// A block that fails ends the run with its error; the blocks before it keep their zips, those
// after it (already checked on other cores) leave nothing.
TEST_F(ParallelRunTest, FailureInOneBlockTakesBackTheBlocksAfterIt) {
    auto blockZip = [this](Controller&) {
        support::MakeFolders(NewRoms() + middle + ".zip/in the way");
    };
    const Leftovers one = Run(Output(kSplitItem), 1, blockZip);
    ASSERT_EQ(outcome, RunOutcome::Failed);
    const std::string error = Ctl().LastError();
    EXPECT_NE(error.find(middle + ".zip"), std::string::npos) << error;
    const Leftovers many = Run(Output(kSplitItem), 8, blockZip);
    EXPECT_EQ(outcome, RunOutcome::Failed);
    EXPECT_EQ(Ctl().LastError(), error);
    EXPECT_EQ(many, one);
    EXPECT_FALSE(one.count("report"));
}

}  // namespace
}  // namespace sw::test
