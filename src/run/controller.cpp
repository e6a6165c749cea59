// The user's path through a run: Start prepares it, Process takes the work list block by block
// through the block pipeline, ProcessEnd ends a pass, FinishRun writes the report. Stop and
// Pause arrive nested inside the window's event handling (the pipeline lets the window handle
// input while it waits for a block) and only change the run state; the pipeline calls off the
// blocks after the one in hand at once, and the loop looks at the state between blocks.

#include "run/controller.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>
#include <utility>

#include "base/atomic_write.h"
#include "base/durable_file.h"
#include "base/file_system.h"
#include "database/set_needs.h"
#include "folders/housekeeping.h"
#include "folders/io_error.h"
#include "folders/own_folder.h"
#include "run/fixdat.h"
#include "run/index_build.h"
#include "run/missing_report.h"
#include "run/summary.h"
#include "sets/scratch_files.h"

namespace sw {

namespace {

// Something there that is not a folder (links followed): a file the program keeps, whatever
// kind of file it has become.
bool FileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

const char kNewRomsWarning[] =
    "The folder New ROMs/ already exists: its current contents will be lost if you proceed!";

std::string CountOf(std::size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// True when a set of the block is a game that others take as their BIOS (MAME 0.78's
// namcoc76): its zips must be written before theirs are planned, as a BIOS set's are.
bool IsGameTakenAsBios(const Database& db, const Block& block) {
    return std::any_of(block.begin(), block.end(), [&db](const SetLine& line) {
        return db.bios.IsGameTakenAsBios(line.index);
    });
}

// The group's game blocks with those that other games take as their BIOS first; `end`
// receives where those end.
void AddGamesTakenAsBiosFirst(const Database& db, const SetList& games, SetList& list,
                              std::size_t& end) {
    SetList rest;
    for (std::size_t position = 0; position < games.size();) {
        const std::size_t head = position;
        const Block block = BlockAt(games, position);
        SetList& into = IsGameTakenAsBios(db, block) ? list : rest;
        into.insert(into.end(), games.begin() + static_cast<std::ptrdiff_t>(head),
                    games.begin() + static_cast<std::ptrdiff_t>(position));
    }
    end = list.size();
    list.insert(list.end(), rest.begin(), rest.end());
}

// The work list of a pass whose BIOS and device sets are checked: its device blocks, its BIOS
// blocks, then its own blocks; `devicesEnd` and `sourcesEnd` receive where the first two end.
// Without them, the group's blocks alone. Either way the games that others take as their BIOS
// come first among the games, and `biosGamesEnd` receives where they end.
SetList SourcesFirstWorkList(const Database& db, bool neoGeoPass, bool withSources,
                             std::size_t& devicesEnd, std::size_t& sourcesEnd,
                             std::size_t& biosGamesEnd) {
    SetList list;
    if (withSources) {
        const SetList& devices = neoGeoPass ? db.neoGeoDeviceSets : db.classicDeviceSets;
        const SetList& bios = neoGeoPass ? db.neoGeoBiosSets : db.classicBiosSets;
        list.insert(list.end(), devices.begin(), devices.end());
        devicesEnd = list.size();
        list.insert(list.end(), bios.begin(), bios.end());
    } else {
        devicesEnd = 0;
    }
    sourcesEnd = list.size();
    AddGamesTakenAsBiosFirst(db, neoGeoPass ? db.neoGeoSets : db.classicSets, list, biosGamesEnd);
    return list;
}

// True when the block's zips are fed forward to the blocks after it: a BIOS or device set
// checked as a block of its own, or a game that others take as their BIOS.
bool IsSharedBlock(const Database& db, const Block& block) {
    const std::size_t head = block.front().index;
    return db.bios.IsBiosSet(head) || db.devices.IsDeviceSet(head) || IsGameTakenAsBios(db, block);
}

std::string WithThousands(std::size_t count) {
    const std::string digits = std::to_string(count);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i != 0 && (digits.size() - i) % 3 == 0) {
            grouped += ',';
        }
        grouped += digits[i];
    }
    return grouped;
}

// The warning for a listing whose device sets no game names (it has no device_ref lines).
std::string UnusedDevicesText(std::size_t deviceSets) {
    return "The game database lists " + WithThousands(deviceSets) +
           " device sets, but none of its games names the devices it uses (it has no "
           "device_ref lines): its games are checked without their devices' ROMs.";
}

}  // namespace

Controller::Controller(Window& window, std::string appDir, std::string homeDir)
    : window_(window),
      appDir_(std::move(appDir)),
      homeDir_(std::move(homeDir)),
      clock_(LocalTimeOfDay) {
    RomPathsRead read = SetRomPaths(appDir_, homeDir_);
    RomPaths = std::move(read.paths);
    romPathsReadError_ = std::move(read.readError);
    romPathsMissing_ = std::move(read.missing);
    cfgNamedMissingFolder_ = read.missingInCfg > 0;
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
    // Until the end of a listing has been taken in (status cleared, lock given back), not only
    // while MAME runs: Start never comes back while the status still says it is writing.
    inputs.resourceFileBeingCreated = listing_.Watching();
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
    return static_cast<int>(UsableCores());
}

void Controller::RefreshFreeSpaceAndControls() {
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
            *error =
                "Another Setwright run is using " + appDir_ + ": wait for it to end, or stop it.";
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
    settings_.checkChds = options.checkChds;
    // The fixdat needs the ROMs each missing set lacks, whether the report lists them or not.
    settings_.saveMissingList = options.saveMissingList || options.saveFixdat;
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
    settings_.torrentZip = options.torrentZip;
    settings_.keepDeflated = options.keepDeflated;
}

void Controller::ProcessStart() {
    if (!FoldersOfRunSafe()) {
        return;
    }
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
    tally_ = RunTally{};
    committedZips_.clear();
    committedShown_.reset();
    blocksHandedOut_ = 0;
    starting_ = true;  // the options are held disabled from here, the timer stopped
    window_.ControlsChanged();
    Status("");

    const std::int64_t size = ResourceFileExists() ? Getfilesize(ResourceFilePath()) : -1;
    if (size >= 0 && size != db_.resFileSize) {
        db_.Clear();  // another file: load and build again
    }
    tally_.startTime = clock_();
    if (!PrepareLists()) {
        outcome_ = RunOutcome::NotStarted;
        GiveControlsBack();
        return;
    }
    WarnOfMissingSourceFolders();
    if (cleanNewRoms) {
        Status("emptying New ROMs/");
        emptying_ = std::make_unique<BackgroundEmptying>(appDir_, NewRomsDir(), startThread_);
    }
    if (closeRequested_) {  // the window was closed while the run was being prepared
        outcome_ = RunOutcome::Stopped;
        EndAsStopped();
        return;
    }
    if (!PrepareScratch() || !StartPipeline() || !IndexSourceFolders()) {
        return;
    }
    tally_.totalSets = static_cast<int>(settings_.bothGroups ? PassSize(false) + PassSize(true)
                                                             : workList_.size());
    window_.SetupProgress(tally_.totalSets);
    RemoveFileQuietly(ReportPath());
    RemoveFileQuietly(UnreadableListPath());
    RemoveFileQuietly(FixdatPath());
    Process();
    if (starting_) {  // the loop had nothing to do
        GiveControlsBack();
    }
}

// The run's scratch folder, made empty: nothing an earlier run left (one that was killed, or
// crashed) is ever taken for a ROM of this one. A scan needs none: a quick one reads zip
// directories only, a full one reads the entries in memory. False when it cannot be made (the
// run has failed).
bool Controller::PrepareScratch() {
    if (!UsesScratch()) {
        return true;
    }
    if (Result<void> made = MakeFreshOwnFolder(appDir_, WorkDir()); !made) {
        FailRun(made.error());
        return false;
    }
    return true;
}

bool Controller::UsesScratch() const {
    return settings_.outputMode != OutputMode::ScanOnly;
}

// The folders this run will empty are folders of the program's own, and none of them is or
// holds a source folder. Otherwise the run is refused at once, before anything is asked or
// deleted: an "Error" box names the folder and the cause.
bool Controller::FoldersOfRunSafe() {
    StringList folders;
    if (settings_.outputMode != OutputMode::ScanOnly) {
        folders.push_back(NewRomsDir());
    }
    if (UsesScratch()) {
        folders.push_back(TempDir());
        folders.push_back(WorkDir());
    }
    for (const std::string& folder : folders) {
        Result<void> safe = CheckHoldsNoSource(appDir_, folder, RomPaths);
        if (safe) {
            safe = CheckOwnFolder(appDir_, folder);
        }
        if (!safe) {
            outcome_ = RunOutcome::Failed;
            lastError_ = safe.error();
            folderLock_.Release();
            window_.ShowMessage("Error", lastError_, MessageIcon::Error, MessageButtons::Ok);
            return false;
        }
    }
    return true;
}

// Removes the run's scratch folder, then "Temp" when nothing else is left in it. A quick scan
// makes none and touches neither.
Result<void> Controller::RemoveScratch() {
    if (!UsesScratch()) {
        return {};
    }
    Result<void> removed = RemoveOwnFolder(appDir_, WorkDir());
    return removed ? RemoveOwnFolderIfEmpty(appDir_, TempDir()) : removed;
}

// The workers of the run, each with a zip component and a file finder of its own (so the source
// folders are listed afresh for each run). Fewer threads than asked is a warning, none an error.
bool Controller::StartPipeline() {
    try {
        const ScratchPlaces places{appDir_, WorkDir(), NewRomsDir(), UsesScratch()};
        pipeline_ = std::make_unique<BlockPipeline>(jobs_, places, startThread_);
    } catch (const IoError& error) {
        FailRun(error.what());
        return false;
    }
    if (!pipeline_->Warning().empty()) {
        window_.ShowMessage("Warning", pipeline_->Warning(), MessageIcon::Warning,
                            MessageButtons::Ok);
    }
    return true;
}

// Before the checks of a rebuild, the index of everything in the source folders (New ROMs/ and
// Temp/ never searched), built on the run's jobs while this thread lets the window handle input.
// Stop, or closing the window, ends it at the next file and the run ends as stopped; a pause
// asked for meanwhile begins once it is built. What it could not read joins the run's read
// warnings. A scan builds none. False when the run has ended.
bool Controller::IndexSourceFolders() {
    index_.reset();
    if (settings_.outputMode == OutputMode::ScanOnly) {
        return true;
    }
    SourceIndexOptions options;
    options.sourceFolders = RomPaths;
    options.skipFolders = {NewRomsDir(), TempDir()};
    options.romSizes = RomSizesOf(db_.listInfo);
    options.workers = static_cast<unsigned>(jobs_);
    // A rebuild takes a set's CHDs from where MAME looks for them (FindBlockChds), which
    // names any CHD there that does not read right; the index need not read them again.
    options.readChds = false;
    runState_ = RunState::Running;  // Stop and Pause are enabled from here
    window_.ControlsChanged();
    Status("indexing the source folders");
    IndexBuild built = BuildIndexResponsively(std::move(options), window_, runState_, startThread_);
    for (const std::string& line : built.warnings.Lines()) {
        tally_.warnings.AddLine(line);
    }
    if (!built.failure.empty()) {
        FailRun("Cannot index the source folders: " + built.failure);
        return false;
    }
    if (built.stopped) {
        EndAsStopped();
        return false;
    }
    index_ = std::move(built.index);
    Status("indexed " + CountOf(index_->ZipCount(), "zip", "zips") + " and " +
           CountOf(index_->LooseFileCount(), "loose file", "loose files"));
    return true;
}

// Takes back every block not committed and ends the workers; the window handles input while
// they stop.
void Controller::EndPipeline() {
    emptying_.reset();  // waits for it: a run that ends leaves New ROMs as it was told to
    if (pipeline_) {
        pipeline_->DropAll(window_);
        tally_.blocksChecked = pipeline_->ChecksRunWhole();
        blocksHandedOut_ = pipeline_->BlocksHandedOut();
        pipeline_.reset();
    }
}

std::size_t Controller::BlocksHandedOut() const {
    return pipeline_ ? pipeline_->BlocksHandedOut() : blocksHandedOut_;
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
        WarnOfDatabase();
        StartPass(settings_.neoGeoPass);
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
            EndPipeline();
            FailRun(failure.what());
            return;
        }
        if (runState_ == RunState::PauseRequested) {
            pipeline_->SetBackUnfinished(window_);  // the blocks checked ahead stay staged
        } else if (runState_ != RunState::Running) {
            pipeline_->DropAll(window_);  // the run ends after the block in hand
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

std::size_t Controller::PassSize(bool neoGeoPass) const {
    const std::size_t games = neoGeoPass ? db_.neoGeoSets.size() : db_.classicSets.size();
    const std::size_t bios = neoGeoPass ? db_.neoGeoBiosSets.size() : db_.classicBiosSets.size();
    const std::size_t devices =
        neoGeoPass ? db_.neoGeoDeviceSets.size() : db_.classicDeviceSets.size();
    return games + (options_.biosSets ? bios + devices : 0);
}

// The pass's work list, from its start, with nothing yet known of its BIOS and device sets.
void Controller::StartPass(bool neoGeoPass) {
    workList_ = SourcesFirstWorkList(db_, neoGeoPass, options_.biosSets, devicesEnd_, sourcesEnd_,
                                     biosGamesEnd_);
    NoteRebuiltSets();
    workHead_ = handHead_ = 0;
}

// The names of every set this run's passes check: their zips are the run's to write, and no
// other zip of New ROMs stands under their names.
void Controller::NoteRebuiltSets() {
    auto names = std::make_shared<std::unordered_set<std::string>>();
    std::size_t devicesEnd = 0, sourcesEnd = 0, biosGamesEnd = 0;
    for (const bool neoGeo : {false, true}) {
        if (neoGeo ? options_.neoGeo : options_.classic) {
            for (const SetLine& line : SourcesFirstWorkList(db_, neoGeo, options_.biosSets,
                                                            devicesEnd, sourcesEnd, biosGamesEnd)) {
                names->insert(std::string(TrimBlanks(line.name)));
            }
        }
    }
    rebuiltSets_ = std::move(names);
}

// What the database itself warns of, once per run: device_refs to sets the listing lacks (the
// sets that name them cannot be complete); and, once per program run, that the resource file
// was filtered by an earlier version, without device sets, CHDs and parents.
void Controller::WarnOfDatabase() {
    missingDeviceLines_.clear();
    std::string text;
    for (const MissingDevice& missing : db_.missingDevices) {
        missingDeviceLines_[missing.set].push_back("(needs device " + missing.device +
                                                   ": not in the game database)");
        text += (text.empty() ? "" : "\r") + missing.Text();
    }
    if (!db_.devices.empty() && !db_.devices.AnyUsed()) {
        text += (text.empty() ? "" : "\r") + UnusedDevicesText(db_.devices.size());
    }
    if (!text.empty()) {
        window_.ShowMessage("Warning", text, MessageIcon::Warning, MessageButtons::Ok);
    }
    if (db_.listInfo.FromEarlierVersion() && !earlierVersionTold_) {
        earlierVersionTold_ = true;
        window_.ShowMessage(
            "Warning",
            "The resource file " + ResourceFilePath() +
                " was made by an earlier version of Setwright: it holds no device sets, CHDs "
                "or parents (cloneof). Put MAME's listing back into it (or press \"create "
                "resource file\") to check them.",
            MessageIcon::Warning, MessageButtons::Ok);
    }
}

// The block in hand: the oldest one not committed. The pipeline shows its texts and steps as
// they come and lets the window handle input until it is checked; then it is committed.
void Controller::ProcessNext() {
    // A few times a second: a file system query for each of tens of thousands of small blocks
    // would hold up the thread that hands them out.
    const auto now = std::chrono::steady_clock::now();
    if (now - freeSpaceShown_ >= std::chrono::milliseconds(250)) {
        freeSpaceShown_ = now;
        window_.ShowFreeSpace(FreeSpaceText());
    }
    if (WorkListEmpty()) {
        return;
    }
    HandOutBlocks();
    if (pipeline_->Empty()) {
        return;  // the run left Running before a block was handed out
    }
    FinishedBlock block = pipeline_->TakeOldest(window_, runState_);
    Commit(block);
    HandOutBlocks();
}

// Everything a block's check reads, copied now, on this thread.
BlockInput Controller::InputFor(std::size_t& position) const {
    BlockInput input;
    input.block = BlockAt(workList_, position);
    input.end = position;
    input.listInfo = &db_.listInfo;
    input.bios = &db_.bios;
    input.devices = &db_.devices;
    input.directory = &db_.directory;
    if (committedShown_ == nullptr) {
        committedShown_ = std::make_shared<const CommittedZips>(committedZips_);
    }
    input.committed = committedShown_;
    input.rebuilt = rebuiltSets_;
    input.takenFrom = TakenFromOf(input.block);
    input.sourceFolders = RomPaths;
    input.settings = settings_;
    input.sourceIndex = index_.get();
    return input;
}

// Gives the workers the blocks set back by a pause, then those after the last one handed out,
// as long as the run goes on and the pipeline has room.
void Controller::HandOutBlocks() {
    if (runState_ != RunState::Running) {
        return;
    }
    pipeline_->RedoSetBack();
    while (pipeline_->HasRoom() && MayHandOut()) {
        pipeline_->HandOut(InputFor(handHead_));
    }
}

// The next block may go to the workers: the BIOS blocks wait for the verdicts of the device
// blocks, the games for those of both.
bool Controller::MayHandOut() const {
    if (handHead_ >= workList_.size()) {
        return false;
    }
    for (const std::size_t end : {devicesEnd_, sourcesEnd_, biosGamesEnd_}) {
        if (handHead_ == end && workHead_ < end) {
            return false;
        }
    }
    return true;
}

// What the sets of the block take from elsewhere: which of them take from a BIOS or device set
// that the listing lacks.
TakenFrom Controller::TakenFromOf(const Block& block) const {
    TakenFrom taken;
    for (const SetLine& line : block) {
        StringList lacking;
        if (const auto it = missingDeviceLines_.find(std::string(TrimBlanks(line.name)));
            it != missingDeviceLines_.end()) {
            lacking.insert(lacking.end(), it->second.begin(), it->second.end());
        }
        if (!lacking.empty()) {
            taken.lacking.emplace(line.index, std::move(lacking));
        }
    }
    return taken;
}

// The block's results count: its zips go into New ROMs, its missing sets join the pass's. A
// block that failed ends the run with its error; the blocks after it are taken back.
void Controller::Commit(FinishedBlock& block) {
    workHead_ = block.input.end;
    tally_.currentSet = std::string(TrimBlanks(block.input.block.front().name));
    for (const std::string& line : block.warnings.Lines()) {
        tally_.warnings.AddLine(line);
    }
    if (!block.outcome.error.empty()) {
        if (UsesScratch()) {
            static_cast<void>(RemoveOwnFolder(appDir_, block.folder));  // the run's end tells
        }
        throw IoError(block.outcome.error);
    }
    FinishEmptying();
    pipeline_->Commit(block);
    for (MissingSet& set : block.outcome.missing.sets) {
        tally_.missing.sets.push_back(std::move(set));
    }
    if (!block.outcome.written.empty() && IsSharedBlock(db_, block.input.block)) {
        for (auto& [set, roms] : block.outcome.written) {
            committedZips_[set] = std::move(roms);
        }
        committedShown_.reset();
    }
    tally_.zipsWritten += block.outcome.zips.count;
    tally_.romsFromElsewhere += block.outcome.romsFromElsewhere;
}

// --- End of a pass -----------------------------------------------------------------------

void Controller::ProcessEnd() {
    Status("creating missing ROM list");
    const bool lastPass = !settings_.bothGroups || settings_.neoGeoPass;
    const int missingCount = static_cast<int>(tally_.missing.sets.size());
    SortMissingAsListed(tally_.missing.sets);
    (settings_.neoGeoPass ? tally_.neoGeoMissing : tally_.classicMissing) = missingCount;
    tally_.passes.push_back(PassReport{settings_.neoGeoPass, PassSize(settings_.neoGeoPass),
                                       std::move(tally_.missing.sets)});
    tally_.missing.sets.clear();
    if (lastPass) {
        missingReport_ = sw::MissingReport(tally_.passes, options_.saveMissingList, db_.listInfo,
                                           options_.ownedOnly, UncheckedSourcesNote());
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
        StartPass(true);
        Process();
        return;
    }
    FinishRun();
}

// The pass's missing sets in the order of the work list that has its BIOS and device sets
// among its games by name, as the report has always listed them; the order checked puts them
// first.
void Controller::SortMissingAsListed(std::vector<MissingSet>& sets) const {
    if (sourcesEnd_ == 0 && biosGamesEnd_ == 0) {
        return;  // checked in that order already
    }
    std::unordered_map<std::size_t, std::size_t> rank;
    const SetList listed = PassWorkList(db_, settings_.neoGeoPass, true);
    rank.reserve(listed.size());
    for (std::size_t position = 0; position < listed.size(); ++position) {
        rank.emplace(listed[position].index, position);
    }
    std::stable_sort(sets.begin(), sets.end(), [&rank](const MissingSet& a, const MissingSet& b) {
        return rank[a.line.index] < rank[b.line.index];
    });
}

// With BIOS and device sets not checked: how many of the checked sets take ROMs from some.
std::size_t Controller::SetsNeedingUncheckedSources() const {
    if (options_.biosSets) {
        return 0;
    }
    std::size_t count = 0;
    for (const bool neoGeoPass : {false, true}) {
        if (!(neoGeoPass ? options_.neoGeo : options_.classic)) {
            continue;
        }
        for (const SetLine& line : neoGeoPass ? db_.neoGeoSets : db_.classicSets) {
            const SetList sources = SetsTakenFrom(db_, line);
            count += std::any_of(sources.begin(), sources.end(), [this](const SetLine& source) {
                return db_.bios.IsBiosSet(source.index) || db_.devices.IsDeviceSet(source.index);
            });
        }
    }
    return count;
}

// The line that tells how many checked sets need BIOS or device sets that were not checked,
// and how to check them; "" when none do.
std::string Controller::UncheckedSourcesNote() const {
    const std::size_t count = SetsNeedingUncheckedSources();
    if (count == 0) {
        return "";
    }
    return WithThousands(count) + (count == 1 ? " set needs" : " sets need") +
           " BIOS or device sets that were not checked: tick \"Check BIOS and device sets\" "
           "(--bios-sets) to check them.";
}

void Controller::FinishRun() {
    runState_ = RunState::Idle;
    EndPipeline();
    if (UsesScratch()) {
        Result<void> removed = RemoveOwnFolder(appDir_, WorkDir());
        if (removed) {
            removed = RemoveOwnFolderOfPlainFiles(appDir_, TempDir());
        }
        if (!removed) {
            FailRun(removed.error());
            return;
        }
    }
    window_.ClearProgress();
    try {
        SyncNewRoms();  // the zips' names are durable before the report counts them
    } catch (const IoError& error) {
        FailRun(error.what());
        return;
    }
    if (const Result<void> saved = SaveReports(); !saved) {
        FailRun(saved.error());
        return;
    }
    tally_.endTime = clock_();
    outcome_ = RunOutcome::Completed;
    GiveControlsBack();
    SummaryInputs inputs;
    inputs.classic = options_.classic;
    inputs.neoGeo = options_.neoGeo;
    inputs.classicSets = PassSize(false);
    inputs.neoGeoSets = PassSize(true);
    inputs.classicMissing = tally_.classicMissing;
    inputs.neoGeoMissing = tally_.neoGeoMissing;
    inputs.totalSets = tally_.totalSets;
    inputs.startTime = tally_.startTime;
    inputs.endTime = tally_.endTime;
    inputs.reportPath = ReportPath();
    inputs.reportExists = FileExists(ReportPath());
    summary_ = ComputeSummaryFigures(inputs);
    summary_.note = UncheckedSourcesNote();
    window_.SetStatus(FinishedText());
    if (settings_.outputMode != OutputMode::ScanOnly) {
        summary_.zipsWritten = std::to_string(tally_.zipsWritten);
        summary_.romsFromElsewhere = std::to_string(tally_.romsFromElsewhere);
    }
    if (!closeRequested_) {  // a window that is closing shows no dialog
        window_.ShowSummary(summary_);
    }
    ShowReadWarnings();
}

// "Missing Games.txt", and "Missing Games.dat" when asked for, each replaced whole.
Result<void> Controller::SaveReports() const {
    if (missingReport_.empty()) {
        return {};
    }
    if (Result<void> saved = SaveLinesAtomically(ReportPath(), missingReport_); !saved) {
        return saved;
    }
    if (!options_.saveFixdat) {
        return {};
    }
    return SaveLinesAtomically(
        FixdatPath(), MissingFixdat(tally_.passes, options_.ownedOnly, db_, FixdatHeaderNow()));
}

// Names the source zips and entries that could not be read, once the run has ended.
void Controller::ShowReadWarnings() {
    if (!tally_.warnings.empty() && !closeRequested_) {
        window_.ShowReadWarnings(tally_.warnings.Lines());
    }
}

// Waits for New ROMs to be emptied, which the first commit and the report must follow; throws
// IoError when it could not be.
void Controller::FinishEmptying() {
    if (emptying_) {
        const Result<void> emptied = emptying_->Wait();
        emptying_.reset();
        if (!emptied) {
            throw IoError(emptied.error());
        }
    }
}

// The one place where the names of the committed zips are made durable: once, when the run
// ends (each zip's bytes were synced before it was renamed into New ROMs).
void Controller::SyncNewRoms() {
    FinishEmptying();
    if (tally_.zipsWritten > 0 && IsFolder(NewRomsDir())) {
        if (const Result<void> synced = SyncFolder(NewRomsDir()); !synced) {
            throw IoError(synced.error());
        }
    }
}

// --- Stop, pause, failure ------------------------------------------------------------------

// The run ends after the block in hand: no report, no summary. The last status says what is
// left: the report of the last run was deleted at Start, and a rebuild has written part of
// the sets.
void Controller::EndAsStopped() {
    runState_ = RunState::Idle;
    outcome_ = RunOutcome::Stopped;
    EndPipeline();
    window_.SetStatus(StoppedText());
    window_.ClearProgress();
    try {
        SyncNewRoms();
    } catch (const IoError&) {
        // A stopped run claims no report; the zips it committed stay whole in any case.
    }
    if (Result<void> removed = RemoveScratch(); !removed) {
        FailRun(removed.error());
        return;
    }
    GiveControlsBack();
    ShowReadWarnings();
}

std::string Controller::StoppedText() const {
    std::string text = "stopped: no report written";
    if (settings_.outputMode != OutputMode::ScanOnly) {
        text += ", " + CountOf(tally_.zipsWritten, "zip", "zips") + " in New ROMs/";
    }
    return text;
}

// The last status of a run that ended with its report: what came of it, and for a rebuild
// where the zips are (the path last: the status line cuts what does not fit).
std::string Controller::FinishedText() const {
    if (settings_.outputMode != OutputMode::ScanOnly) {
        return "done: " + CountOf(tally_.zipsWritten, "zip", "zips") + " in " + NewRomsDir();
    }
    const auto missing = static_cast<std::size_t>(tally_.classicMissing + tally_.neoGeoMissing);
    if (missing == 0) {
        return "done: no set missing";
    }
    std::string text = "done: " + CountOf(missing, "set", "sets") + " missing";
    if (FileExists(ReportPath())) {
        text += ", listed in Missing Games.txt";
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
    EndPipeline();
    index_.reset();  // no worker reads it any more
    if (!listing_.Watching()) {
        folderLock_.Release();
    }
    RefreshFreeSpaceAndControls();
}

// A file or folder operation failed inside a block or while the run was ended: the run ends
// as a stop does, and the box names the file and the cause. The writer has removed what it
// wrote of the block, and the block's scratch folder is gone.
void Controller::FailRun(const std::string& what) {
    runState_ = RunState::Idle;
    EndPipeline();
    window_.SetStatus("");
    window_.ClearProgress();
    const Result<void> removed = RemoveScratch();
    GiveControlsBack();
    outcome_ = RunOutcome::Failed;
    lastError_ = what;
    if (!removed && removed.error() != what) {
        lastError_ += "\r" + removed.error();
    }
    window_.ShowMessage("Error", lastError_, MessageIcon::Error, MessageButtons::Ok);
}

void Controller::Status(const std::string& text) {
    window_.SetStatus(text);
    window_.ProcessEvents();
}

void Controller::Stop() {
    switch (runState_) {
        case RunState::Paused:
            // No block is in hand: the run ends at once, and the blocks staged ahead are taken
            // back with their scratch folders.
            runState_ = RunState::Idle;
            outcome_ = RunOutcome::Stopped;
            EndPipeline();
            if (Result<void> removed = RemoveScratch(); !removed) {
                FailRun(removed.error());
                break;
            }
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

void Controller::Abandon() {
    if (pipeline_) {
        pipeline_->CallOffAll();
        // Workers stop between two pieces of an entry or a zip: a moment lets them leave the
        // scratch folder before it goes; one that does not is ended with the process.
        pipeline_->WaitForWorkersFor(std::chrono::milliseconds(300));
    }
    static_cast<void>(RemoveScratch());  // the process ends: nothing is left to tell it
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
