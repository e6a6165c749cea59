// The run loop: Start prepares a run, Process takes the work list block by block, ProcessEnd
// ends a pass. Stop and Pause arrive nested inside the window's event handling (every status
// text and progress step lets the window handle input) and only change the run state; the loop
// looks at it between blocks.

#include "run/controller.h"

#include <sys/stat.h>

#include <exception>
#include <utility>

#include "folders/housekeeping.h"
#include "folders/io_error.h"
#include "run/missing_report.h"
#include "run/summary.h"
#include "sets/scratch_files.h"
#include "sets/set_checks.h"

namespace sw {

namespace {

bool FolderExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool FileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// Removes the folder when it is empty; anything left in it keeps it, silently.
void RemoveEmptyFolder(const std::string& folder) {
    if (FolderExists(folder)) {
        rmdir(folder.c_str());  // outcome ignored
    }
}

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
    SetRomPaths(appDir_, homeDir_, RomPaths, &romPathsReadError_, &romPathsMissing_);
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
    switch (folderLock_.TryAcquire(LockPath(), error)) {
        case FolderLock::Result::Acquired:
            return true;
        case FolderLock::Result::Busy:
            *error = "Another Setwright run is using " + appDir_ + ".";
            return false;
        case FolderLock::Result::Failed:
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
        case 1:
            settings_.outputMode = OutputMode::MergedSplit;
            break;
        case 2:
            settings_.outputMode = OutputMode::Merged;
            break;
        case 3:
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
        settings_.outputMode != OutputMode::ScanOnly && FolderExists(NewRomsDir());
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
        ForceFolder(WorkDir() + "sets/");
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
        if (FolderExists(folder)) {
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
    std::string error;
    const InitializeResult result = InitializeLists(db_, ResourceFilePath(), window_, &error);
    if (result == InitializeResult::Unreadable) {
        // The cause is the one message: that no games were found follows from it.
        lastError_ = error;
        window_.ShowMessage("Error", error, MessageIcon::Error, MessageButtons::Ok);
        return false;
    }
    if (!error.empty()) {
        // A file that could not be rewritten still gave its lines, and the run goes on.
        window_.ShowMessage("Warning", error, MessageIcon::Warning, MessageButtons::Ok);
    }
    if (result == InitializeResult::Ready) {
        workList_ = PassWorkList(db_, settings_.neoGeoPass, options_.biosSets);
        workHead_ = 0;
        missing_ = MissingRecord{};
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
            FailRun(failure.what());
            return;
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

CheckEnv Controller::MakeCheckEnv() {
    return CheckEnv{db_.listInfo,
                    db_.bios,
                    RomPaths,
                    WorkDir() + "unzip/",
                    NewRomsDir(),
                    settings_,
                    Reporter(window_, runState_),
                    zip_,
                    finder_,
                    warnings_};
}

std::size_t Controller::PassSize(bool neoGeoPass) const {
    const std::size_t games = neoGeoPass ? db_.neoGeoSets.size() : db_.classicSets.size();
    const std::size_t bios = neoGeoPass ? db_.neoGeoBiosSets.size() : db_.classicBiosSets.size();
    return games + (options_.biosSets ? bios : 0);
}

// A set name that could leave the scratch folder never becomes a folder name. No safe name
// holds a backslash, so the stand-in cannot be the scratch folder of a real set.
std::string Controller::SetTempDirFor(const std::string& currentSet) const {
    return WorkDir() + "sets/" +
           (IsSafeName(currentSet) ? currentSet : std::string("\\unsafe set"));
}

void Controller::ProcessNext() {
    window_.ShowFreeSpace(FreeSpaceText());
    if (WorkListEmpty()) {
        return;
    }
    const Block block = TakeBlock(workList_, workHead_);
    currentSet_ = std::string(TrimBlanks(block.front().name));
    const std::string setTempDir = SetTempDirFor(currentSet_);
    try {
        CheckBlock(block, setTempDir);
    } catch (...) {
        RemoveTree(setTempDir);
        throw;
    }
    RemoveTree(setTempDir);
}

void Controller::CheckBlock(const Block& block, const std::string& setTempDir) {
    CheckEnv env = MakeCheckEnv();
    const RomList foundRoms = settings_.outputMode == OutputMode::ScanOnly && settings_.quickScan
                                  ? QuickCheckSet(env, block)
                                  : UnzipAndCheckSet(env, block, setTempDir);
    if (foundRoms.empty()) {
        RecordMissingBlock(block);
        return;
    }
    CheckForIncompleteSets(env, block, foundRoms, missing_);
    if (settings_.outputMode != OutputMode::ScanOnly) {
        zipsWritten_ += WriteOutputSet(env, block, setTempDir, foundRoms, currentSet_,
                                       settings_.compressionLevel);
    }
}

// Nothing of the block was found: every set of it is missing, with all the ROMs it needs.
void Controller::RecordMissingBlock(const Block& block) {
    const bool everyRom = settings_.outputMode == OutputMode::Split ||
                          (settings_.outputMode == OutputMode::ScanOnly && !settings_.scanMerged);
    for (const SetLine& line : block) {
        missing_.missingSets.push_back(line);
        if (!settings_.saveMissingList) {
            continue;
        }
        const RomList roms =
            GetRomList(db_.listInfo, db_.bios, line, everyRom ? RomChoice::All : RomChoice::OwnOnly,
                       settings_.neoGeoPass);
        missing_.missingRoms.push_back("[" + std::string(TrimBlanks(line.name)) + "]");
        for (const RomLine& rom : roms) {
            if (settings_.badDumpsMustExist || !rom.IsBadDump()) {
                missing_.missingRoms.push_back(rom.Render());
            }
        }
        missing_.missingRoms.push_back("");
    }
}

// --- End of a pass -----------------------------------------------------------------------

void Controller::ProcessEnd() {
    Status("creating missing ROM list");
    const bool lastPass = !settings_.bothGroups || settings_.neoGeoPass;
    StringList section = CreateMissingRomList(missing_.missingSets, settings_.neoGeoPass,
                                              PassSize(settings_.neoGeoPass), db_.listInfo);
    const int missingCount = static_cast<int>(missing_.missingSets.size());
    if (!settings_.neoGeoPass) {
        missingReport_ = std::move(section);
        classicMissing_ = missingCount;
    } else {
        neoGeoMissing_ = missingCount;
        if (settings_.bothGroups) {
            missingReport_.insert(missingReport_.end(), section.begin(), section.end());
        } else {
            missingReport_ = std::move(section);
        }
    }
    missing_.missingSets.clear();
    if (!missing_.missingRoms.empty() && lastPass) {
        const StringList roms = MissingRomsSection(missing_.missingRoms);
        missingReport_.insert(missingReport_.end(), roms.begin(), roms.end());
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
        workHead_ = 0;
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
    std::string error;
    if (!missingReport_.empty() && !SaveLinesAtomically(ReportPath(), missingReport_, &error)) {
        FailRun(error);
        return;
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
