#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/reporter.h"
#include "base/result.h"
#include "base/text.h"
#include "base/threads.h"
#include "database/resource_creation.h"
#include "database/set_lists.h"
#include "folders/folder_lock.h"
#include "folders/rom_paths.h"
#include "run/apply_run.h"
#include "run/block_pipeline.h"
#include "run/control_reasons.h"
#include "run/options.h"
#include "run/pass_plan.h"
#include "run/run_folders.h"
#include "run/run_lists.h"
#include "run/run_report.h"
#include "run/run_tally.h"
#include "run/run_work.h"
#include "run/software_pass.h"
#include "sets/check_env.h"
#include "sources/source_index.h"
#include "sources/unneeded_files.h"

namespace sw {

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

// The run controller: the user's path through a run (Start, Stop, Pause, Close, Abandon), the
// program folder's lock, the messages, and one end for every way a run ends. It composes the
// run's units: the game database (RunLists), the passes and their order (PassPlan), the folders
// (RunFolders), the blocks on their way through the workers (RunWork) and the report
// (RunReport). Front ends call Start, Stop, PauseResume and Close; everything shown goes through
// Window.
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
    void SetJobs(int jobs) { jobs_ = jobs < 1 ? 1 : jobs; }
    int Jobs() const { return jobs_; }
    // The number of cores this process may run on.
    static int DefaultJobs() { return static_cast<int>(UsableCores()); }

    // "Put into collection…": the zips of the last rebuild into the collection, after a
    // confirmation that names the folder and the counts (see ApplyRun), under the program
    // folder's lock; refused while another run holds it. LastOutcome tells how it went.
    void PutIntoCollection(const ApplyChoice& choice);
    // "Undo the last put into collection…", under the lock as well.
    void UndoLastPut();
    bool CanUndoPut() const { return apply_.CanUndo(); }
    // Whether the last run was a rebuild that ended well, whose zips can be put in place.
    bool RebuildToPutInPlace() const {
        return outcome_ == RunOutcome::Completed && Rebuild() && !options_.apply;
    }
    const ApplyFigures& PutFigures() const { return apply_.Figures(); }
    std::string JournalPath() const { return apply_.JournalPath(); }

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
    void Abandon() { EndRun(RunEnd::Abandoned); }

    RunState State() const { return runState_; }
    ControlStates Controls(const Options& options) const;
    // Why each kind of control is disabled, for the controls as they stand.
    ControlReasons Reasons(const Options& options) const;

    // The window's one-second timer (Timer1Timer): notes a resource-file listing that has
    // ended, shows the free space and tells the window that the controls must follow the
    // presence of MAME and of the resource file. A front end calls it at start-up and every
    // second while Controls().timerRunning; the controller calls it itself when it gives the
    // controls back after a run.
    void RefreshFreeSpaceAndControls();

    // Button1Click ("create resource file"): deletes the resource file, starts MAME's listing
    // into it without waiting, and drops the lists so that the next Start loads the new file.
    // The program folder stays locked, the status reads "creating resource file with PATH"
    // (the MAME that runs) and Start stays disabled until RefreshFreeSpaceAndControls sees MAME
    // end; the status then says which MAME made the listing and with which option, and a MAME
    // that failed is shown as an "Error" box. A failure to start MAME is shown as an "Error"
    // box; returns false then.
    bool CreateResourceFile();
    // The same, waiting for MAME to end (the command line). Shows nothing; says which MAME made
    // the listing, with which option, or a Failure names the cause.
    Result<std::string> CreateResourceFileAndWait();
    // True while a MAME started by CreateResourceFile is still writing the resource file.
    bool ResourceFileBeingCreated() const { return listing_.Running(); }
    // Drops ListInfo and both work lists (the next Start loads the resource file again).
    void ForgetLists() { lists_.Forget(); }

    bool ResourceFileExists() const;
    bool MameExists() const;
    // True while ListInfo holds the lines of a loaded resource file.
    bool ListsInMemory() const { return lists_.InMemory(); }

    // The free-space text of the program folder's file system, "N MB free".
    std::string FreeSpaceText() const;

    RunOutcome LastOutcome() const { return outcome_; }
    // The figures of the last completed run (what ShowSummary received).
    const SummaryFigures& Summary() const { return report_.Summary(); }
    // The report lines of the last completed run, as saved.
    const StringList& MissingReport() const { return report_.Lines(); }
    // The text of the last failure ("" when none): what the "Error" box said.
    const std::string& LastError() const { return lastError_; }
    // A configuration file that SetRomPaths could not read ("" when none).
    const std::string& RomPathsReadError() const { return configured_.readError; }
    // True when "mame.cfg" named a source folder that did not exist at start-up.
    bool CfgNamedMissingFolder() const { return configured_.missingInCfg > 0; }
    const Database& Db() const { return lists_.Db(); }

    // The time of day as a fraction of a day; the local clock unless a test sets another.
    void SetClock(std::function<double()> clock) { clock_ = std::move(clock); }

    const std::string& AppDir() const { return appDir_; }
    std::string NewRomsDir() const { return folders_.NewRomsDir(); }
    std::string TempDir() const { return folders_.TempDir(); }
    // The run's own scratch folder in TempDir: the block folders.
    std::string WorkDir() const { return folders_.WorkDir(); }
    // The source zips and entries the last run could not read.
    const ReadWarnings& Warnings() const { return tally_.warnings; }
    // What the last run (or the run in hand) counted.
    const RunTally& Tally() const { return tally_; }
    // Every set the last run checked, as its audit found them (what ShowSets received).
    const SetTable& Sets() const { return *sets_; }
    // How many blocks the run in hand (or the last run) has handed out to the workers.
    std::size_t BlocksHandedOut() const { return work_.BlocksHandedOut(); }
    std::size_t ChecksRunWhole() const { return work_.ChecksRunWhole(); }
    // How the workers' threads are started; the system's threads unless a test refuses some.
    void SetThreadStarter(ThreadStarter start) { startThread_ = std::move(start); }
    // The clock by which the scan cache tells a file changed too recently to be recorded; the
    // system's unless a test sets another.
    void SetCacheClock(ScanCache::Clock clock) { work_.SetCacheClock(std::move(clock)); }
    std::string ResourceFilePath() const { return appDir_ + "Setwright.res"; }
    std::string ReportPath() const { return report_.ReportPath(); }
    // The full list of the source files the last run could not read, when the window's box
    // could not name them all.
    std::string UnreadableListPath() const { return report_.UnreadableListPath(); }
    // The fixdat of the missing ROMs, beside the report.
    std::string FixdatPath() const { return report_.FixdatPath(); }
    // The lock file of the program folder: a run or a resource-file creation holds its lock.
    std::string LockPath() const { return appDir_ + "Setwright.lock"; }
    // The scan cache: what the last runs read of the source files.
    std::string CachePath() const { return appDir_ + "Setwright.cache"; }

    // The source folders; the front ends' dialogs replace them.
    StringList RomPaths;
    // The sample folders (samplepath of the configuration, or samples/); --samplepath replaces
    // them.
    StringList SamplePaths;
    // The hash folders, where the software lists are (hashpath of the configuration, or hash/);
    // --hashpath replaces them.
    StringList HashPaths;
    // What the last run found of the software lists (nothing when it checked none).
    const SoftwarePass& Software() const { return software_; }

  private:
    // How a run ends: with its report; stopped (by Stop, while it runs or is paused, or by
    // closing the window); failed (a file or folder operation, the cause given); abandoned (at
    // once, for a process that exits next).
    enum class RunEnd { Finished, Stopped, Failed, Abandoned };

    ControlInputs InputsOf(const Options& options) const;
    bool LockFolder(std::string* error);
    void RefuseStart(const std::string& error);
    void FinishListingIfEnded();
    void ProcessStart();
    bool NewRomsWarningAnsweredOk();
    void BeginRun();
    // A "Warning" box with the text, unless it is empty.
    void Warn(const std::string& text);
    bool StartWork();
    bool IndexSourceFolders();
    void EndPipeline();
    void Process();
    void ProcessNext();
    void ShowFreeSpaceNow();
    void EndPass();
    // The software lists of a run that checks them, after its last pass (controller_software):
    // false when the run has ended (stopped, or failed).
    bool CheckSoftwareLists();
    void EndRun(RunEnd how, const std::string& failure = "");
    std::string TearDown(bool finished);
    std::string LastStatus(RunEnd how) const;
    void TellEnd(RunEnd how);
    void EnterPause();
    void GiveControlsBack();
    void Status(const std::string& text);
    bool Rebuild() const { return folders_.Rebuild(); }
    // What the last rebuild tells a put into collection of it.
    RebuildFacts Facts() const;
    // A rebuild asked to be put in place, at its end: "" when it was.
    std::string PutRebuildInPlace();
    // --unneeded at the end of a run: "Unneeded Files.txt" written; "" when it was.
    std::string ReportUnneeded();

    Window& window_;
    std::string appDir_;
    std::string homeDir_;
    RunState runState_ = RunState::Idle;

    // The game database, kept between runs; the passes of the run in hand, its folders and its
    // report.
    RunLists lists_;
    PassPlan plan_;
    RunFolders folders_;
    RunReport report_;
    RunTally tally_;
    // The sets of the last run that ended with its report, as the window shows them.
    std::shared_ptr<const SetTable> sets_ = std::make_shared<const SetTable>();
    SoftwarePass software_;
    ApplyRun apply_;
    std::vector<UnneededFile> unneeded_;  // of the last run that looked for them

    Options options_;       // the controls as they stood at Start
    RunSettings settings_;  // what the run makes of them, for its first pass
    bool starting_ = false;
    bool closeRequested_ = false;
    RunOutcome outcome_ = RunOutcome::None;
    std::string lastError_;
    // The source folders as the configuration gave them at start-up, with those that did not
    // exist.
    RomPathsRead configured_;
    std::function<double()> clock_;

    int jobs_ = 1;
    ThreadStarter startThread_ = SystemThreads();
    std::chrono::steady_clock::time_point freeSpaceShown_{};  // when ProcessNext last showed it
    // The blocks of the run in hand on their way through the workers.
    RunWork work_{window_, plan_, folders_, tally_};
    // Held from Start to the end of the run, and while a started listing runs.
    FolderLock folderLock_;
    ListingProcess listing_;
};

}  // namespace sw
