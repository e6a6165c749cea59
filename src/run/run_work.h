#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "base/run_settings.h"
#include "base/text.h"
#include "base/threads.h"
#include "base/window.h"
#include "run/block_pipeline.h"
#include "run/index_build.h"
#include "run/pass_plan.h"
#include "run/run_folders.h"
#include "run/run_tally.h"
#include "sources/source_index.h"

namespace sw {

// The blocks of a run on their way through its workers: the workers and, for a rebuild, the
// index of the source folders they read, both from Start to the end of the run (a paused run
// included); each block handed out as the plan lets it go, taken back in work-list order and
// committed into New ROMs and the run's tally.
class RunWork {
  public:
    RunWork(Window& window, PassPlan& plan, RunFolders& folders, RunTally& tally)
        : window_(window), plan_(plan), folders_(folders), tally_(tally) {}

    // A run with these settings (those of its first pass) and source folders: nothing handed
    // out yet.
    void Begin(const RunSettings& settings, const StringList& romPaths);
    // The rebuild is to be put in place into `folder` (ending in "/"), not the first source
    // folder: a rebuild of only what changed compares its zips with those of `folder`.
    void PutInPlaceInto(const std::string& folder);
    // What a rebuild of only what changed compares its zips with ("" otherwise).
    const std::string& TargetFolder() const { return targetFolder_; }
    // Starts `jobs` workers, each with a zip component and a file finder of its own (so the
    // source folders are listed afresh for each run). Fewer threads than asked give a warning,
    // returned ("" when none is missing); none at all throws IoError saying why.
    std::string StartWorkers(int jobs, const ThreadStarter& startThread);
    // Builds the index of the source folders (the run's own never searched) on `jobs` threads
    // while the window handles input; what it could not read joins the tally's warnings, and
    // the blocks handed out from now on read it. A Stop meanwhile stops it.
    IndexBuild BuildIndex(const ListInfo& listInfo, int jobs, const RunState& runState,
                          const ThreadStarter& startThread);
    const SourceIndex* Index() const { return index_.get(); }
    // The scan cache of the run in hand (null when it keeps none).
    ScanCache* Cache() const { return cache_.get(); }
    // Sizes of ROMs besides the database's (the software lists'): a loose file of one of them
    // has its CRC-32 read by the next BuildIndex too.
    void AddRomSizes(std::vector<std::uint64_t> sizes) { extraRomSizes_ = std::move(sizes); }

    // The scan cache at `path` for this run's checks and index, loaded unless `read` is false
    // (then none of it is read, and Save replaces it with what this run reads). A cache that
    // cannot be used is one warning in the tally.
    void OpenCache(const std::string& path, bool read);
    // The clock by which the cache tells a file changed too recently to be recorded.
    void SetCacheClock(ScanCache::Clock clock) { cacheClock_ = std::move(clock); }

    // The block in hand: while the run goes on, the workers get the blocks set back by a pause,
    // then the next ones, as long as the pipeline has room and the plan lets them go. Then the
    // oldest block is waited for (the window handling input) and committed: its zips go into New
    // ROMs, its missing sets and counts into the tally; and more blocks are handed out. Throws
    // IoError when the block failed or its commit did: the run has failed; Cancellation when
    // the block was called off. Nothing is committed when no block is out.
    void CommitNext(const RunState& runState);
    // A pause: the blocks checked whole stay staged, the others are set back.
    void SetBackUnfinished() { pipeline_->SetBackUnfinished(window_); }
    // Takes back every block not committed; the window handles input while the workers stop.
    void DropAll() { pipeline_->DropAll(window_); }
    // The run ends: every block not committed is taken back, the workers end and the index goes;
    // the scan cache, when what it holds changed, is written (a failure is a warning in the
    // tally), and goes too.
    void End();
    // The process ends next: every block is called off, and the workers get a moment to leave
    // their scratch folders.
    void CallOff();

    // How many blocks the run in hand (or the last run) has handed out to the workers.
    std::size_t BlocksHandedOut() const;
    // How many block checks of the run's pipeline ran whole so far (see BlockPipeline).
    std::size_t ChecksRunWhole() const { return pipeline_ ? pipeline_->ChecksRunWhole() : 0; }

  private:
    void HandOut(const RunState& runState);
    BlockInput NextInput();
    void Commit(FinishedBlock& block);
    void SaveCache();

    Window& window_;
    PassPlan& plan_;
    RunFolders& folders_;
    RunTally& tally_;
    RunSettings settings_;
    StringList romPaths_;
    std::string targetFolder_;  // what a rebuild of only what changed compares with; "" else
    std::unique_ptr<BlockPipeline> pipeline_;
    std::size_t blocksHandedOut_ = 0;  // by the run's pipeline, kept when it ends
    std::unique_ptr<SourceIndex> index_;
    std::vector<std::uint64_t> extraRomSizes_;
    std::unique_ptr<ScanCache> cache_;
    std::string cachePath_;
    ScanCache::Clock cacheClock_ = ScanCache::SystemClock();
};

}  // namespace sw
