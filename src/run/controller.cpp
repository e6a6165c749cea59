// The run loop: Start prepares a run, Process takes the work list block by block, ProcessEnd
// ends a pass. Stop and Pause arrive nested inside the window's event handling (every status
// text and progress step lets the window handle input) and only change the run state; the loop
// looks at it between blocks.

#include "run/controller.h"

#include <sched.h>
#include <sys/stat.h>

#include <chrono>
#include <exception>
#include <thread>
#include <utility>

#include "base/atomic_write.h"
#include "base/file_system.h"
#include "folders/housekeeping.h"
#include "folders/io_error.h"
#include "run/block_pool.h"
#include "run/missing_report.h"
#include "run/summary.h"
#include "sets/scratch_files.h"
#include "sets/set_checks.h"

namespace sw {

namespace {

// Something there that is not a folder (links followed): a file the program keeps, whatever
// kind of file it has become.
bool FileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// Removes the folder when it is empty; anything left in it keeps it, silently.
void RemoveEmptyFolder(const std::string& folder) {
    if (IsFolder(folder)) {
        rmdir(folder.c_str());  // outcome ignored
    }
}

// How many blocks may be given out per worker ahead of the one whose results are taken next.
// A block that takes long holds up the taking of those after it, not their checking: the workers
// go on with the blocks behind it. What a block checked ahead holds meanwhile is small (what it
// showed and found; its scratch folder is gone once it is done), so the window can be wide.
constexpr std::size_t kBlocksInFlightPerJob = 64;

const char kNewRomsWarning[] =
    "The folder '.\\New ROMs' already exists, the\r current contents will be lost if you "
    "proceed!";

}  // namespace

Controller::Controller(Window& window, std::string appDir, std::string homeDir)
    : window_(window),
      appDir_(std::move(appDir)),
      homeDir_(std::move(homeDir)),
      clock_(LocalTimeOfDay) {
    // Long extractions and compressions let the window handle input, as status texts do.
    zip_.SetProgress([this] { window_.ProcessEvents(); });
    RomPathsRead read = SetRomPaths(appDir_, homeDir_);
    RomPaths = std::move(read.paths);
    romPathsReadError_ = std::move(read.readError);
    romPathsMissing_ = std::move(read.missing);
    initialRomPaths_ = RomPaths;
}

ControlStates Controller::Controls(const Options& options) const {
    ControlInputs inputs;
    inputs.runState = runState_;
    inputs.starting = starting_;
    inputs.resourceFileExists = ResourceFileExists();
    inputs.listsInMemory = ListsInMemory();
    inputs.mameExists = MameExists();
    inputs.haveRomPaths = !RomPaths.empty();
    inputs.resourceFileBeingCreated = ResourceFileBeingCreated();
    inputs.options = options;
    return ComputeControlStates(inputs);
}

bool Controller::ResourceFileExists() const {
    return FileExists(ResourceFilePath());
}

void Controller::SetJobs(int jobs) {
    jobs_ = jobs < 1 ? 1 : jobs;
}

int Controller::DefaultJobs() {
    // The cores this process may run on (taskset, a container's share), not all the machine's.
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
        return CPU_COUNT(&allowed);
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(cores);
}

void Controller::Timer1Timer() {
    FinishListingIfEnded();
    window_.ShowFreeSpace(FreeSpaceText());
    window_.ControlsChanged();
}

void Controller::ForgetLists() {
    db_.Clear();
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
    if (!LockFolderForRun()) {
        return;
    }
    ReadOptions(options);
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
            *error = "Another Setwright run is using " + appDir_ + ".";
            return false;
        case LockState::Failed:
            *error = std::move(attempt.error);
            break;
    }
    return false;
}

// The lock for a run, before anything of the program folder is touched. A refusal is the
// outcome of this Start: an "Error" box, and nothing else happens.
bool Controller::LockFolderForRun() {
    std::string error;
    if (LockFolder(&error)) {
        return true;
    }
    outcome_ = RunOutcome::Failed;
    lastError_ = error;
    window_.ShowMessage("Error", error, MessageIcon::Error, MessageButtons::Ok);
    return false;
}

void Controller::ReadOptions(const Options& options) {
    options_ = options;
    settings_.bothGroups = options.classic && options.neoGeo;
    settings_.neoGeoPass = !options.classic;
    settings_.badDumpsMustExist = options.badDumpsMustExist;
    settings_.saveMissingList = options.saveMissingList;
    switch (options.outputItem) {
        case kMergedSplitItem:
            settings_.outputMode = OutputMode::MergedSplit;
            break;
        case kMergedItem:
            settings_.outputMode = OutputMode::Merged;
            break;
        case kSplitItem:
            settings_.outputMode = OutputMode::Split;
            break;
        default:
            settings_.outputMode = OutputMode::ScanOnly;
            settings_.quickScan = options.quickScan;
            settings_.scanMerged = !options.splitScan;
            break;
    }
    settings_.compressionLevel = options.compressionLevel;
}

void Controller::ProcessStart() {
    const bool cleanNewRoms =
        settings_.outputMode != OutputMode::ScanOnly && IsFolder(NewRomsDir());
    if (cleanNewRoms && window_.ShowMessage("Warning", kNewRomsWarning, MessageIcon::Warning,
                                            MessageButtons::OkCancel) != MessageAnswer::Ok) {
        window_.SetStatus("");
        outcome_ = RunOutcome::Cancelled;
        folderLock_.Release();
        return;
    }
    lastError_.clear();
    closeRequested_ = false;
    starting_ = true;  // the options are held disabled from here, the timer stopped
    window_.ControlsChanged();
    Status("");

    const std::int64_t size = ResourceFileExists() ? Getfilesize(ResourceFilePath()) : -1;
    if (size >= 0 && size != db_.resFileSize) {
        db_.Clear();  // another file: load and build again
    }
    startTime_ = clock_();
    if (!PrepareLists()) {
        outcome_ = RunOutcome::NotStarted;
        GiveControlsBack();
        return;
    }
    WarnOfMissingSourceFolders();
    if (cleanNewRoms) {
        Status("deleting New ROMs\\*.*");
        CleanFolder(NewRomsDir(), appDir_);
    }
    if (closeRequested_) {  // the window was closed while the run was being prepared
        outcome_ = RunOutcome::Stopped;
        EndAsStopped();
        return;
    }
    if (!PrepareScratch()) {
        return;
    }
    totalSets_ = static_cast<int>(settings_.bothGroups ? PassSize(false) + PassSize(true)
                                                       : workList_.size());
    window_.SetupProgress(totalSets_);
    KillFile(ReportPath());
    classicMissing_ = neoGeoMissing_ = 0;
    zipsWritten_ = 0;
    finder_.Reset();  // the source folders are listed afresh for each run
    Process();
    if (starting_) {  // the loop had nothing to do
        GiveControlsBack();
    }
}

// The run's scratch folder, made empty: nothing an earlier run left (one that was killed, or
// crashed) is ever taken for a ROM of this one. A quick scan reads zip directories only and
// needs none. False when it cannot be made (the run has failed).
bool Controller::PrepareScratch() {
    warnings_.clear();
    if (settings_.outputMode == OutputMode::ScanOnly && settings_.quickScan) {
        return true;
    }
    try {
        MakeFreshFolder(WorkDir());
    } catch (const IoError& error) {
        FailRun(error.what());
        return false;
    }
    return true;
}

// A source folder that does not exist would make every set in it count as missing without a
// word: each is named in one "Warning" box, and the run goes on.
void Controller::WarnOfMissingSourceFolders() {
    StringList missing;
    if (RomPaths == initialRomPaths_) {
        missing = romPathsMissing_;  // what the configuration named, as it was read
    }
    bool anyExists = false;
    for (const std::string& folder : RomPaths) {
        if (IsFolder(folder)) {
            anyExists = true;
        } else {
            missing.push_back(folder);
        }
    }
    if (missing.empty()) {
        return;
    }
    std::string text;
    for (const std::string& folder : missing) {
        text += (text.empty() ? "" : "\r") + ("Source folder \"" + folder + "\" does not exist.");
    }
    if (!anyExists) {
        text += "\rNo source folder exists: every set will be counted as missing.";
    }
    window_.ShowMessage("Warning", text, MessageIcon::Warning, MessageButtons::Ok);
}

// InitializeLists and the checks that a checked group has games. False when the run cannot
// start (the messages have been shown).
bool Controller::PrepareLists() {
    if (db_.listInfo.empty()) {
        window_.SetStatus("loading resource file");
    }
    const ListsOutcome lists = InitializeLists(db_, ResourceFilePath());
    if (lists.state != ListsState::Ready) {
        window_.SetStatus("");
    }
    if (lists.state == ListsState::Unreadable) {
        // The cause is the one message: that no games were found follows from it.
        lastError_ = lists.message;
        window_.ShowMessage("Error", lists.message, MessageIcon::Error, MessageButtons::Ok);
        return false;
    }
    if (!lists.message.empty()) {
        // "No games", or a file that could not be rewritten but still gave its lines.
        const bool noGames = lists.state == ListsState::NoGames;
        window_.ShowMessage(noGames ? "Error" : "Warning", lists.message,
                            noGames ? MessageIcon::Error : MessageIcon::Warning,
                            MessageButtons::Ok);
    }
    if (lists.state == ListsState::Ready) {
        workList_ = PassWorkList(db_, settings_.neoGeoPass, options_.biosSets);
        workHead_ = submitHead_ = 0;
        missing_ = MissingRecord{};
        passes_.clear();
    }
    if (options_.classic && db_.classicSets.empty()) {
        window_.ShowMessage("Error", "No Classic games were found in the resource file.",
                            MessageIcon::Error, MessageButtons::Ok);
        return false;
    }
    if (options_.neoGeo && db_.neoGeoSets.empty()) {
        window_.ShowMessage("Error", "No NeoGeo games were found in the resource file.",
                            MessageIcon::Error, MessageButtons::Ok);
        return false;
    }
    return true;
}

// --- The run loop --------------------------------------------------------------------------

void Controller::Process() {
    if (WorkListEmpty()) {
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
        } catch (const std::exception& failure) {
            DiscardInFlight();
            FailRun(failure.what());
            return;
        }
        if (runState_ != RunState::Running) {
            DiscardInFlight();  // the run ends or pauses after the block in hand
        }
        if (runState_ == RunState::StopRequested) {
            EndAsStopped();
        } else if (runState_ == RunState::Idle) {
            EndAsStopped();  // the window was closed during the block
        } else if (runState_ == RunState::PauseRequested) {
            if (WorkListEmpty()) {
                // The pass is used up: it ends now, and the pause waits for the next pass (or
                // lapses when this was the last one).
                ProcessEnd();
                return;
            }
            EnterPause();
        }
        if (WorkListEmpty() && runState_ != RunState::Idle && runState_ != RunState::Paused) {
            ProcessEnd();
        }
    }
}

CheckEnv Controller::MakeCheckEnv(ZipComponent& zip, FileFinder& finder, Reporter reporter,
                                  ReadWarnings& warnings, const std::string& folder) const {
    return CheckEnv{db_.listInfo, db_.bios, RomPaths, folder + "unzip/", NewRomsDir(), settings_,
                    reporter,     zip,      finder,   warnings};
}

std::size_t Controller::PassSize(bool neoGeoPass) const {
    const std::size_t games = neoGeoPass ? db_.neoGeoSets.size() : db_.classicSets.size();
    const std::size_t bios = neoGeoPass ? db_.neoGeoBiosSets.size() : db_.classicBiosSets.size();
    return games + (options_.biosSets ? bios : 0);
}

void Controller::ProcessNext() {
    window_.ShowFreeSpace(FreeSpaceText());
    if (WorkListEmpty()) {
        return;
    }
    if (jobs_ <= 1) {
        CheckBlockHere();
    } else {
        CommitNextFromPool();
    }
}

// The scratch folder of the block numbered `serial` of the run: its own, so that blocks checked
// side by side never share a file.
std::string Controller::BlockFolder(std::size_t serial) const {
    return WorkDir() + std::to_string(serial) + "/";
}

// One core: the block is checked on this thread, showing its progress as it goes.
void Controller::CheckBlockHere() {
    std::size_t next = workHead_;
    const Block block = BlockAt(workList_, next);
    const std::string folder = BlockFolder(blockSerial_++);
    CheckEnv env = MakeCheckEnv(zip_, finder_, Reporter(window_, runState_), warnings_, folder);
    BlockOutcome outcome = CheckAndRebuildBlock(env, block, folder + "set");
    RemoveTree(folder);
    Commit(block, next, std::move(outcome));
}

// Several cores: the blocks after the one in hand are checked meanwhile; the next block's
// texts and steps are shown once it is done, and its results taken, in block order.
void Controller::CommitNextFromPool() {
    FillPool();
    std::unique_ptr<PoolBlock> job = std::move(inFlight_.front());
    inFlight_.pop_front();
    NoteInFlight(job->block, -1);
    while (job->done.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
        window_.ProcessEvents();  // Stop and Pause stay answered while the block is checked
    }
    job->done.get();
    ShowEvents(job->log, window_, runState_);
    for (const std::string& line : job->warnings.Lines()) {
        warnings_.AddLine(line);
    }
    Commit(job->block, job->end, std::move(job->outcome));
    FillPool();
}

// Hands the blocks after the last one given to the workers, as long as the run goes on, up to a
// fixed number in flight. A block that shares a set name with one in flight waits for it: their
// zips would have one name.
void Controller::FillPool() {
    if (!pool_) {
        pool_ = std::make_unique<BlockPool>(jobs_);
    }
    const std::size_t limit = kBlocksInFlightPerJob * static_cast<std::size_t>(jobs_);
    while (runState_ == RunState::Running && inFlight_.size() < limit &&
           submitHead_ < workList_.size()) {
        auto job = std::make_unique<PoolBlock>();
        std::size_t next = submitHead_;
        job->block = BlockAt(workList_, next);
        job->end = next;
        if (SharesANameInFlight(job->block)) {
            break;
        }
        submitHead_ = next;
        job->folder = BlockFolder(blockSerial_++);
        PoolBlock* raw = job.get();
        job->done = pool_->Submit([this, raw](BlockPool::Worker& worker) {
            if (raw->cancelled.load()) {
                return;  // taken back before its turn came: nothing of it is done
            }
            CheckEnv env = MakeCheckEnv(worker.zip, worker.finder, Reporter(raw->log),
                                        raw->warnings, raw->folder);
            raw->outcome = CheckAndRebuildBlock(env, raw->block, raw->folder + "set");
            RemoveTree(raw->folder);
        });
        NoteInFlight(job->block, +1);
        inFlight_.push_back(std::move(job));
    }
}

bool Controller::SharesANameInFlight(const Block& block) const {
    for (const SetLine& line : block) {
        if (namesInFlight_.contains(line.name)) {
            return true;
        }
    }
    return false;
}

void Controller::NoteInFlight(const Block& block, int change) {
    for (const SetLine& line : block) {
        auto it = namesInFlight_.try_emplace(line.name, 0).first;
        it->second += change;
        if (it->second <= 0) {
            namesInFlight_.erase(it);
        }
    }
}

// Takes back every block checked ahead of the one in hand: their zips are removed and nothing
// of theirs counts; the next block to give out is the one after the block in hand again.
void Controller::DiscardInFlight() {
    // Blocks not yet begun are not begun at all; those being checked are waited for.
    for (const auto& job : inFlight_) {
        job->cancelled.store(true);
    }
    for (const auto& job : inFlight_) {
        job->done.wait();
        for (const std::string& zip : job->outcome.zips.created) {
            KillFile(zip);
        }
    }
    inFlight_.clear();
    namesInFlight_.clear();
    submitHead_ = workHead_;
}

// The block's results count: its missing sets join the pass's, its zips the run's. A block that
// failed ends the run with its error, after the blocks behind it are taken back.
void Controller::Commit(const Block& block, std::size_t end, BlockOutcome outcome) {
    workHead_ = end;
    currentSet_ = std::string(TrimBlanks(block.front().name));
    if (!outcome.error.empty()) {
        DiscardInFlight();
        throw IoError(outcome.error);
    }
    for (MissingSet& set : outcome.missing.sets) {
        missing_.sets.push_back(std::move(set));
    }
    zipsWritten_ += outcome.zips.count;
}

// --- End of a pass -----------------------------------------------------------------------

void Controller::ProcessEnd() {
    Status("creating missing ROM list");
    const bool lastPass = !settings_.bothGroups || settings_.neoGeoPass;
    const int missingCount = static_cast<int>(missing_.sets.size());
    (settings_.neoGeoPass ? neoGeoMissing_ : classicMissing_) = missingCount;
    passes_.push_back(
        PassReport{settings_.neoGeoPass, PassSize(settings_.neoGeoPass), std::move(missing_.sets)});
    missing_.sets.clear();
    if (lastPass) {
        missingReport_ = sw::MissingReport(passes_, settings_.saveMissingList, db_.listInfo);
    }
    Status("");
    if (!lastPass) {
        if (runState_ == RunState::StopRequested || closeRequested_) {
            // Stop pressed (or the window closed) while the Classic pass was ended: the NeoGeo
            // pass does not start.
            EndAsStopped();
            return;
        }
        settings_.neoGeoPass = true;
        workList_ = PassWorkList(db_, true, options_.biosSets);
        workHead_ = submitHead_ = 0;
        Process();
        return;
    }
    FinishRun();
}

void Controller::FinishRun() {
    runState_ = RunState::Idle;
    RemoveTree(WorkDir());
    DeleteFolder(TempDir(), appDir_);
    window_.ClearProgress();
    if (!missingReport_.empty()) {
        if (const Result<void> saved = SaveLinesAtomically(ReportPath(), missingReport_); !saved) {
            FailRun(saved.error());
            return;
        }
    }
    endTime_ = clock_();
    outcome_ = RunOutcome::Completed;
    GiveControlsBack();
    SummaryInputs inputs;
    inputs.classic = options_.classic;
    inputs.neoGeo = options_.neoGeo;
    inputs.classicSets = PassSize(false);
    inputs.neoGeoSets = PassSize(true);
    inputs.classicMissing = classicMissing_;
    inputs.neoGeoMissing = neoGeoMissing_;
    inputs.totalSets = totalSets_;
    inputs.startTime = startTime_;
    inputs.endTime = endTime_;
    inputs.reportPath = ReportPath();
    inputs.reportExists = FileExists(ReportPath());
    summary_ = ComputeSummaryFigures(inputs);
    if (settings_.outputMode != OutputMode::ScanOnly) {
        summary_.zipsWritten = std::to_string(zipsWritten_);
    }
    if (!closeRequested_) {  // a window that is closing shows no dialog
        window_.ShowSummary(summary_);
    }
    ShowReadWarnings();
}

// Names the source zips and entries that could not be read, once the run has ended.
void Controller::ShowReadWarnings() {
    if (!warnings_.empty() && !closeRequested_) {
        window_.ShowReadWarnings(warnings_.Lines());
    }
}

// --- Stop, pause, failure ------------------------------------------------------------------

// The run ends after the block in hand: no report, no summary. The last status says what is
// left: the report of the last run was deleted at Start, and a rebuild has written part of
// the sets.
void Controller::EndAsStopped() {
    runState_ = RunState::Idle;
    outcome_ = RunOutcome::Stopped;
    window_.SetStatus(StoppedText());
    window_.ClearProgress();
    RemoveTree(WorkDir());
    RemoveEmptyFolder(TempDir());
    GiveControlsBack();
    ShowReadWarnings();
}

std::string Controller::StoppedText() const {
    std::string text = "stopped: no report written";
    if (settings_.outputMode != OutputMode::ScanOnly) {
        text += ", " + std::to_string(zipsWritten_) + (zipsWritten_ == 1 ? " zip" : " zips") +
                " written to New ROMs (part of the sets)";
    }
    return text;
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
    pool_.reset();
    if (!listing_.Watching()) {
        folderLock_.Release();
    }
    Timer1Timer();
}

// A file or folder operation failed inside a block or while the run was ended: the run ends
// as a stop does, and the box names the file and the cause. The writer has removed what it
// wrote of the block, and the block's scratch folder is gone.
void Controller::FailRun(const std::string& what) {
    runState_ = RunState::Idle;
    window_.SetStatus("");
    window_.ClearProgress();
    RemoveTree(WorkDir());
    RemoveEmptyFolder(TempDir());
    GiveControlsBack();
    outcome_ = RunOutcome::Failed;
    lastError_ = what;
    window_.ShowMessage("Error", what, MessageIcon::Error, MessageButtons::Ok);
}

void Controller::Status(const std::string& text) {
    window_.SetStatus(text);
    window_.ProcessEvents();
}

void Controller::Stop() {
    switch (runState_) {
        case RunState::Paused:
            // No block is in hand: the run ends at once, and TempDir is left as it is.
            runState_ = RunState::Idle;
            outcome_ = RunOutcome::Stopped;
            window_.SetStatus(StoppedText());
            window_.ClearProgress();
            GiveControlsBack();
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
