// The user's path through a run: Start prepares it, Process takes the work list block by block
// through the block pipeline, EndPass ends a pass and EndRun the run, however it ends. Stop and
// Pause arrive nested inside the window's event handling (the pipeline lets the window handle
// input while it waits for a block) and only change the run state; the pipeline calls off the
// blocks after the one in hand at once, and the loop looks at the state between blocks.

#include "run/controller.h"

#include <chrono>
#include <exception>
#include <utility>

#include "base/cancel.h"
#include "folders/io_error.h"
#include "run/index_build.h"
#include "run/summary.h"
#include "sources/seven_zips.h"

namespace sw {

Controller::Controller(Window& window, std::string appDir, std::string homeDir)
    : window_(window),
      appDir_(std::move(appDir)),
      homeDir_(std::move(homeDir)),
      lists_(ResourceFilePath()),
      folders_(appDir_),
      report_(appDir_),
      apply_(appDir_),
      configured_(SetRomPaths(appDir_, homeDir_)),
      clock_(LocalTimeOfDay) {
    RomPaths = configured_.paths;
    SamplePaths = SetSamplePaths(appDir_, homeDir_).paths;
    HashPaths = SetHashPaths(appDir_, homeDir_).paths;
}

// --- Start -------------------------------------------------------------------------------

void Controller::Start(const Options& options) {
    if (runState_ != RunState::Idle || starting_) {
        return;  // "Start" is disabled during a run
    }
    if (!options.classic && !options.neoGeo) {
        outcome_ = RunOutcome::NotStarted;  // "Start" is disabled without a game group
        return;
    }
    FinishListingIfEnded();
    if (listing_.Watching()) {
        return;  // "Start" is disabled while MAME writes the resource file
    }
    // The lock is taken before anything of the program folder is touched; a put into
    // collection that was cut off is finished first.
    if (std::string error; !LockFolder(&error) || !apply_.FinishAtStart(window_, &error)) {
        RefuseStart(error);
        return;
    }
    options_ = options;
    settings_ = ReadOptions(options);
    folders_.Begin(settings_.outputMode != OutputMode::ScanOnly, settings_.checkSamples,
                   SamplePaths);
    work_.Begin(settings_, RomPaths);
    ProcessStart();
}

// Takes the program folder's lock; false (with `error` saying why) when another run holds it
// or the lock file cannot be used.
bool Controller::LockFolder(std::string* error) {
    LockAttempt attempt = folderLock_.TryAcquire(LockPath());
    switch (attempt.state) {
        case LockState::Acquired:
            return true;
        case LockState::Busy:
            *error =
                "Another Setwright run is using " + appDir_ + ": wait for it to end, or stop it.";
            return false;
        case LockState::Failed:
            *error = std::move(attempt.error);
            break;
    }
    return false;
}

// A Start refused before anything was asked or deleted: the "Error" box names the cause, and
// nothing else happens.
void Controller::RefuseStart(const std::string& error) {
    outcome_ = RunOutcome::Failed;
    lastError_ = error;
    folderLock_.Release();
    window_.ShowMessage("Error", error, MessageIcon::Error, MessageButtons::Ok);
}

void Controller::ProcessStart() {
    // The folders this run will empty are folders of the program's own, and none of them is or
    // holds a source folder.
    Result<void> safe = folders_.CheckSafe(RomPaths);
    if (safe && options_.apply) {
        safe = apply_.Prepare({options_.applyTo, options_.backup}, RomPaths);
        work_.PutInPlaceInto(apply_.Places().target);
    }
    if (!safe) {
        RefuseStart(safe.error());
        return;
    }
    const bool emptyNewRoms = folders_.NewRomsToEmpty();
    if ((emptyNewRoms || folders_.NewSamplesToEmpty()) && !NewRomsWarningAnsweredOk()) {
        return;
    }
    BeginRun();
    if (!lists_.Prepare(window_, options_.classic, options_.neoGeo, lastError_)) {
        outcome_ = RunOutcome::NotStarted;
        GiveControlsBack();
        return;
    }
    plan_.Begin(lists_.Db(),
                PassChoice{options_.classic, options_.neoGeo, options_.biosSets,
                           settings_.outputMode, Rebuild() ? folders_.FileNameLimit() : 0});
    // A source folder that does not exist would make every set in it count as missing without a
    // word, and a set whose zip cannot be named is left out of the rebuild: each kind is named
    // in one "Warning" box, and the run goes on.
    Warn(MissingSourceFoldersText(RomPaths, configured_));
    Warn(UnnamableSetsWarning(plan_.UnnamableSets()));
    if (emptyNewRoms) {
        Status("emptying New ROMs/");
        folders_.StartEmptyingNewRoms(startThread_);
    }
    if (closeRequested_) {  // the window was closed while the run was being prepared
        EndRun(RunEnd::Stopped);
        return;
    }
    if (!StartWork() || !IndexSourceFolders()) {
        return;
    }
    tally_.totalSets = static_cast<int>(plan_.TotalSets());
    window_.SetupProgress(tally_.totalSets);
    report_.RemoveLastReports();
    Process();
    if (starting_) {  // the loop had nothing to do
        GiveControlsBack();
    }
}

// The warning that a rebuild empties New ROMs/; a run not confirmed ends here, untouched.
bool Controller::NewRomsWarningAnsweredOk() {
    if (window_.ShowMessage("Warning", folders_.EmptyingWarning(), MessageIcon::Warning,
                            MessageButtons::OkCancel) == MessageAnswer::Ok) {
        return true;
    }
    window_.SetStatus("");
    outcome_ = RunOutcome::Cancelled;
    folderLock_.Release();
    return false;
}

// Nothing of an earlier run is left in this one's counts; the options are held disabled from
// here, the timer stopped. Another resource file is loaded and built again.
void Controller::BeginRun() {
    lastError_.clear();
    closeRequested_ = false;
    tally_ = RunTally{};
    tally_.sets.rebuild = Rebuild();
    sets_ = std::make_shared<const SetTable>();
    window_.ShowSets(sets_);
    starting_ = true;
    window_.ControlsChanged();
    Status("");
    lists_.ForgetIfNotOf(ResourceFileExists() ? Getfilesize(ResourceFilePath()) : -1);
    tally_.startTime = clock_();
}

// The run's scratch folder, made empty, and its workers. Fewer workers than asked is a warning.
// False when the run has failed.
bool Controller::StartWork() {
    std::string warning;
    try {
        if (Result<void> made = folders_.MakeScratch(); !made) {
            throw IoError(made.error());
        }
        work_.OpenCache(CachePath(), !options_.rescan);
        warning = work_.StartWorkers(jobs_, startThread_);
    } catch (const IoError& error) {
        EndRun(RunEnd::Failed, error.what());
        return false;
    }
    Warn(warning);
    return true;
}

// Before the checks of a rebuild, the index of everything in the source folders (New ROMs/ and
// Temp/ never searched), built on the run's jobs while this thread lets the window handle input.
// Stop, or closing the window, ends it at the next file and the run ends as stopped; a pause
// asked for meanwhile begins once it is built. What it could not read joins the run's read
// warnings. A scan builds none: the .7z archives where it reads zips are counted instead. False
// when the run has ended.
bool Controller::IndexSourceFolders() {
    if (!Rebuild()) {
        if (const std::string text = SevenZipWarning(SevenZipsAtTopOf(RomPaths)); !text.empty())
            tally_.warnings.AddLine(text);
        return true;
    }
    runState_ = RunState::Running;  // Stop and Pause are enabled from here
    window_.ControlsChanged();
    Status("indexing the source folders");
    work_.AddRomSizes(software_.Prepare(options_, HashPaths, jobs_, startThread_));
    const IndexBuild built = work_.BuildIndex(lists_.Db().listInfo, jobs_, runState_, startThread_);
    if (!built.failure.empty()) {
        EndRun(RunEnd::Failed, "Cannot index the source folders: " + built.failure);
        return false;
    }
    if (built.stopped) {
        EndRun(RunEnd::Stopped);
        return false;
    }
    Status("indexed " + CountOf(work_.Index()->ZipCount(), "zip", "zips") + " and " +
           CountOf(work_.Index()->LooseFileCount(), "loose file", "loose files"));
    return true;
}

// The run's work ends: every block not committed is taken back, the window handling input
// while the workers stop. A run that ends leaves New ROMs as it was told to: its emptying is
// waited for.
void Controller::EndPipeline() {
    folders_.StopEmptying();
    work_.End();
}

void Controller::Warn(const std::string& text) {
    if (!text.empty()) {
        window_.ShowMessage("Warning", text, MessageIcon::Warning, MessageButtons::Ok);
    }
}

// --- The run loop --------------------------------------------------------------------------

void Controller::Process() {
    if (plan_.PassDone()) {
        return;
    }
    starting_ = false;
    if (runState_ == RunState::PauseRequested) {
        // A pause requested while the previous pass was ended: the new pass begins paused.
        EnterPause();
        return;
    }
    runState_ = RunState::Running;
    window_.ControlsChanged();
    while (runState_ != RunState::Idle && runState_ != RunState::Paused) {
        try {
            ProcessNext();
        } catch (const Cancellation&) {
            EndRun(RunEnd::Stopped);  // the block in hand was called off: as a Stop ends it
            return;
        } catch (const std::exception& failure) {
            EndRun(RunEnd::Failed, failure.what());
            return;
        }
        if (runState_ == RunState::PauseRequested) {
            work_.SetBackUnfinished();  // the blocks checked ahead stay staged
        } else if (runState_ != RunState::Running) {
            work_.DropAll();  // the run ends after the block in hand
        }
        if (runState_ == RunState::StopRequested || runState_ == RunState::Idle) {
            EndRun(RunEnd::Stopped);  // Stop pressed, or the window closed during the block
        } else if (runState_ == RunState::PauseRequested) {
            if (plan_.PassDone()) {
                // The pass is used up: it ends now, and the pause waits for the next pass (or
                // lapses when this was the last one).
                EndPass();
                return;
            }
            EnterPause();
        }
        if (plan_.PassDone() && runState_ != RunState::Idle && runState_ != RunState::Paused) {
            EndPass();
        }
    }
}

// The block in hand: the oldest one not committed. The pipeline shows its texts and steps as
// they come and lets the window handle input until it is checked; then it is committed.
void Controller::ProcessNext() {
    ShowFreeSpaceNow();
    if (!plan_.PassDone()) {
        work_.CommitNext(runState_);
    }
}

// A few times a second: a file system query for each of tens of thousands of small blocks
// would hold up the thread that hands them out.
void Controller::ShowFreeSpaceNow() {
    const auto now = std::chrono::steady_clock::now();
    if (now - freeSpaceShown_ >= std::chrono::milliseconds(250)) {
        freeSpaceShown_ = now;
        window_.ShowFreeSpace(FreeSpaceText());
    }
}

// --- The end of a pass, and of the run ---------------------------------------------------------

void Controller::EndPass() {
    Status("creating missing ROM list");
    const bool lastPass = !settings_.bothGroups || plan_.NeoGeoPass();
    RunReport::EndPass(tally_, plan_);
    Result<std::size_t> samples = std::size_t{0};  // the sample zips a rebuild writes
    if (lastPass && !CheckSoftwareLists()) {
        return;
    }
    if (lastPass) {
        report_.Compose(tally_, options_, lists_.Db(), plan_, SamplePaths);
        samples = folders_.WriteSampleSets(report_.Samples(), settings_.compressionLevel);
    }
    Status("");
    if (lastPass) {
        EndRun(samples ? RunEnd::Finished : RunEnd::Failed, samples ? "" : samples.error());
    } else if (runState_ == RunState::StopRequested || closeRequested_) {
        // Stop pressed (or the window closed) while the Classic pass was ended: the NeoGeo pass
        // does not start.
        EndRun(RunEnd::Stopped);
    } else {
        plan_.StartPass(true);
        Process();
    }
}

// Every end of a run, in one order: the workers end and the blocks not committed are taken
// back; the names of the committed zips are made durable and the scratch space removed; a
// finished run saves its report. Then the last status, the controls given back, and what is
// told of the run. What could not be torn down (or saved) makes the run a failure, the box
// naming each cause once. An abandoned run only calls off its workers and removes the scratch
// space: the process ends next.
void Controller::EndRun(RunEnd how, const std::string& failure) {
    runState_ = RunState::Idle;
    if (how == RunEnd::Abandoned) {
        work_.CallOff();
        static_cast<void>(folders_.RemoveScratch());
        return;
    }
    EndPipeline();
    std::string cause = JoinedFailures(failure, TearDown(how == RunEnd::Finished));
    if (how == RunEnd::Finished && cause.empty()) {
        if (const Result<void> saved = report_.Save(tally_, options_, lists_.Db()); !saved) {
            cause = saved.error();
        } else if (const Result<void> soft = software_.Save(appDir_, options_); !soft) {
            cause = soft.error();
        }
    }
    if (how == RunEnd::Finished && cause.empty() && options_.unneeded) {
        cause = ReportUnneeded();
    }
    if (how == RunEnd::Finished && cause.empty() && options_.apply) {
        cause = PutRebuildInPlace();
    }
    if (!cause.empty()) {
        how = RunEnd::Failed;
        lastError_ = cause;
    }
    if (how == RunEnd::Finished) {
        tally_.endTime = clock_();
        report_.Summarize(tally_, options_, plan_, Rebuild());
        report_.AddSoftwareFigures(software_.ItemsFigure(), software_.ListFigures());
        report_.NotePutInPlace(options_.apply ? ApplyFiguresText(apply_.Figures()) : "");
    }
    outcome_ = how == RunEnd::Finished  ? RunOutcome::Completed
               : how == RunEnd::Stopped ? RunOutcome::Stopped
                                        : RunOutcome::Failed;
    window_.SetStatus(LastStatus(how));
    window_.ClearProgress();
    GiveControlsBack();
    TellEnd(how);
}

// The run's folders after its workers have ended; what could not be done ("" when all was).
// Only a finished run fails when New ROMs cannot be synced: it is about to count the zips.
std::string Controller::TearDown(bool finished) {
    const Result<void> synced = folders_.SyncNewRoms(tally_.zipsWritten);
    const Result<void> removed = folders_.RemoveScratch();
    return JoinedFailures(finished && !synced ? synced.error() : "",
                          removed ? "" : removed.error());
}

// A stopped run's report was deleted at Start, and a rebuild has written part of the sets.
std::string Controller::LastStatus(RunEnd how) const {
    if (how == RunEnd::Finished && options_.apply) {
        return PutInPlaceStatus(apply_.Figures());
    }
    if (how == RunEnd::Finished) {
        return FinishedText(Rebuild(), tally_, NewRomsDir(), report_.Summary().reportExists);
    }
    return how == RunEnd::Stopped ? StoppedText(Rebuild(), tally_.zipsWritten) : "";
}

// The summary of a finished run, the box of a failed one; then the source zips and entries
// that could not be read. A window that is closing shows no dialog but the error.
void Controller::TellEnd(RunEnd how) {
    if (how == RunEnd::Failed) {
        window_.ShowMessage("Error", lastError_, MessageIcon::Error, MessageButtons::Ok);
        return;
    }
    if (closeRequested_) {
        return;
    }
    if (how == RunEnd::Finished) {
        sets_ = std::make_shared<const SetTable>(std::move(tally_.sets));
        window_.ShowSets(sets_);
        window_.ShowSummary(report_.Summary());
    }
    if (!tally_.warnings.empty()) {
        window_.ShowReadWarnings(tally_.warnings.Lines());
    }
}

void Controller::EnterPause() {
    runState_ = RunState::Paused;
    outcome_ = RunOutcome::Paused;
    window_.SetStatus("paused");
    window_.ControlsChanged();
}

// The run is over (or did not start): the program folder is free for another run.
void Controller::GiveControlsBack() {
    starting_ = false;
    EndPipeline();
    if (!listing_.Watching()) {
        folderLock_.Release();
    }
    RefreshFreeSpaceAndControls();
}

void Controller::Status(const std::string& text) {
    window_.SetStatus(text);
    window_.ProcessEvents();
}

// --- The user's buttons --------------------------------------------------------------------

void Controller::Stop() {
    switch (runState_) {
        case RunState::Paused:
            // No block is in hand: the run ends at once, and the blocks staged ahead are taken
            // back with their scratch folders.
            EndRun(RunEnd::Stopped);
            break;
        case RunState::Running:
        case RunState::StopRequested:
            window_.SetStatus("stopping process");
            runState_ = RunState::StopRequested;
            window_.ControlsChanged();
            break;
        case RunState::PauseRequested:
        case RunState::Idle:
            break;  // "Stop" is disabled
    }
}

void Controller::PauseResume() {
    switch (runState_) {
        case RunState::Paused:
            runState_ = RunState::Running;
            window_.ControlsChanged();
            Process();
            break;
        case RunState::Running:
        case RunState::StopRequested:
            window_.SetStatus("pausing process");
            runState_ = RunState::PauseRequested;
            window_.ControlsChanged();
            break;
        case RunState::PauseRequested:
        case RunState::Idle:
            break;  // "Pause" is disabled
    }
}

void Controller::Close() {
    closeRequested_ = true;
    if (runState_ == RunState::Paused) {
        Stop();
    } else if (runState_ != RunState::Idle) {
        runState_ = RunState::Idle;  // the loop ends after the block in hand
    }
}

}  // namespace sw
