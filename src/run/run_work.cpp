// The blocks of a run: handed out to the workers as the plan lets them go, taken back in order
// and committed.

#include "run/run_work.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "base/cancel.h"
#include "folders/io_error.h"
#include "sets/block_commit.h"

namespace sw {

void RunWork::Begin(const RunSettings& settings, const StringList& romPaths) {
    settings_ = settings;
    romPaths_ = romPaths;
    blocksHandedOut_ = 0;
    // A rebuild of only what changed compares the zips it would write with those of the first
    // source folder, where the rebuilt zips are put in place unless another folder is named.
    const bool changedOnly = settings.changedOnly && settings.outputMode != OutputMode::ScanOnly;
    targetFolder_ = changedOnly && !romPaths.empty() ? romPaths.front() : "";
}

void RunWork::PutInPlaceInto(const std::string& folder) {
    if (!targetFolder_.empty()) {
        targetFolder_ = folder;
    }
}

// The workers, each checking blocks with a job of its own; the source folders are listed once
// for all of them, afresh for each run.
std::string RunWork::StartWorkers(int jobs, const ThreadStarter& startThread) {
    const ScratchPlaces places = folders_.Places();
    BlockJobs work{[places, listings = FileFinder::NewSharedListings()] {
                       return MakeBlockJob(places, listings);
                   },
                   [places](const CheckedBlock& block) { TakeBackBlock(places, block); }};
    pipeline_ = std::make_unique<BlockPipeline>(jobs, std::move(work), startThread);
    return pipeline_->Warning();
}

IndexBuild RunWork::BuildIndex(const ListInfo& listInfo, int jobs, const RunState& runState,
                               const ThreadStarter& startThread) {
    SourceIndexOptions options;
    options.sourceFolders = romPaths_;
    options.skipFolders = folders_.OwnFolders();
    options.romSizes = RomSizesOf(listInfo);
    if (!extraRomSizes_.empty()) {
        options.romSizes.insert(options.romSizes.end(), extraRomSizes_.begin(),
                                extraRomSizes_.end());
        std::sort(options.romSizes.begin(), options.romSizes.end());
        options.romSizes.erase(std::unique(options.romSizes.begin(), options.romSizes.end()),
                               options.romSizes.end());
    }
    options.workers = static_cast<unsigned>(jobs);
    // A rebuild takes a set's CHDs from where MAME looks for them (FindBlockChds), which
    // names any CHD there that does not read right; the index need not read them again.
    options.readChds = false;
    options.cache = cache_.get();
    IndexBuild built = BuildIndexResponsively(std::move(options), window_, runState, startThread);
    for (const std::string& line : built.warnings.Lines()) {
        tally_.warnings.AddLine(line);
    }
    index_ = std::move(built.index);
    return built;
}

void RunWork::CommitNext(const RunState& runState) {
    HandOut(runState);
    if (pipeline_->Empty()) {
        return;  // the run left Running before a block was handed out
    }
    FinishedBlock block = pipeline_->TakeOldest(window_, runState);
    Commit(block);
    HandOut(runState);
}

void RunWork::HandOut(const RunState& runState) {
    if (runState != RunState::Running) {
        return;
    }
    pipeline_->RedoSetBack();
    while (pipeline_->HasRoom() && plan_.MayHandOut()) {
        pipeline_->HandOut(NextInput());
    }
}

// Everything the next block's check reads, copied now, on this thread.
BlockInput RunWork::NextInput() {
    BlockInput input;
    plan_.HandOutNext(input);
    input.sourceFolders = romPaths_;
    input.settings = settings_;
    input.settings.neoGeoPass = plan_.NeoGeoPass();
    input.sourceIndex = index_.get();
    input.targetFolder = targetFolder_;
    input.scanCache = cache_.get();
    return input;
}

// A block that failed ends the run with its error; the blocks after it are taken back by the
// run's end.
void RunWork::Commit(FinishedBlock& block) {
    plan_.TakenBack(block.input.end);
    tally_.currentSet = std::string(TrimBlanks(block.input.block.front().name));
    for (const std::string& line : block.warnings.Lines()) {
        tally_.warnings.AddLine(line);
    }
    if (block.outcome.cancelled) {
        throw Cancellation();  // the run ends as stopped
    }
    if (!block.outcome.error.empty()) {
        folders_.RemoveBlockFolder(block.folder);  // the run's end tells what could not be
        throw IoError(block.outcome.error);
    }
    if (const Result<void> emptied = folders_.FinishEmptying(); !emptied) {
        throw IoError(emptied.error());
    }
    CommitBlock(folders_.Places(), block);
    for (MissingSet& set : block.outcome.missing.sets) {
        tally_.missing.sets.push_back(std::move(set));
    }
    for (SetRow& row : block.outcome.rows) {
        tally_.sets.rows.push_back(std::move(row));
    }
    plan_.NoteCommitted(block.input.block, block.outcome.written);
    tally_.zipsWritten += block.outcome.zips.count;
    tally_.romsFromElsewhere += block.outcome.romsFromElsewhere;
    tally_.alreadyRight += block.outcome.alreadyRight;
}

void RunWork::End() {
    if (pipeline_) {
        pipeline_->DropAll(window_);
        tally_.blocksChecked = pipeline_->ChecksRunWhole();
        blocksHandedOut_ = pipeline_->BlocksHandedOut();
        pipeline_.reset();
    }
    index_.reset();  // no worker reads it any more
    SaveCache();
}

void RunWork::OpenCache(const std::string& path, bool read) {
    cachePath_ = path;
    cache_ = read ? ScanCache::Load(path, tally_.warnings, cacheClock_)
                  : std::make_unique<ScanCache>(cacheClock_);
}

// Once no worker reads it: a stopped or failed run keeps what it read as well.
void RunWork::SaveCache() {
    if (cache_ && cache_->Changed()) {
        if (const Result<void> saved = cache_->Save(cachePath_); !saved) {
            tally_.warnings.AddLine(saved.error() +
                                    ": the scan cache is not kept, and the next run reads every "
                                    "file again");
        }
    }
    cache_.reset();
}

void RunWork::CallOff() {
    if (pipeline_) {
        pipeline_->CallOffAll();
        // Workers stop between two pieces of an entry or a zip: a moment lets them leave the
        // scratch folder before it goes; one that does not is ended with the process.
        pipeline_->WaitForWorkersFor(std::chrono::milliseconds(300));
    }
}

std::size_t RunWork::BlocksHandedOut() const {
    return pipeline_ ? pipeline_->BlocksHandedOut() : blocksHandedOut_;
}

}  // namespace sw
