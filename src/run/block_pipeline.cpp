// The blocks of a run from the work list to their commit: handed out in order, checked by the
// workers' jobs side by side, taken back in order.

#include "run/block_pipeline.h"

#include <utility>

#include "folders/io_error.h"

namespace sw {

namespace {

// How many blocks may be handed out per worker ahead of the one taken next. A block that takes
// long holds up the taking of those after it, not their checking.
constexpr std::size_t kBlocksInFlightPerJob = 64;

// How long the window's thread waits for a worker before it lets the window handle input.
constexpr std::chrono::milliseconds kPumpInterval{20};

}  // namespace

// --- Workers -------------------------------------------------------------------------------

BlockPipeline::BlockPipeline(int jobs, BlockJobs work, const ThreadStarter& startThread)
    : work_(std::move(work)), threads_(startThread) {
    const int wanted = jobs < 1 ? 1 : jobs;
    while (width_ < wanted) {
        auto job = std::make_unique<BlockJob>(work_.make());
        BlockJob* raw = job.get();
        if (!threads_.Start([this, raw] { Serve(*raw); })) {
            break;
        }
        jobs_.push_back(std::move(job));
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

void BlockPipeline::Serve(BlockJob& job) {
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
        Run(job, *slot);
        bool waitedFor = false;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            --busy_;
            --busyNow_;
            slot->ran = true;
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

// Runs the block's job; a job that throws has failed the block, or was called off.
void BlockPipeline::Run(BlockJob& job, Slot& slot) {
    const BlockRun run{slot.number, slot.log, slot.cancel, [this] { return SpareThreads(); }};
    try {
        slot.checked = job(slot.input, run);
    } catch (const Cancellation&) {
        slot.checked = CheckedBlock{};
        slot.checked.outcome.cancelled = true;
    } catch (const std::exception& failure) {
        slot.checked = CheckedBlock{};
        slot.checked.outcome.error = failure.what();
    }
}

// How many workers wait for a block now, and may help another's.
unsigned BlockPipeline::SpareThreads() const {
    const int idle = width_ - busyNow_.load(std::memory_order_relaxed);
    return idle > 0 ? static_cast<unsigned>(idle) : 0u;
}

// --- The window's thread -------------------------------------------------------------------

bool BlockPipeline::HasRoom() const {
    return slots_.size() < limit_;
}

void BlockPipeline::HandOut(BlockInput input) {
    auto slot = std::make_unique<Slot>();
    slot->input = std::move(input);
    slot->number = serial_++;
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
    // Stop or Pause, pressed while the window handles input: only the block in hand is finished.
    const auto callOffIfLeft = [&] {
        if (runState != RunState::Running) {
            CallOffAfterOldest();
        }
    };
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
        callOffIfLeft();
        if (finished) {
            break;
        }
        window.ProcessEvents();
        callOffIfLeft();
    }
    if (!oldest.checked.outcome.error.empty()) {
        CallOffAfterOldest();  // the run fails with it: what follows is not wanted
    }
    FinishedBlock block;
    static_cast<CheckedBlock&>(block) = std::move(oldest.checked);
    block.input = std::move(oldest.input);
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
        if (slot->ran) {
            work_.takeBack(slot->checked);
        }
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
        if (slot->ran) {
            work_.takeBack(slot->checked);
        }
        slot->log.TakeAll();
        slot->checked = CheckedBlock{};
        slot->cancel.Reset();
        slot->finished = slot->ran = slot->whole = false;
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
