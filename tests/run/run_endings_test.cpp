// Every way a rebuild ends, on the small collection: it leaves no scratch space, gives the
// controls and the program folder back, and tells what it should, each ending as the others.

#include <functional>

#include "collection_fixture.h"
#include "folders/folder_lock.h"
#include "run/output_items.h"

namespace sw::test {
namespace {

Options Split() {
    Options options;
    options.outputItem = kSplitItem;
    return options;
}

class RunEndingsTest : public CollectionTest {
  protected:
    void SetUp() override {
        CollectionTest::SetUp();
        // A source zip that cannot be read: every run that gets past its index has a warning to
        // tell.
        support::WriteFile(romDir + "zzbroken.zip", "<html>not a zip</html>");
    }

    bool ToldReadWarnings() const {
        return std::any_of(window.messages.begin(), window.messages.end(),
                           [](const ShownMessage& message) {
                               return message.title == "Warning" &&
                                      message.text.find("cannot read") != std::string::npos;
                           });
    }
    bool ShowedError() const {
        return std::any_of(window.messages.begin(), window.messages.end(),
                           [](const ShownMessage& message) { return message.title == "Error"; });
    }

    // The run is over and nothing of it holds on: no scratch folder, the controls and the
    // program folder's lock given back.
    void ExpectEnded() {
        EXPECT_EQ(Ctl().State(), RunState::Idle);
        EXPECT_FALSE(Exists(appDir + "Temp/work"));
        const ControlStates controls = Ctl().Controls(Split());
        EXPECT_TRUE(controls.start && controls.timerRunning && !controls.stop && !controls.pause);
        EXPECT_EQ(window.progressTotal, -1);
        FolderLock lock;
        EXPECT_EQ(lock.TryAcquire(Ctl().LockPath()).state, LockState::Acquired);
    }
};

TEST_F(RunEndingsTest, EveryEndingLeavesNoTempAndGivesTheControlsBack) {
    struct Case {
        const char* what;
        std::function<void()> press;  // before Start: the window's actions
        std::function<void()> after;  // once Start has returned
        RunOutcome outcome;
        const char* status;  // how the last status begins
        bool readWarnings, error;
    };
    const auto at = [this](const char* status, std::function<void(Controller&)> press) {
        return [this, status, press] { window.AtStatus(status, [this, press] { press(Ctl()); }); };
    };
    const auto nothing = [] {};
    const Case cases[] = {
        {"finished", nothing, nothing, RunOutcome::Completed, "done: ", true, false},
        {"stopped", at("unzipping bigbout.zip", [](Controller& c) { c.Stop(); }), nothing,
         RunOutcome::Stopped, "stopped: no report written, 2 zips in New ROMs/", true, false},
        {"stopped while paused",
         at("unzipping bigbout.zip", [](Controller& c) { c.PauseResume(); }),
         [this] {
             ASSERT_EQ(Ctl().State(), RunState::Paused);
             Ctl().Stop();
         },
         RunOutcome::Stopped, "stopped: no report written, ", true, false},
        // A closing window shows no dialog but an error.
        {"window closed", at("unzipping bigbout.zip", [](Controller& c) { c.Close(); }), nothing,
         RunOutcome::Stopped, "stopped: no report written, ", false, false},
        {"failed", [this] { support::MakeFolders(NewRoms() + "alpha.zip/in the way"); }, nothing,
         RunOutcome::Failed, "", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        controller.reset();
        window = RecordingWindow{};
        std::filesystem::remove_all(NewRoms());
        c.press();
        Ctl().Start(Split());
        c.after();
        EXPECT_EQ(Ctl().LastOutcome(), c.outcome) << Ctl().LastError();
        EXPECT_EQ(window.status.rfind(c.status, 0), 0u) << window.status;
        EXPECT_EQ(ToldReadWarnings(), c.readWarnings);
        EXPECT_EQ(ShowedError(), c.error);
        EXPECT_FALSE(Exists(appDir + "Temp"));
        ExpectEnded();
    }
}

// An abandoned run (the process exits next) calls its workers off and leaves no scratch space
// behind at once; New ROMs keeps the zips committed.
TEST_F(RunEndingsTest, AnAbandonedRunLeavesNoTempAtOnce) {
    bool tempLeft = true;
    window.AtStatus("indexing the source folders", [this, &tempLeft] {
        ASSERT_TRUE(Exists(appDir + "Temp/work"));
        Ctl().Abandon();
        tempLeft = Exists(appDir + "Temp");
    });
    Ctl().Start(Split());
    EXPECT_FALSE(tempLeft);
    EXPECT_FALSE(Exists(appDir + "Temp"));
}

// Temp/ is removed only when the run's scratch folder was all it held, whichever way the run
// ended; what else is there stays.
TEST_F(RunEndingsTest, WhatElseTempHoldsStaysWhateverTheEnding) {
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "finished");
        controller.reset();
        window = RecordingWindow{};
        support::MakeFolders(appDir + "Temp/other/");
        support::WriteFile(appDir + "Temp/notes.txt", "mine");
        if (stop) {
            window.AtStatus("unzipping bigbout.zip", [this] { Ctl().Stop(); });
        }
        Ctl().Start(Split());
        EXPECT_EQ(Ctl().LastOutcome(), stop ? RunOutcome::Stopped : RunOutcome::Completed);
        EXPECT_EQ(FilesIn(appDir + "Temp"), (std::vector<std::string>{"notes.txt", "other"}));
        ExpectEnded();
    }
}

}  // namespace
}  // namespace sw::test
