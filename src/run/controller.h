#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "base/reporter.h"
#include "base/result.h"
#include "base/text.h"
#include "database/resource_creation.h"
#include "database/set_lists.h"
#include "folders/folder_lock.h"
#include "folders/rom_paths.h"
#include "run/background_emptying.h"
#include "run/block_pipeline.h"
#include "run/missing_report.h"
#include "run/output_items.h"
#include "run/run_tally.h"
#include "sets/check_env.h"
#include "sources/source_index.h"

namespace sw {

// The main window's option controls, as a front end reads them at Start.
struct Options {
    bool classic = true;             // CheckBox1 "Classic"
    bool neoGeo = false;             // CheckBox2 "NeoGeo"
    bool badDumpsMustExist = false;  // CheckBox3
    bool quickScan = true;           // CheckBox4 "Quick scan (check zip headers only)"
    bool splitScan = false;        // CheckBox5 "Scan searches for missing split sets (not merged)"
    bool saveMissingList = false;  // CheckBox6
    bool biosSets = false;         // CheckBox7 "Check BIOS and device sets"
    bool checkChds = true;         // CheckBox10 "Check CHDs": a set needs its disks' CHDs
    bool saveFixdat = false;       // "Save a fixdat of the missing ROMs": Missing Games.dat
    bool ownedOnly = false;        // "Report only sets of which a ROM was found"
    int outputItem = kScanOnlyItem;  // RadioGroup1, one of OutputItem
    int compressionLevel = 5;        // ComboBox1 item index, 0-9
    bool torrentZip = false;         // "TorrentZip": zips as the TorrentZip rules say
    // "Keep the compressed data of ROMs already deflated"
    bool keepDeflated = true;
};

// Which controls are enabled, and how the changing ones read.
struct ControlStates {
    bool classic = false, neoGeo = false;             // CheckBox1, CheckBox2
    bool badDumps = false, saveMissing = false;       // CheckBox3, CheckBox6
    bool splitScan = false, quickScan = false;        // CheckBox5, CheckBox4
    bool biosSets = false;                            // CheckBox7
    bool checkChds = false;                           // CheckBox10
    bool saveFixdat = false, ownedOnly = false;       // the fixdat and owned-only check boxes
    bool compression = false;                         // ComboBox1
    bool hintEngraved = true;                         // Label7 shown, Label8 greyed
    bool output = false;                              // RadioGroup1
    bool addRemove = false;                           // Button6
    bool createResourceFile = false;                  // Button1
    bool start = false, stop = false, pause = false;  // Button5, Button3, Button4
    std::string pauseCaption = "Pause";               // "Pause" or "Resume"
    bool timerRunning = true;                         // Timer1
};

// What the control states depend on besides the run state.
struct ControlInputs {
    RunState runState = RunState::Idle;
    // Start has been pressed and the run is being prepared (the options are already held
    // disabled, the run loop has not begun).
    bool starting = false;
    bool resourceFileExists = false;
    bool listsInMemory = false;  // ClassicSets not empty
    bool mameExists = false;
    bool haveRomPaths = false;
    // A MAME started by "create resource file" is still writing the resource file.
    bool resourceFileBeingCreated = false;
    Options options;
};

ControlStates ComputeControlStates(const ControlInputs& inputs);

// How the last Start ended, for a front end that must tell it (the command line's exit status).
enum class RunOutcome {
    None,        // no Start yet
    Cancelled,   // the "New ROMs" warning was not answered OK
    NotStarted,  // no games of a checked group (or no group checked), or no readable database
    Paused,      // the run is paused (Resume goes on)
    Stopped,     // ended by Stop or by closing the window: no report
    Failed,      // a file or folder operation failed, or another run holds the program folder;
                 // the "Error" box said which
    Completed,   // the report was written and the summary shown
};

// The run controller: the state of a run and the steps that take the work list block by block.
// Front ends call Start, Stop, PauseResume and Close; everything shown goes through Window.
class Controller {
  public:
    // `appDir` ends in "/". `homeDir` is the user's home folder ending in "/" (or "").
    Controller(Window& window, std::string appDir, std::string homeDir = "");

    // Button5Click: takes the options into the run settings and starts a run. Returns when the
    // run has ended, was stopped, paused, or could not start. A run holds the lock on the
    // program folder from here until it ends (a paused run keeps it); while another run (of
    // this process or another) holds it, Start shows an "Error" box and touches nothing.
    void Start(const Options& options);
    // How many blocks are checked at once, each on a worker thread while the calling thread
    // lets the window handle input; what is shown and recorded follows block order whatever
    // the number. Takes effect at the next Start.
    void SetJobs(int jobs);
    int Jobs() const { return jobs_; }
    // The number of cores this process may run on.
    static int DefaultJobs();

    // Button3Click.
    void Stop();
    // Button4Click: Pause, or Resume while paused (Resume returns when the run ends or pauses
    // again).
    void PauseResume();
    // FormCloseQuery: the block in hand is finished and the run ends without a report.
    void Close();
    // Ends the run at once, whatever its workers are doing, for a process that exits next (a
    // second interrupt): every block is called off and the run's scratch folder removed, with
    // the zips of blocks not committed; New ROMs keeps those of the blocks committed.
    void Abandon();

    RunState State() const { return runState_; }
    ControlStates Controls(const Options& options) const;

    // The window's one-second timer (Timer1Timer): notes a resource-file listing that has
    // ended, shows the free space and tells the window that the controls must follow the
    // presence of MAME and of the resource file. A front end calls it at start-up and every
    // second while Controls().timerRunning; the controller calls it itself when it gives the
    // controls back after a run.
    void RefreshFreeSpaceAndControls();

    // Button1Click ("create resource file"): deletes the resource file, starts MAME's listing
    // into it without waiting, and drops the lists so that the next Start loads the new file.
    // The program folder stays locked, the status reads "creating resource file" and Start
    // stays disabled until RefreshFreeSpaceAndControls sees MAME end; a MAME that failed is then
    // shown as an "Error" box. A failure to start MAME is shown as an "Error" box; returns false
    // then.
    bool CreateResourceFile();
    // The same, waiting for MAME to end (the command line). Shows nothing; a Failure names the
    // cause.
    Result<void> CreateResourceFileAndWait();
    // True while a MAME started by CreateResourceFile is still writing the resource file.
    bool ResourceFileBeingCreated() const { return listing_.Running(); }
    // Drops ListInfo and both work lists (the next Start loads the resource file again).
    void ForgetLists();

    bool ResourceFileExists() const;
    bool MameExists() const;
    // True while ListInfo holds the lines of a loaded resource file.
    bool ListsInMemory() const { return !db_.listInfo.empty(); }

    // The free-space text of the program folder's file system, "N MB free".
    std::string FreeSpaceText() const;

    RunOutcome LastOutcome() const { return outcome_; }
    // The figures of the last completed run (what ShowSummary received).
    const SummaryFigures& Summary() const { return summary_; }
    // The report lines of the last completed run, as saved.
    const StringList& MissingReport() const { return missingReport_; }
    // The text of the last failure ("" when none): what the "Error" box said.
    const std::string& LastError() const { return lastError_; }
    // A configuration file that SetRomPaths could not read ("" when none).
    const std::string& RomPathsReadError() const { return romPathsReadError_; }
    // True when "mame.cfg" named a source folder that did not exist at start-up.
    bool CfgNamedMissingFolder() const { return cfgNamedMissingFolder_; }
    const Database& Db() const { return db_; }

    // The time of day as a fraction of a day; the local clock unless a test sets another.
    void SetClock(std::function<double()> clock) { clock_ = std::move(clock); }

    const std::string& AppDir() const { return appDir_; }
    std::string NewRomsDir() const { return appDir_ + "New ROMs/"; }
    std::string TempDir() const { return appDir_ + "Temp/"; }
    // The run's own scratch folder in TempDir: the unzip folder and the set folders.
    std::string WorkDir() const { return TempDir() + "work/"; }
    // The source zips and entries the last run could not read.
    const ReadWarnings& Warnings() const { return tally_.warnings; }
    // What the last run (or the run in hand) counted.
    const RunTally& Tally() const { return tally_; }
    // How many blocks the run in hand (or the last run) has handed out to the workers.
    std::size_t BlocksHandedOut() const;
    // How the workers' threads are started; the system's threads unless a test refuses some.
    void SetThreadStarter(ThreadStarter start) { startThread_ = std::move(start); }
    std::string ResourceFilePath() const { return appDir_ + "Setwright.res"; }
    std::string ReportPath() const { return appDir_ + "Missing Games.txt"; }
    // The full list of the source files the last run could not read, when the window's box
    // could not name them all.
    std::string UnreadableListPath() const { return appDir_ + "Unreadable Files.txt"; }
    // The fixdat of the missing ROMs, beside the report.
    std::string FixdatPath() const { return appDir_ + "Missing Games.dat"; }
    // The lock file of the program folder: a run or a resource-file creation holds its lock.
    std::string LockPath() const { return appDir_ + "Setwright.lock"; }

    // The source folders; the front ends' dialogs replace them.
    StringList RomPaths;

  private:
    bool LockFolder(std::string* error);
    bool LockFolderForRun();
    void FinishListingIfEnded();
    void ReadOptions(const Options& options);
    void ProcessStart();
    bool PrepareLists();
    bool PrepareScratch();
    bool UsesScratch() const;
    bool FoldersOfRunSafe();
    Result<void> RemoveScratch();
    void WarnOfMissingSourceFolders();
    void ShowReadWarnings();
    bool StartPipeline();
    bool IndexSourceFolders();
    void EndPipeline();
    void Process();
    void ProcessNext();
    void HandOutBlocks();
    BlockInput InputFor(std::size_t& position) const;
    TakenFrom TakenFromOf(const Block& block) const;
    bool MayHandOut() const;
    void StartPass(bool neoGeoPass);
    void NoteRebuiltSets();
    void Commit(FinishedBlock& block);
    void WarnOfDatabase();
    void SortMissingAsListed(std::vector<MissingSet>& sets) const;
    std::size_t SetsNeedingUncheckedSources() const;
    std::string UncheckedSourcesNote() const;
    void ProcessEnd();
    void FinishRun();
    Result<void> SaveReports() const;
    void EndAsStopped();
    // The last status of a stopped run.
    std::string StoppedText() const;
    std::string FinishedText() const;
    void EnterPause();
    void GiveControlsBack();
    void SyncNewRoms();
    void FinishEmptying();
    void FailRun(const std::string& what);
    void Status(const std::string& text);
    bool WorkListEmpty() const { return workHead_ >= workList_.size(); }
    // The number of sets of a group's pass, the BIOS sets it checks included.
    std::size_t PassSize(bool neoGeoPass) const;

    Window& window_;
    std::string appDir_;
    std::string homeDir_;
    RunState runState_ = RunState::Idle;

    // The game database (ListInfo, ClassicSets, NeoGeoSets, ResFileSize), kept between runs.
    Database db_;
    // The queue of the current pass; the lines before workHead_ have been taken.
    SetList workList_;
    std::size_t workHead_ = 0;
    std::size_t handHead_ = 0;  // the work-list position of the next block to hand out
    // With BIOS and device sets checked, a pass checks its device blocks first, then its BIOS
    // blocks, then its games: the work-list positions where the device and the BIOS blocks end.
    // No block is handed out past one of them before every block up to it has been committed,
    // so each game's rebuild sees the zips of the BIOS and device sets it takes from.
    std::size_t devicesEnd_ = 0;
    std::size_t sourcesEnd_ = 0;
    std::size_t biosGamesEnd_ = 0;  // where the games that others take as their BIOS end
    // The zips of the BIOS and device sets committed so far, and the names of the sets the run
    // rebuilds: what the later blocks' audits see of New ROMs. A block gets the zips committed
    // when it is handed out, copied anew only when more have been committed since.
    CommittedZips committedZips_;
    mutable std::shared_ptr<const CommittedZips> committedShown_;
    std::shared_ptr<const std::unordered_set<std::string>> rebuiltSets_;
    // The database's warnings, told once per run, and the earlier-version note once per program.
    bool earlierVersionTold_ = false;
    // The report lines of the device_refs that name sets the listing lacks, by set name.
    std::unordered_map<std::string, StringList> missingDeviceLines_;
    RunTally tally_;
    StringList missingReport_;

    Options options_;       // the controls as they stood at Start
    RunSettings settings_;  // what the run makes of them
    bool starting_ = false;
    bool closeRequested_ = false;
    RunOutcome outcome_ = RunOutcome::None;
    SummaryFigures summary_;
    std::string lastError_;
    std::string romPathsReadError_;
    // The configured source folders that do not exist, and the list they left at start-up.
    StringList romPathsMissing_;
    StringList initialRomPaths_;
    bool cfgNamedMissingFolder_ = false;
    std::function<double()> clock_;

    int jobs_ = 1;
    ThreadStarter startThread_ = SystemThreads();
    // New ROMs being emptied while the first blocks are checked (a rebuild); none once done.
    std::unique_ptr<BackgroundEmptying> emptying_;
    std::chrono::steady_clock::time_point freeSpaceShown_{};  // when ProcessNext last showed it
    // From Start to the end of the run, a paused run included.
    std::unique_ptr<BlockPipeline> pipeline_;
    std::size_t blocksHandedOut_ = 0;  // by the run's pipeline, kept when it ends
    // The index of the source folders of a rebuild, from Start to the end of the run (a paused
    // run included); the workers read it through their blocks' input.
    std::unique_ptr<SourceIndex> index_;
    // Held from Start to the end of the run, and while a started listing runs.
    FolderLock folderLock_;
    ListingProcess listing_;
};

}  // namespace sw
