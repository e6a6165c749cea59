// The blocks of a run from the work list to New ROMs: handed out in order, checked on workers
// into scratch folders of their own, taken back and committed in order.

#include "run/block_pipeline.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>

#include "folders/durable_copy.h"
#include "folders/housekeeping.h"
#include "folders/io_error.h"
#include "folders/own_folder.h"
#include "sets/chd_placement.h"
#include "sets/scratch_files.h"

namespace sw {

namespace {

// How many blocks may be handed out per worker ahead of the one taken next. A block that takes
// long holds up the taking of those after it, not their checking.
constexpr std::size_t kBlocksInFlightPerJob = 64;

// How long the window's thread waits for a worker before it lets the window handle input.
constexpr std::chrono::milliseconds kPumpInterval{20};

std::string WithoutSlash(const std::string& folder) {
    return folder.ends_with('/') ? folder.substr(0, folder.size() - 1) : folder;
}

std::string LastComponent(const std::string& path) {
    return path.substr(path.find_last_of('/') + 1);
}

std::string Cause(int error) {
    return std::strerror(error);
}

// The staged zip is on another file system than New ROMs: a copy beside `to`, synced and
// checked against the staged zip, takes `to`'s place.
void CopyChecked(const std::string& from, const std::string& to) {
    const Result<void> copied =
        CopyFileDurably({.path = from}, {.name = to}, {.replace = true, .readBack = true});
    if (!copied) {
        throw IoError(copied.error());
    }
    RemoveFileQuietly(from);
}

}  // namespace

RenameFunction SystemRename() {
    return [](const char* from, const char* to) { return std::rename(from, to); };
}

void MoveStagedZip(const std::string& from, const std::string& to, const RenameFunction& rename) {
    if (rename(from.c_str(), to.c_str()) == 0) {
        return;
    }
    const int error = errno;
    if (error != EXDEV) {
        throw IoError("Cannot put the zip \"" + to + "\" in place: " + Cause(error));
    }
    CopyChecked(from, to);
}

// --- Workers -------------------------------------------------------------------------------

BlockPipeline::BlockPipeline(int jobs, const ScratchPlaces& places,
                             const ThreadStarter& startThread)
    : appDir_(places.appDir),
      workDir_(places.workDir),
      newRomsDir_(places.newRomsDir),
      scratchUsed_(places.used),
      threads_(startThread) {
    const int wanted = jobs < 1 ? 1 : jobs;
    while (width_ < wanted) {
        auto worker = std::make_unique<Worker>();
        worker->finder = FileFinder(listings_);
        Worker* raw = worker.get();
        if (!threads_.Start([this, raw] { Serve(*raw); })) {
            break;
        }
        workers_.push_back(std::move(worker));
        ++width_;
    }
    if (width_ == 0) {
        throw IoError("Cannot start a thread to check the sets with: " + threads_.Refusal() + ".");
    }
    if (width_ < wanted) {
        warning_ = "Only " + std::to_string(width_) + " of " + std::to_string(wanted) +
                   " threads could be started (" + threads_.Refusal() + "): the run goes on with " +
                   std::to_string(width_) + ".";
    }
    limit_ = kBlocksInFlightPerJob * static_cast<std::size_t>(width_);
}

BlockPipeline::~BlockPipeline() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        ending_ = true;
        for (const auto& slot : slots_) {
            slot->cancel.Cancel();
        }
        queue_.clear();
    }
    wake_.notify_all();
    threads_.Join();
}

void BlockPipeline::Serve(Worker& worker) {
    for (;;) {
        Slot* slot = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            ++waiting_;
            wake_.wait(lock, [this] { return ending_ || !queue_.empty(); });
            --waiting_;
            if (ending_) {
                return;
            }
            slot = queue_.front();
            queue_.pop_front();
            if (slot->cancel.Cancelled()) {
                slot->finished = true;  // called off before a worker got to it
                if (slot == awaited_) {
                    done_.notify_all();
                }
                continue;
            }
            ++busy_;
            ++busyNow_;
        }
        Check(worker, *slot);
        bool waitedFor = false;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            --busy_;
            --busyNow_;
            slot->whole = !slot->cancel.Cancelled();
            if (slot->whole) {
                ++checksRunWhole_;
            }
            // The window's thread waits for the oldest block or for idle workers; any other
            // block that finishes wakes no one.
            waitedFor = slot == awaited_ || WorkersIdle();
            // The last write to the slot: from here on the window's thread may take it and
            // delete it without this lock.
            slot->finished.store(true, std::memory_order_release);
        }
        if (waitedFor) {
            done_.notify_all();
        }
    }
}

// Checks the block into its own scratch folder; its zips go to <folder>out/.
void BlockPipeline::Check(Worker& worker, Slot& slot) {
    const BlockInput& in = slot.input;
    CheckEnv env{*in.listInfo,         *in.bios,     in.sourceFolders,   slot.folder + "unzip/",
                 slot.folder + "out/", in.settings,  Reporter(slot.log), worker.zip,
                 worker.finder,        slot.warnings};
    env.cancel = &slot.cancel;
    env.appDir = appDir_;
    env.devices = in.devices;
    env.directory = in.directory;
    env.committed = in.committed.get();
    env.rebuilt = in.rebuilt.get();
    env.takenFrom = &in.takenFrom;
    env.sourceIndex = in.sourceIndex;
    env.spareThreads = [this] {
        const int idle = Width() - busyNow_.load(std::memory_order_relaxed);
        return idle > 0 ? static_cast<unsigned>(idle) : 0u;
    };
    try {
        slot.outcome = CheckAndRebuildBlock(env, in.block, slot.folder + "set");
    } catch (const std::exception& failure) {
        slot.outcome = BlockOutcome{};
        slot.outcome.error = failure.what();
    }
    worker.zip.Close();
    if (Result<void> removed = RemoveScratchFolder(slot.folder + "unzip");
        !removed && slot.outcome.error.empty()) {
        slot.outcome.error = removed.error();
    }
}

// Removes a scratch folder through the program folder, never following a link put in its place.
Result<void> BlockPipeline::RemoveScratchFolder(const std::string& folder) const {
    if (!scratchUsed_) {
        return {};  // none was made
    }
    return RemoveOwnFolderIfMade(appDir_, WithoutSlash(folder));
}

// --- The window's thread -------------------------------------------------------------------

bool BlockPipeline::HasRoom() const {
    return slots_.size() < limit_;
}

void BlockPipeline::HandOut(BlockInput input) {
    auto slot = std::make_unique<Slot>();
    slot->input = std::move(input);
    slot->folder = workDir_ + std::to_string(serial_++) + "/";
    ++handedOut_;
    bool someoneWaits = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(slot.get());
        someoneWaits = waiting_ > 0;
    }
    slots_.push_back(std::move(slot));
    // A worker that does not wait takes the block when it next looks at the queue: waking no
    // one spares the window's thread a system call per block.
    if (someoneWaits) {
        wake_.notify_one();
    }
}

void BlockPipeline::RedoSetBack() {
    if (!anySetBack_) {
        return;  // called before every hand-out: the blocks in flight are not looked through
    }
    anySetBack_ = false;
    bool queued = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& slot : slots_) {
            if (slot->setBack) {
                slot->setBack = false;
                queue_.push_back(slot.get());
                ++handedOut_;
                queued = true;
            }
        }
    }
    if (queued) {
        wake_.notify_all();  // only then: called before every hand-out, it would wake them all
    }
}

FinishedBlock BlockPipeline::TakeOldest(Window& window, const RunState& runState) {
    Slot& oldest = *slots_.front();
    bool awaiting = false;  // awaited_ names it: only the locked path may end that
    for (;;) {
        // Most often the oldest block is long done: then the workers' lock is not taken.
        bool finished = !awaiting && oldest.finished.load(std::memory_order_acquire);
        if (!finished) {
            std::unique_lock<std::mutex> lock(mutex_);
            awaited_ = &oldest;
            awaiting = true;
            finished =
                done_.wait_for(lock, kPumpInterval, [&oldest] { return oldest.finished.load(); });
            if (finished) {
                awaited_ = nullptr;
            }
        }
        ShowEvents(oldest.log.TakeAll(), window, runState);
        if (runState != RunState::Running) {
            CallOffAfterOldest();  // Stop or Pause: only the block in hand is finished
        }
        if (finished) {
            break;
        }
        window.ProcessEvents();
    }
    FinishedBlock block{std::move(oldest.input), oldest.folder, std::move(oldest.outcome),
                        std::move(oldest.warnings)};
    slots_.pop_front();
    return block;
}

void BlockPipeline::CallOffAfterOldest() {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = 1; i < slots_.size(); ++i) {
        if (!slots_[i]->finished) {
            slots_[i]->cancel.Cancel();
        }
    }
}

// Takes back a file that a failed commit had put into New ROMs: a zip there, or a CHD in a set
// folder, which is opened through the program folder, so that a link put in its place never
// leads the deletion into a source folder.
void BlockPipeline::RemoveCommitted(const std::string& path) const {
    const std::string inside = path.substr(newRomsDir_.size());
    const std::size_t slash = inside.find('/');
    if (slash == std::string::npos) {
        RemoveFileQuietly(path);
        return;
    }
    Result<OwnFolder> folder = OwnFolder::Open(appDir_, newRomsDir_ + inside.substr(0, slash));
    if (folder && (*folder).IsOpen()) {
        ::unlinkat((*folder).Fd(), inside.substr(slash + 1).c_str(), 0);
    }
}

void BlockPipeline::Commit(FinishedBlock& block) {
    const std::vector<std::string>& staged = block.outcome.zips.created;
    std::vector<std::string> moved;
    try {
        if (!staged.empty()) {
            CommitStaged(block.folder + "out", staged, moved);
        }
        for (const std::string& chd : block.outcome.chds) {
            CommitStagedChd(block.folder + "out", chd, moved);
        }
    } catch (const IoError&) {
        for (const std::string& path : moved) {
            RemoveCommitted(path);
        }
        static_cast<void>(RemoveScratchFolder(block.folder));  // the first cause is told
        throw;
    }
    if (Result<void> removed = RemoveScratchFolder(block.folder); !removed) {
        throw IoError(removed.error());
    }
}

// Moves the staged zips from the block's out/ folder into New ROMs, both opened through the
// program folder without following links: a link put in place of either never leads a zip in
// or out of another folder. Each moved zip is added to `moved`.
void BlockPipeline::CommitStaged(const std::string& outFolder,
                                 const std::vector<std::string>& staged,
                                 std::vector<std::string>& moved) const {
    Result<OwnFolder> out = OwnFolder::Open(appDir_, outFolder);
    Result<OwnFolder> newRoms =
        out ? OwnFolder::Open(appDir_, newRomsDir_, OwnFolder::IfMissing::Create)
            : Result<OwnFolder>(Failure{out.error()});
    if (!newRoms) {
        throw IoError(newRoms.error());
    }
    for (const std::string& zip : staged) {
        const std::string name = LastComponent(zip);
        const std::string target = newRomsDir_ + name;
        if (::renameat((*out).Fd(), name.c_str(), (*newRoms).Fd(), name.c_str()) != 0) {
            if (errno != EXDEV) {
                throw IoError("Cannot put the zip \"" + target + "\" in place: " + Cause(errno));
            }
            MoveStagedZip(zip, target);
        }
        moved.push_back(target);
    }
}

// Moves one staged CHD, out/SET/NAME.chd, to New ROMs/SET/NAME.chd, the set folder made
// through the program folder; where Temp lies on another file system, a checked copy takes
// its place. The target is added to `moved`.
void BlockPipeline::CommitStagedChd(const std::string& outFolder, const std::string& chd,
                                    std::vector<std::string>& moved) const {
    const std::size_t slash = chd.find('/');
    const std::string set = chd.substr(0, slash);
    const std::string name = chd.substr(slash + 1);
    Result<OwnFolder> out = OwnFolder::Open(appDir_, outFolder + "/" + set);
    Result<OwnFolder> target =
        out ? OwnFolder::Open(appDir_, newRomsDir_ + set, OwnFolder::IfMissing::Create)
            : Result<OwnFolder>(Failure{out.error()});
    if (!target) {
        throw IoError(target.error());
    }
    const std::string targetPath = newRomsDir_ + chd;
    if (::renameat((*out).Fd(), name.c_str(), (*target).Fd(), name.c_str()) != 0) {
        if (errno != EXDEV) {
            throw IoError("Cannot put the CHD \"" + targetPath + "\" in place: " + Cause(errno));
        }
        // A name taken by an older CHD goes first: the copy never writes into a file there.
        if (::unlinkat((*target).Fd(), name.c_str(), 0) != 0 && errno != ENOENT) {
            throw IoError("Cannot replace the CHD \"" + targetPath + "\": " + Cause(errno));
        }
        PlaceChd((*out).Path() + "/" + name, (*target).Fd(), name, targetPath,
                 [](const char*, int, const char*) {
                     errno = EXDEV;
                     return -1;
                 });
    }
    moved.push_back(targetPath);
}

bool BlockPipeline::WorkersIdle() const {
    return busy_ == 0;
}

// Lets the window handle input until no worker is inside a check.
void BlockPipeline::WaitForWorkers(Window& window) {
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (done_.wait_for(lock, kPumpInterval, [this] { return WorkersIdle(); })) {
                return;
            }
        }
        window.ProcessEvents();
    }
}

void BlockPipeline::DropAll(Window& window) {
    CallOffAll();
    WaitForWorkers(window);
    for (const auto& slot : slots_) {
        // One that cannot be removed is named when the run removes its scratch folder.
        static_cast<void>(RemoveScratchFolder(slot->folder));
    }
    slots_.clear();
}

void BlockPipeline::SetBackUnfinished(Window& window) {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& slot : slots_) {
            if (!slot->finished) {
                slot->cancel.Cancel();
            }
        }
        queue_.clear();
    }
    WaitForWorkers(window);
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& slot : slots_) {
        if (slot->finished && slot->whole) {
            continue;  // staged: committed in its turn after Resume
        }
        // One that cannot be removed is named when the run removes its scratch folder.
        static_cast<void>(RemoveScratchFolder(slot->folder));
        slot->log.TakeAll();
        slot->warnings.clear();
        slot->outcome = BlockOutcome{};
        slot->cancel.Reset();
        slot->finished = slot->whole = false;
        slot->setBack = true;
        anySetBack_ = true;
    }
}

bool BlockPipeline::WaitForWorkersFor(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return done_.wait_for(lock, limit, [this] { return WorkersIdle(); });
}

void BlockPipeline::CallOffAll() {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& slot : slots_) {
        slot->cancel.Cancel();
    }
    queue_.clear();
}

}  // namespace sw
