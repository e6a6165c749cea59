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
#include <vector>

#include "base/cancel.h"
#include "base/reporter.h"
#include "base/threads.h"
#include "base/window.h"
#include "sets/block_job.h"

namespace sw {

// What the workers do with the blocks: `make` gives each worker a job of its own, which it calls
// on its thread alone; `takeBack` undoes what a checked block left (its scratch folder) when it
// is not to be committed, on the pipeline's thread.
struct BlockJobs {
    std::function<BlockJob()> make;
    std::function<void(const CheckedBlock&)> takeBack = [](const CheckedBlock&) {};
};

// The blocks of a run on their way from the work list to their commit, which knows nothing of
// what a block's job does. Blocks are handed out in work-list order, numbered, and checked by
// the workers' jobs side by side; they are taken back strictly in that order: the window's thread
// waits for the oldest, showing its texts and steps as they come and handling input meanwhile.
// So the caller commits only blocks whose turn has come, and what is shown is what one worker
// would have shown. One job is a pipeline of width one. A block not taken is called off (its job
// sees the cancel token) and, once its job has ended, taken back.
class BlockPipeline {
  public:
    // Starts `jobs` workers (at least one), each with a job that `work` makes. When the system
    // refuses some threads the pipeline runs with those it got and Warning() says so; when it
    // refuses every one, throws IoError saying why.
    BlockPipeline(int jobs, BlockJobs work, const ThreadStarter& startThread = SystemThreads());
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
    // The window handles input at least every 20 ms meanwhile. Once the run has left Running, or
    // when the oldest block failed, every block after it that is not finished is called off: no
    // worker begins another.
    FinishedBlock TakeOldest(Window& window, const RunState& runState);
    // Takes back every block not taken: the workers are told to stop, and the blocks are taken
    // back once they have; the window handles input meanwhile.
    void DropAll(Window& window);
    // A pause: the blocks checked whole stay, in order, to be taken after Resume; the others are
    // called off, taken back, and set back to be checked again (RedoSetBack).
    void SetBackUnfinished(Window& window);
    // Tells every worker to stop without waiting (the process is about to end).
    void CallOffAll();
    // Waits up to `limit` for the workers to leave their checks; true when they have.
    bool WaitForWorkersFor(std::chrono::milliseconds limit);

    // How many block checks ran whole (their outcome kept or taken), over the pipeline's life: a
    // run that redoes nothing checks each block once.
    std::size_t ChecksRunWhole() const { return checksRunWhole_.load(); }
    // How many blocks were given to the workers over the pipeline's life, a block set back by a
    // Pause and handed out again counted again. Read on the window's thread.
    std::size_t BlocksHandedOut() const { return handedOut_; }

  private:
    struct Slot {
        BlockInput input;
        std::size_t number = 0;
        EventLog log;
        CheckedBlock checked;
        CancelToken cancel;
        // The worker is done with it: set under mutex_, after all it wrote of the slot, so that
        // the window's thread may also look at it alone.
        std::atomic<bool> finished{false};
        bool ran = false;      // ... and its job ran, giving `checked`
        bool whole = false;    // ... and was not called off
        bool setBack = false;  // set back by a pause, waiting to be handed out again
    };

    void Serve(BlockJob& job);
    void Run(BlockJob& job, Slot& slot);
    void CallOffAfterOldest();
    void WaitForWorkers(Window& window);
    bool WorkersIdle() const;
    unsigned SpareThreads() const;

    BlockJobs work_;
    std::size_t limit_ = 0;
    std::size_t serial_ = 0;     // numbers the blocks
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
    std::vector<std::unique_ptr<BlockJob>> jobs_;
    int width_ = 0;
    ThreadGroup threads_;  // last: its threads go before anything they use
};

}  // namespace sw
