#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/cancel.h"
#include "base/reporter.h"
#include "base/result.h"
#include "base/text.h"
#include "base/threads.h"
#include "database/bios_sets.h"
#include "database/list_info.h"
#include "database/set_lists.h"
#include "folders/rom_paths.h"
#include "sets/block_run.h"
#include "sets/check_env.h"
#include "zip/zip_component.h"

namespace sw {

// How a staged zip is moved into New ROMs: rename(2), unless a test stands in another.
using RenameFunction = std::function<int(const char* from, const char* to)>;
RenameFunction SystemRename();

// Puts the staged zip `from` at `to` (replacing a zip there) by a rename. Where the two lie on
// different file systems (EXDEV), `from` is copied beside `to`, synced, read back and compared,
// and only then takes `to`'s place; `from` is removed. Throws IoError naming `to` and the cause;
// `to` is then left as it was.
void MoveStagedZip(const std::string& from, const std::string& to,
                   const RenameFunction& rename = SystemRename());

// Where a run's blocks are checked and committed. Every folder ends in "/" and lies below the
// program folder `appDir`, through which scratch folders are removed without following links.
// A run that needs no scratch folder (a quick scan) makes none and removes none.
struct ScratchPlaces {
    std::string appDir, workDir, newRomsDir;
    bool used = true;
};

// What one block's check needs, made on the window's thread when the block is handed out, so
// that a worker reads nothing of the run that hands it out. The database is shared: nothing
// changes it while a run lasts.
struct BlockInput {
    Block block;
    std::size_t end = 0;  // the work-list position after the block
    const ListInfo* listInfo = nullptr;
    const BiosSets* bios = nullptr;
    const DeviceSets* devices = nullptr;
    const SetDirectory* directory = nullptr;
    // For a rebuild: the zips of the BIOS and device sets committed before the block was handed
    // out, and the names of the sets the run rebuilds.
    std::shared_ptr<const CommittedZips> committed;
    std::shared_ptr<const std::unordered_set<std::string>> rebuilt;
    // What the block's sets take from elsewhere, as the blocks committed before it found it.
    TakenFrom takenFrom;
    StringList sourceFolders;
    RunSettings settings;
    // The index of the source folders for a rebuild (null for a scan): the controller's, which
    // nothing changes while the run lasts.
    const SourceIndex* sourceIndex = nullptr;
};

// A block whose turn has come, checked whole: what it found, and its zips staged in its scratch
// folder until Commit moves them into New ROMs.
struct FinishedBlock {
    BlockInput input;
    std::string folder;  // its scratch folder, Temp/work/<n>/
    BlockOutcome outcome;
    ReadWarnings warnings;
};

// The blocks of a run on their way from the work list to New ROMs. Blocks are handed out in
// work-list order and checked on worker threads side by side, each in a scratch folder of its
// own (Temp/work/<n>/), its zips written to <n>/out/; they are taken back strictly in that
// order: the window's thread waits for the oldest, showing its texts and steps as they come and
// handling input meanwhile, and its commit moves its zips into New ROMs. So New ROMs only ever
// holds zips of committed blocks, and what is shown is what one worker would have shown. One
// job is a pipeline of width one. A block not yet committed is taken back by deleting its
// scratch folder.
class BlockPipeline {
  public:
    // Starts `jobs` workers (at least one) writing into scratch folders in `places.workDir`
    // and committing into `places.newRomsDir`. When the system refuses some threads the
    // pipeline runs with those it got and Warning() says so; when it refuses every one, throws
    // IoError saying why.
    BlockPipeline(int jobs, const ScratchPlaces& places,
                  const ThreadStarter& startThread = SystemThreads());
    // Calls off every block and ends the threads.
    ~BlockPipeline();
    BlockPipeline(const BlockPipeline&) = delete;
    BlockPipeline& operator=(const BlockPipeline&) = delete;

    // The workers that run, and why there are fewer than asked ("" when none is missing).
    int Width() const { return width_; }
    const std::string& Warning() const { return warning_; }

    // True while another block may be handed out.
    bool HasRoom() const;
    bool Empty() const { return slots_.empty(); }
    void HandOut(BlockInput input);
    // Hands the blocks set back by a Pause to the workers again, first.
    void RedoSetBack();

    // Waits for the oldest block, showing what it shows as it goes, and gives it back checked.
    // The window handles input at least every 20 ms meanwhile; once the run has left Running,
    // every block after the oldest that is not finished is called off.
    FinishedBlock TakeOldest(Window& window, const RunState& runState);
    // Moves the block's staged zips into New ROMs, in the order written, then its staged CHDs
    // into their set folders there, and removes its scratch folder. Throws IoError naming the zip
    // and the cause, after the zips it had moved are removed again.
    void Commit(FinishedBlock& block);
    // Takes back every block not committed: the workers are told to stop, their scratch folders
    // are deleted once they have; the window handles input meanwhile.
    void DropAll(Window& window);
    // A pause: the blocks checked whole stay staged, in order, to be committed after Resume;
    // the others are called off, their scratch folders deleted, and set back to be checked
    // again (RedoSetBack).
    void SetBackUnfinished(Window& window);
    // Tells every worker to stop without waiting (the process is about to end).
    void CallOffAll();
    // Waits up to `limit` for the workers to leave their checks; true when they have.
    bool WaitForWorkersFor(std::chrono::milliseconds limit);

    // How many block checks ran whole (their outcome kept or committed), over the pipeline's
    // life: a run that redoes nothing checks each block once.
    std::size_t ChecksRunWhole() const { return checksRunWhole_.load(); }
    // How many blocks were given to the workers over the pipeline's life, a block set back by a
    // Pause and handed out again counted again. Read on the window's thread.
    std::size_t BlocksHandedOut() const { return handedOut_; }

  private:
    struct Worker {
        ZipComponent zip;
        FileFinder finder;
    };
    struct Slot {
        BlockInput input;
        std::string folder;
        EventLog log;
        ReadWarnings warnings;
        BlockOutcome outcome;
        CancelToken cancel;
        // The worker is done with it: set under mutex_, after all it wrote of the slot, so that
        // the window's thread may also look at it alone.
        std::atomic<bool> finished{false};
        bool whole = false;    // ... and its check was not called off
        bool setBack = false;  // set back by a pause, waiting to be handed out again
    };

    void Serve(Worker& worker);
    void Check(Worker& worker, Slot& slot);
    void CallOffAfterOldest();
    void WaitForWorkers(Window& window);
    bool WorkersIdle() const;
    Result<void> RemoveScratchFolder(const std::string& folder) const;
    void CommitStaged(const std::string& outFolder, const std::vector<std::string>& staged,
                      std::vector<std::string>& moved) const;
    void RemoveCommitted(const std::string& path) const;
    void CommitStagedChd(const std::string& outFolder, const std::string& chd,
                         std::vector<std::string>& moved) const;

    std::string appDir_, workDir_, newRomsDir_;
    bool scratchUsed_ = true;
    std::size_t limit_ = 0;
    std::size_t serial_ = 0;     // numbers the scratch folders
    std::size_t handedOut_ = 0;  // blocks handed out, again after a Pause too
    std::deque<std::unique_ptr<Slot>> slots_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;  // a slot was queued, or the pipeline ends
    std::condition_variable done_;  // a worker finished a slot
    std::deque<Slot*> queue_;
    int busy_ = 0;                 // workers inside a check
    std::atomic<int> busyNow_{0};  // the same, for a worker to read: the others are idle
    int waiting_ = 0;              // workers waiting for a block to be handed out
    bool anySetBack_ = false;      // a Pause set blocks back (the window's thread alone)
    Slot* awaited_ = nullptr;      // the block the window's thread waits for, if any
    bool ending_ = false;
    std::atomic<std::size_t> checksRunWhole_{0};

    std::string warning_;
    // The source folders as listed for this run, once for every worker.
    std::shared_ptr<FileFinder::SharedListings> listings_ = FileFinder::NewSharedListings();
    std::vector<std::unique_ptr<Worker>> workers_;
    int width_ = 0;
    ThreadGroup threads_;  // last: its threads go before anything they use
};

}  // namespace sw
