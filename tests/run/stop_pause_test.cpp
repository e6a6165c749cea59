// Stop, Pause, Resume and the close box, pressed while the window handles input during a run,
// against the transition table of the run states.

#include "collection_fixture.h"
#include "run/output_items.h"

namespace sw::test {
namespace {

// Both flags go beyond the defaults, so the report gains the missing-ROM section after the set
// section. The pause test uses this to check that both sections come out whole when a run is
// interrupted half-way.
Options ReportAllOptions() {
    Options options;
    options.badDumpsMustExist = true;
    options.saveMissingList = true;
    return options;
}

// Start works synchronously here: it returns when the run has ended or paused, so presses during a
// run come from actions scripted on a status text or an event call. The checks after Start then
// see the settled state, and a second PauseResume or a Stop continues from there.
class StopPauseTest : public CollectionTest {
  protected:
    // Checks, at every change of the controls, that Stop and Pause follow the run state.
    void WatchControls(const Options& options) {
        // The options are captured by value because callers pass temporaries such as Options{},
        // which are gone by the time the hook fires during Start.
        window.onControlsChanged = [this, options] {
            const ControlStates c = Ctl().Controls(options);
            switch (Ctl().State()) {
                case RunState::Running:
                // A pending stop leaves both buttons enabled: Stop may be pressed again, and Pause
                // may still replace the stop.
                case RunState::StopRequested:
                    EXPECT_TRUE(c.stop && c.pause && !c.start && !c.timerRunning);
                    EXPECT_EQ(c.pauseCaption, "Pause");
                    break;
                // A pending pause disables both buttons until the block in hand is done, so the
                // window offers no way to take it back.
                case RunState::PauseRequested:
                    EXPECT_TRUE(!c.stop && !c.pause && !c.start && !c.timerRunning);
                    break;
                case RunState::Paused:
                    EXPECT_TRUE(c.stop && c.pause && !c.start);
                    EXPECT_EQ(c.pauseCaption, "Resume");
                    break;
                case RunState::Idle:
                    EXPECT_EQ(c.pauseCaption, "Pause");
                    EXPECT_FALSE(c.stop || c.pause);
                    break;
            }
        };
    }
    // Holds for a stop at any point of a run, whether it was running or paused. Only the start of
    // the last status is compared, since its tail depends on what the run had written.
    void ExpectStoppedRun() {
        EXPECT_EQ(Ctl().State(), RunState::Idle);
        EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::Stopped);
        EXPECT_FALSE(Exists(appDir + "Missing Games.txt"));
        EXPECT_TRUE(window.summaries.empty());
        // The last status says that the old report is gone and no new one was written.
        EXPECT_EQ(window.status.rfind("stopped: no report written", 0), 0u) << window.status;
        EXPECT_EQ(window.progressTotal, -1);
        const ControlStates c = Ctl().Controls(Options{});
        EXPECT_TRUE(c.start && c.timerRunning && !c.stop && !c.pause);
    }
};

TEST_F(StopPauseTest, StopDuringABlockFinishesTheBlockThenEndsTheRun) {
    Options options;
    options.outputItem = kMergedItem;  // the block in hand is written before the run ends
    WatchControls(options);
    // An old report is put in place so that its absence afterwards proves the run removed it, not
    // merely that none was written.
    support::WriteFile(appDir + "Missing Games.txt", "last run");
    window.AtStatus("unzipping alpha.zip", [this] {
        Ctl().Stop();
        EXPECT_EQ(Ctl().State(), RunState::StopRequested);
        EXPECT_EQ(window.status, "stopping process");
    });
    Ctl().Start(options);
    ExpectStoppedRun();
    // A parent and its clone form one block, so a stop pressed at alpha still lets alphaj be
    // checked: two steps, not one.
    EXPECT_EQ(window.steps, 2);  // alpha and alphaj
    EXPECT_EQ(window.status, "stopped: no report written, 1 zip in New ROMs/");
    EXPECT_EQ(FilesIn(NewRoms()), std::vector<std::string>{"alpha.zip"});
    // kD comes from the clone alphaj, which is handled after the press; finding it in the merged
    // zip shows that the block was finished, not cut short.
    EXPECT_EQ(ReadZipItems(NewRoms() + "alpha.zip"), Items({kA, kB, kD}));
    EXPECT_FALSE(Exists(appDir + "Temp"));
    // The checks show no more status texts once the stop is pending.
    EXPECT_FALSE(window.SawStatus("unzipping alphaj.zip"));
    // The zip was written all the same, as the folder listing above shows; only its status text is
    // held back.
    EXPECT_FALSE(window.SawStatus("zipping alpha.zip"));
}

TEST_F(StopPauseTest, StopInTheLastClassicBlockOfATwoGroupRunSkipsTheNeoGeoPass) {
    Options options;
    options.neoGeo = true;
    window.AtStatus("skipping spacecl.zip", [this] { Ctl().Stop(); });
    Ctl().Start(options);
    ExpectStoppedRun();
    // All six Classic sets are counted, because the stop came in the last block, yet the pass is
    // not ended: its missing ROM list is never begun.
    EXPECT_EQ(window.steps, 6);
    EXPECT_FALSE(window.SawStatus("verifying ngwin.zip"));
    EXPECT_FALSE(window.SawStatus("creating missing ROM list"));
}

TEST_F(StopPauseTest, StopPressedAgainAndPauseReplacingAStop) {
    // Both actions fall within the one block of alpha and alphaj, so the first stop is still
    // pending when the second action runs.
    window.AtStatus("verifying alpha.zip", [this] { Ctl().Stop(); });
    window.AtStatus("verifying alphaj.zip", [this] {
        Ctl().Stop();  // shown again, state unchanged
        EXPECT_EQ(Ctl().State(), RunState::StopRequested);
        Ctl().PauseResume();  // the later request replaces the earlier one
        EXPECT_EQ(Ctl().State(), RunState::PauseRequested);
        EXPECT_EQ(window.status, "pausing process");
    });
    Ctl().Start(Options{});
    EXPECT_EQ(Ctl().State(), RunState::Paused);
    EXPECT_EQ(window.status, "paused");
    // One text for each press: the repeated Stop is shown again although the state stays the same.
    EXPECT_EQ(std::count(window.statuses.begin(), window.statuses.end(), "stopping process"), 2);
}

TEST_F(StopPauseTest, PauseThenResumeGoesOnWithTheNextBlock) {
    WatchControls(Options{});
    // bigbout is the third set, so the run pauses with three of the six steps done and resumes at
    // the fourth.
    window.AtStatus("verifying bigbout.zip", [this] { Ctl().PauseResume(); });
    Ctl().Start(ReportAllOptions());
    ASSERT_EQ(Ctl().State(), RunState::Paused);
    EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::Paused);
    EXPECT_EQ(window.status, "paused");
    EXPECT_EQ(window.steps, 3);  // alpha, alphaj, bigbout
    EXPECT_EQ(window.progress, 3);
    EXPECT_EQ(Ctl().Controls(Options{}).pauseCaption, "Resume");

    Ctl().PauseResume();  // Resume
    EXPECT_EQ(Ctl().State(), RunState::Idle);
    EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::Completed);
    EXPECT_EQ(window.setups, 1);  // the same progress display, counting on
    EXPECT_EQ(window.steps, 6);
    // The whole report is expected, so what the blocks before the pause found must survive it and
    // be joined with what the later blocks find.
    EXPECT_EQ(Report(),
              CrLf(Concat({ClassicSection(), MissingRomsHeading(), ClassicMissingRoms()})));
    EXPECT_EQ(window.summaries.size(), 1u);
    EXPECT_EQ(Ctl().Controls(Options{}).pauseCaption, "Pause");
}

TEST_F(StopPauseTest, StopWhilePausedEndsTheRunAtOnce) {
    window.AtStatus("verifying bigbout.zip", [this] { Ctl().PauseResume(); });
    Ctl().Start(Options{});
    ASSERT_EQ(Ctl().State(), RunState::Paused);
    // Remembered because a stop while paused has no block to finish: the count must not move.
    const int steps = window.steps;
    Ctl().Stop();
    ExpectStoppedRun();
    EXPECT_EQ(window.steps, steps);
    EXPECT_EQ(Ctl().Controls(Options{}).pauseCaption, "Pause");
    // A new run starts afresh.
    Ctl().Start(Options{});
    EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::Completed);
    // The full report shows that nothing of the stopped run carries over, and the scripted pause
    // does not fire a second time.
    EXPECT_EQ(Report(), CrLf(ClassicSection()));
}

TEST_F(StopPauseTest, PauseInTheLastBlockOfTheClassicPassPausesBeforeTheNeoGeoPass) {
    Options options;
    options.neoGeo = true;
    WatchControls(options);
    window.AtStatus("skipping spacecl.zip", [this] { Ctl().PauseResume(); });
    Ctl().Start(options);
    ASSERT_EQ(Ctl().State(), RunState::Paused);
    EXPECT_EQ(window.status, "paused");
    EXPECT_EQ(window.steps, 6);
    // Unlike a stop, a pause pressed in the last block lets the pass be ended first; it takes
    // effect only before the next pass.
    EXPECT_TRUE(window.SawStatus("creating missing ROM list"));  // the Classic pass ended
    EXPECT_FALSE(window.SawStatus("skipping fightx.zip"));
    Ctl().PauseResume();
    EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::Completed);
    // Six Classic sets plus two Neo-Geo sets: the count goes on across the passes.
    EXPECT_EQ(window.steps, 8);
    EXPECT_EQ(Report(), CrLf(Concat({ClassicSection(), NeoGeoSection()})));
}

TEST_F(StopPauseTest, PauseInTheLastBlockOfTheLastPassLapsesAndTheRunEnds) {
    WatchControls(Options{});
    window.AtStatus("skipping spacecl.zip", [this] { Ctl().PauseResume(); });
    Ctl().Start(Options{});
    // With no block or pass left to pause before, the request is dropped, and Start returns with
    // the run completed, not paused.
    EXPECT_EQ(Ctl().State(), RunState::Idle);
    EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::Completed);
    EXPECT_EQ(Ctl().Controls(Options{}).pauseCaption, "Pause");
    EXPECT_EQ(window.summaries.size(), 1u);
}

TEST_F(StopPauseTest, StopWhileTheClassicPassIsEndedSkipsTheNeoGeoPass) {
    Options options;
    options.neoGeo = true;
    // This text appears after the last Classic block, so the press lands between the blocks of the
    // two passes. The stop must be noticed there too, or the Neo-Geo pass would begin.
    window.AtStatus("creating missing ROM list", [this] { Ctl().Stop(); });
    Ctl().Start(options);
    ExpectStoppedRun();
    EXPECT_EQ(window.steps, 6);
}

TEST_F(StopPauseTest, PauseWhileTheClassicPassIsEndedPausesBeforeTheNeoGeoPass) {
    Options options;
    options.neoGeo = true;
    window.AtStatus("creating missing ROM list", [this] { Ctl().PauseResume(); });
    Ctl().Start(options);
    EXPECT_EQ(Ctl().State(), RunState::Paused);
    // Still six: the pause takes hold before any Neo-Geo set is counted.
    EXPECT_EQ(window.steps, 6);
    Ctl().PauseResume();
    EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::Completed);
}

TEST_F(StopPauseTest, ClosingTheWindowEndsTheRunAfterTheBlockWithoutAReport) {
    window.AtStatus("verifying alpha.zip", [this] { Ctl().Close(); });
    Ctl().Start(Options{});
    EXPECT_EQ(Ctl().State(), RunState::Idle);
    // Closing acts like a stop here: alphaj, in the same block as alpha, is still checked, and
    // bigbout is not.
    EXPECT_EQ(window.steps, 2);
    EXPECT_FALSE(Exists(appDir + "Missing Games.txt"));
    EXPECT_TRUE(window.summaries.empty());
}

TEST_F(StopPauseTest, StopAndPauseDoNothingOutsideARun) {
    Ctl().Stop();
    Ctl().PauseResume();
    EXPECT_EQ(Ctl().State(), RunState::Idle);
    // No status at all means that neither press was even acknowledged, so an idle window keeps its
    // text.
    EXPECT_TRUE(window.statuses.empty());
}

TEST_F(StopPauseTest, ScriptedActionAtTheNthEventCall) {
    // The first ProcessEvents calls come before the run loop (they may not stop it); a later
    // one falls inside a block.
    window.At(6, [this] { Ctl().Stop(); });
    Ctl().Start(Options{});
    EXPECT_EQ(Ctl().LastOutcome(), RunOutcome::Stopped);
    // A full run takes six steps, so fewer show that the stop ended it before the last block.
    EXPECT_LT(window.steps, 6);
}

}  // namespace
}  // namespace sw::test
