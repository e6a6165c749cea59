// The block pipeline seen from a whole run: Stop and Pause hand out no block after the press at
// any number of jobs while the window keeps handling input, a paused run redoes nothing, New
// ROMs only ever holds zips of committed blocks (also after SIGKILL), and refused threads.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <system_error>

#include "collection_fixture.h"
#include "run/block_pipeline.h"
#include "run/output_items.h"
#include "support/crc_forge.h"
#include "support/refusing_threads.h"

namespace sw::test {
namespace {

// Counts the chances to handle input once `Watch` was called.
class CountingWindow : public RecordingWindow {
  public:
    void Watch() { watching = true; }
    void ProcessEvents() override {
        if (watching) {
            ++callsWatched;
        }
        RecordingWindow::ProcessEvents();
    }
    bool watching = false;
    int callsWatched = 0;
};

Options Split() {
    Options options;
    options.outputItem = kSplitItem;
    options.compressionLevel = 9;
    return options;
}

// A program folder whose first set is small and whose later sets are slow to rebuild: a Stop
// pressed in the first block finds the workers deep inside the later ones. Small sets follow,
// more than one job's pipeline holds, so that a run on one job still has blocks to hand out
// when the press comes.
class SlowBlocksTest : public ::testing::Test {
  protected:
    static constexpr int kLargeSets = 10;
    static constexpr int kSmallSetsAfter = 80;
    static constexpr std::uint64_t kLargeSize = 12u << 20;

    void SetUp() override {
        std::string resource;
        for (int i = 0; i <= kLargeSets + kSmallSetsAfter; ++i) {
            const std::string name = "s" + std::to_string(100 + i);
            const bool large = i > 0 && i <= kLargeSets;
            const std::uint64_t size = large ? kLargeSize : 1024;
            const std::uint32_t crc = support::ForgeableCrc(0x10203040u + i, size);
            char line[160];
            std::snprintf(line, sizeof line,
                          "game (\n\tname %s\n\tdescription \"Set %d\"\n\trom ( name %s.bin size "
                          "%llu crc %08x )\n)\n",
                          name.c_str(), i, name.c_str(), static_cast<unsigned long long>(size),
                          crc);
            resource += line;
            support::WriteZip(
                romDir + name + ".zip",
                {{name + ".bin", support::ForgeCompressibleRomData(crc, size, 5u + i)}}, 1);
        }
        support::WriteFile(appDir + "Setwright.res", resource);
    }

    struct Press {
        std::size_t handedOutAtPress = 0;  // blocks handed out when Stop or Pause was pressed
        std::size_t handedOutAtEnd = 0;    // ... and when Start came back
        int inputAfterPress = 0;           // the window's chances to handle input since
        RunState state = RunState::Idle;
    };

    // A run on `jobs` in which Stop (or Pause) is pressed at the first block's status text.
    Press PressDuringTheFirstBlock(int jobs, bool pause) {
        std::filesystem::remove_all(appDir + "New ROMs");
        CountingWindow window;
        Controller controller(window, appDir, "");
        controller.RomPaths = {romDir};
        controller.SetJobs(jobs);
        Press press;
        window.AtStatus("unzipping s100.zip", [&] {
            // A moment for the workers to get well into the large blocks after it (whatever
            // they have reached, the outcome is the same).
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            press.handedOutAtPress = controller.BlocksHandedOut();
            window.Watch();
            pause ? controller.PauseResume() : controller.Stop();
        });
        controller.Start(Split());
        press.handedOutAtEnd = controller.BlocksHandedOut();
        press.inputAfterPress = window.callsWatched;
        press.state = controller.State();
        if (controller.State() == RunState::Paused) {
            controller.Stop();
        }
        EXPECT_FALSE(Exists(appDir + "Temp/work"));
        // Only the block in hand was committed.
        EXPECT_EQ(FilesIn(appDir + "New ROMs"), std::vector<std::string>{"s100.zip"});
        return press;
    }

    support::TempFolder folder_{"sw-slow"};
    std::string appDir = folder_.Path() + "app/";
    std::string romDir = folder_.Path() + "roms/";

  public:
    SlowBlocksTest() {
        std::filesystem::create_directories(appDir);
        std::filesystem::create_directories(romDir);
    }
};

// Once Stop or Pause is pressed, no block goes to the workers any more (on one job the
// pipeline is full at the press, with blocks still to hand out), and the window goes on
// handling input until the run has wound down.
TEST_F(SlowBlocksTest, StopAndPauseHandOutNoMoreBlocksAndKeepHandlingInput) {
    for (const int jobs : {1, 8}) {
        for (const bool pause : {false, true}) {
            SCOPED_TRACE((pause ? "pause, " : "stop, ") + std::to_string(jobs) + " jobs");
            const Press press = PressDuringTheFirstBlock(jobs, pause);
            EXPECT_EQ(press.state, pause ? RunState::Paused : RunState::Idle);
            if (jobs == 1) {
                // The pipeline was full: blocks were left to hand out.
                EXPECT_LT(press.handedOutAtPress, std::size_t{1 + kLargeSets + kSmallSetsAfter});
            }
            EXPECT_GT(press.handedOutAtPress, 0u);
            EXPECT_EQ(press.handedOutAtEnd, press.handedOutAtPress);
            EXPECT_GE(press.inputAfterPress, 1);
        }
    }
}

class PipelineRunTest : public CollectionTest {
  protected:
    // Whether a block's staging folder holds the zip.
    bool StagedZipThere(const std::string& zip) {
        for (const std::string& block : FilesIn(appDir + "Temp/work")) {
            if (Exists(appDir + "Temp/work/" + block + "/out/" + zip)) {
                return true;
            }
        }
        return false;
    }
};

// The blocks finished ahead of a pause stay staged and are committed after Resume: each block
// is checked once, and the run leaves what a run on one job leaves.
TEST_F(PipelineRunTest, PausedRunRedoesNothingAfterResume) {
    Options options = Split();
    options.saveMissingList = true;
    Ctl().SetJobs(1);
    Ctl().Start(options);
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed);
    const std::size_t blocks = Ctl().Tally().blocksChecked;
    const std::string report = Report();
    std::map<std::string, std::string> zips;
    for (const std::string& name : FilesIn(NewRoms())) {
        zips[name] = support::ReadFile(NewRoms() + name);
    }

    controller.reset();
    window = RecordingWindow{};
    Ctl().SetJobs(8);
    std::vector<std::string> stagedAtPause;
    window.AtStatus("unzipping alpha.zip", [this, blocks] {
        // The rest is checked meanwhile, this block too (its worker needs nothing of this
        // thread): wait until every block has run whole, rocketx's zip staged and read back,
        // however long a loaded machine takes (the limit only keeps a fault from hanging the
        // suite). Every block is handed out by now: they are fewer than the pipeline holds.
        const auto began = std::chrono::steady_clock::now();
        while ((Ctl().ChecksRunWhole() < blocks || !StagedZipThere("rocketx.zip")) &&
               std::chrono::steady_clock::now() - began < std::chrono::minutes(5)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Ctl().PauseResume();
    });
    Ctl().Start(options);
    ASSERT_EQ(Ctl().State(), RunState::Paused);
    EXPECT_EQ(FilesIn(NewRoms()), (std::vector<std::string>{"alpha.zip", "alphaj.zip"}));
    for (const std::string& block : FilesIn(appDir + "Temp/work")) {
        for (const std::string& zip : FilesIn(appDir + "Temp/work/" + block + "/out")) {
            stagedAtPause.push_back(zip);
        }
    }
    EXPECT_EQ(stagedAtPause, std::vector<std::string>{"rocketx.zip"});
    Ctl().PauseResume();
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed);
    EXPECT_EQ(Ctl().Tally().blocksChecked, blocks);
    EXPECT_EQ(Report(), report);
    std::map<std::string, std::string> after;
    for (const std::string& name : FilesIn(NewRoms())) {
        after[name] = support::ReadFile(NewRoms() + name);
    }
    EXPECT_EQ(after, zips);
}

// A system that grants fewer threads than asked: the run goes on with those it got and says
// so; one that grants none ends the run with an Error, touching nothing.
TEST_F(PipelineRunTest, RefusedThreadsAreAWarningOrAnError) {
    for (const int granted : {3, 0}) {
        SCOPED_TRACE(granted);
        controller.reset();
        window = RecordingWindow{};
        std::filesystem::remove_all(NewRoms());
        Ctl().SetJobs(8);
        Ctl().SetThreadStarter(support::RefuseThreadsFrom(granted + 1));
        Ctl().Start(Split());
        ASSERT_FALSE(window.messages.empty());
        const ShownMessage& message = window.messages.back();
        EXPECT_NE(message.text.find("Resource temporarily unavailable"), std::string::npos)
            << message.text;
        if (granted > 0) {
            EXPECT_EQ(message.title, "Warning");
            EXPECT_NE(message.text.find("Only 3 of 8 threads"), std::string::npos) << message.text;
            EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::Completed);
            EXPECT_EQ(FilesIn(NewRoms()),
                      (std::vector<std::string>{"alpha.zip", "alphaj.zip", "rocketx.zip"}));
        } else {
            EXPECT_EQ(message.title, "Error");
            EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::Failed);
            EXPECT_FALSE(Exists(NewRoms()));
        }
        EXPECT_FALSE(Exists(appDir + "Temp"));
    }
}

// The run's threads follow the jobs, not the machine's cores: one job asks for one worker and
// one thread to build the index on. Whichever thread of a run on two jobs the system refuses,
// alone or with every later one, the run ends as one with every thread does; none ends the
// process. (The first is a worker's: refused, the pipeline starts none, as a system that refuses
// one thread refuses the next.)
TEST_F(PipelineRunTest, RefusedThreadAnywhereLeavesTheSameRun) {
    Options options = Split();
    options.saveMissingList = true;
    auto counts = std::make_shared<support::ThreadCounts>();
    Ctl().SetJobs(1);
    Ctl().SetThreadStarter(support::CountingThreads(counts));
    Ctl().Start(options);
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed);
    EXPECT_EQ(counts->asked.load(), 2);
    const std::string report = Report();
    std::map<std::string, std::string> zips;
    for (const std::string& name : FilesIn(NewRoms())) {
        zips[name] = support::ReadFile(NewRoms() + name);
    }

    controller.reset();
    counts = std::make_shared<support::ThreadCounts>();
    Ctl().SetJobs(2);
    std::filesystem::remove_all(NewRoms());  // no emptying: the first thread asked is a worker
    Ctl().SetThreadStarter(support::CountingThreads(counts));
    Ctl().Start(options);
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed);
    const int asked = counts->asked;
    for (int k = 2; k <= asked; ++k) {
        for (const bool later : {false, true}) {
            SCOPED_TRACE("thread " + std::to_string(k) + (later ? " on" : " alone") + " refused");
            controller.reset();
            window = RecordingWindow{};
            std::filesystem::remove_all(NewRoms());
            Ctl().SetJobs(2);
            Ctl().SetThreadStarter(later ? support::RefuseThreadsFrom(k)
                                         : support::RefuseThread(k));
            Ctl().Start(options);
            ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed) << Ctl().LastError();
            EXPECT_EQ(Report(), report);
            std::map<std::string, std::string> after;
            for (const std::string& name : FilesIn(NewRoms())) {
                after[name] = support::ReadFile(NewRoms() + name);
            }
            EXPECT_EQ(after, zips);
        }
    }
}

// A run killed at any moment leaves in New ROMs only zips of committed blocks: whole, as a full
// run writes them, and of the first blocks of the run, in order (only the last of them may
// lack some of its zips: it was being committed).
TEST_F(PipelineRunTest, KilledRunLeavesOnlyZipsOfCommittedBlocks) {
    // More blocks than the small collection has: copies of the alpha family under new names.
    std::string resource;
    std::vector<std::vector<std::string>> blockZips;
    for (int i = 0; i < 60; ++i) {
        const std::string parent = "p" + std::to_string(100 + i);
        const std::string clone = parent + "j";
        resource += "game (\n\tname " + parent + "\n\tdescription \"P\"\n\trom ( name a.rom size " +
                    "1024 crc a1a1a1a1 )\n\trom ( name b.rom size 2048 crc b2b2b2b2 )\n)\n";
        resource += "game (\n\tname " + clone + "\n\tdescription \"C\"\n\tcloneof " + parent +
                    "\n\tromof " + parent + "\n\trom ( name d.rom size 1024 crc d4d4d4d4 )\n)\n";
        WriteZip(parent, {kA, kB});
        WriteZip(clone, {kD});
        blockZips.push_back({parent + ".zip", clone + ".zip"});
    }
    WriteResource(resource);
    Options options = Split();
    Ctl().SetJobs(1);
    Ctl().Start(options);
    ASSERT_EQ(Ctl().LastOutcome(), RunOutcome::Completed);
    std::map<std::string, std::string> full;
    for (const std::string& name : FilesIn(NewRoms())) {
        full[name] = support::ReadFile(NewRoms() + name);
    }
    ASSERT_EQ(full.size(), 120u);
    controller.reset();

    for (int delayMs : {5, 20, 40, 70, 100, 150, 250}) {
        SCOPED_TRACE(delayMs);
        std::filesystem::remove_all(NewRoms());
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            support::RecordingWindow quiet;
            Controller run(quiet, appDir, "");
            run.RomPaths = {romDir};
            run.SetJobs(8);
            run.Start(options);
            _exit(0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        std::set<std::string> left;
        for (const std::string& name : FilesIn(NewRoms())) {
            ASSERT_TRUE(full.count(name)) << name;
            EXPECT_EQ(support::ReadFile(NewRoms() + name), full[name]) << name;
            left.insert(name);
        }
        // The blocks with zips there come first, each whole but the last.
        std::size_t touched = 0;
        for (std::size_t b = 0; b < blockZips.size(); ++b) {
            for (const std::string& zip : blockZips[b]) {
                if (left.count(zip)) {
                    touched = b + 1;
                }
            }
        }
        for (std::size_t b = 0; b + 1 < touched; ++b) {
            for (const std::string& zip : blockZips[b]) {
                EXPECT_TRUE(left.count(zip)) << zip << " missing before a later block's zips";
            }
        }
    }
}

}  // namespace
}  // namespace sw::test
