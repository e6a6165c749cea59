// The block pipeline with a job that checks nothing: the blocks come back in the order handed
// out whatever order their jobs end in, a block dropped or set back is never given back as
// taken and what it left is taken back once, a failed block calls off those behind it, and once
// Stop is pressed no job begins another block. Jobs end when the test lets them, never after a
// time.

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run/block_pipeline.h"
#include "support/recording_window.h"

namespace sw::test {
namespace {

using support::RecordingWindow;

// The blocks are known by the number the test gives them (BlockInput::end). A job holds its block
// until the test releases it or the block is called off, and records what it did.
class FakeJobs {
  public:
    // Lets the block's job end; its outcome is whole (unless the block fails).
    void Release(std::size_t block) {
        const std::lock_guard<std::mutex> lock(mutex_);
        released_.insert(block);
        changed_.notify_all();
    }
    void ReleaseAll() {
        const std::lock_guard<std::mutex> lock(mutex_);
        releaseAll_ = true;
        changed_.notify_all();
    }
    // The block's job ends with an error.
    void Fail(std::size_t block) {
        const std::lock_guard<std::mutex> lock(mutex_);
        failing_.insert(block);
    }
    // Waits until `count` jobs have begun.
    void WaitForBegun(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return begun_.size() >= count; });
    }
    // Waits until `count` jobs have ended.
    void WaitForEnded(std::size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return ended_.size() >= count; });
    }

    BlockJobs Jobs() {
        return {[this] {
                    return [this](const BlockInput& input, const BlockRun& run) {
                        return Run(input.end, run);
                    };
                },
                [this](const CheckedBlock& checked) {
                    const std::lock_guard<std::mutex> lock(mutex_);
                    takenBack_.push_back(checked.outcome.romsFromElsewhere);
                }};
    }

    // What the jobs did: the blocks begun and ended, in order; the blocks taken back.
    std::vector<std::size_t> Begun() { return Locked(begun_); }
    std::vector<std::size_t> Ended() { return Locked(ended_); }
    std::vector<std::size_t> TakenBack() { return Locked(takenBack_); }
    // The cancel token of the block's last job, while the pipeline holds the block.
    const CancelToken* TokenOf(std::size_t block) {
        const std::lock_guard<std::mutex> lock(mutex_);
        return tokens_.at(block);
    }

  private:
    CheckedBlock Run(std::size_t block, const BlockRun& run) {
        std::unique_lock<std::mutex> lock(mutex_);
        begun_.push_back(block);
        tokens_[block] = &run.cancel;
        changed_.notify_all();
        // The cancel token wakes no one: it is looked at now and then, as a check does.
        while (!releaseAll_ && !released_.count(block) && !run.cancel.Cancelled()) {
            changed_.wait_for(lock, std::chrono::milliseconds(1));
        }
        CheckedBlock checked;
        checked.folder = "folder of " + std::to_string(block);
        checked.outcome.romsFromElsewhere = block;  // tells the block by its outcome
        checked.outcome.cancelled = run.cancel.Cancelled();
        if (failing_.count(block) && !checked.outcome.cancelled) {
            checked.outcome.error = "block " + std::to_string(block) + " failed";
        }
        ended_.push_back(block);
        changed_.notify_all();
        return checked;
    }

    std::vector<std::size_t> Locked(const std::vector<std::size_t>& list) {
        const std::lock_guard<std::mutex> lock(mutex_);
        return list;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::size_t> released_, failing_;
    bool releaseAll_ = false;
    std::vector<std::size_t> begun_, ended_, takenBack_;
    std::map<std::size_t, const CancelToken*> tokens_;
};

BlockInput Block(std::size_t number) {
    BlockInput input;
    input.end = number;
    return input;
}

class BlockPipelineTest : public ::testing::Test {
  protected:
    std::unique_ptr<BlockPipeline> Start(FakeJobs& jobs, int workers, std::size_t blocks) {
        auto pipeline = std::make_unique<BlockPipeline>(workers, jobs.Jobs());
        for (std::size_t i = 0; i < blocks; ++i) {
            pipeline->HandOut(Block(i));
        }
        return pipeline;
    }
    // Takes the oldest block: its number, as the pipeline gives it back.
    std::size_t TakeOldest(BlockPipeline& pipeline) {
        const FinishedBlock block = pipeline.TakeOldest(window, runState);
        EXPECT_EQ(block.outcome.romsFromElsewhere, block.input.end) << "another block's outcome";
        EXPECT_EQ(block.folder, "folder of " + std::to_string(block.input.end));
        return block.input.end;
    }

    RecordingWindow window;
    RunState runState = RunState::Running;
};

TEST_F(BlockPipelineTest, BlocksComeBackInOrderWhateverOrderTheirJobsEnd) {
    constexpr std::size_t kBlocks = 8;
    for (const int workers : {2, 4}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        FakeJobs jobs;
        auto pipeline = Start(jobs, workers, kBlocks);
        // The first block ends last, once every other has.
        for (std::size_t i = 1; i < kBlocks; ++i) {
            jobs.Release(kBlocks - i);
        }
        jobs.WaitForEnded(kBlocks - 1);
        jobs.Release(0);
        std::vector<std::size_t> taken;
        while (!pipeline->Empty()) {
            taken.push_back(TakeOldest(*pipeline));
        }
        EXPECT_EQ(taken, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5, 6, 7}));
        EXPECT_EQ(jobs.Ended().back(), 0u);
        EXPECT_EQ(pipeline->ChecksRunWhole(), kBlocks);
        EXPECT_TRUE(jobs.TakenBack().empty());
    }
}

// Stop pressed while the first block is checked: that block is finished and given back; the
// block another worker had begun is called off; no job begins another block; what the called-off
// job left is taken back, once.
TEST_F(BlockPipelineTest, StopHandsOutNoBlockAfterThePress) {
    for (const int workers : {1, 2}) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        FakeJobs jobs;
        window = RecordingWindow{};
        runState = RunState::Running;
        auto pipeline = Start(jobs, workers, 10);
        jobs.WaitForBegun(static_cast<std::size_t>(workers));  // every worker holds a block
        std::vector<std::size_t> begunAtThePress;
        window.At(1, [&] {
            runState = RunState::StopRequested;
            begunAtThePress = jobs.Begun();
        });
        window.At(2, [&] { jobs.Release(0); });  // the block in hand ends after the press
        EXPECT_EQ(TakeOldest(*pipeline), 0u);
        pipeline->DropAll(window);
        EXPECT_TRUE(pipeline->Empty());
        EXPECT_EQ(jobs.Begun(), begunAtThePress);
        for (const std::size_t block : jobs.Begun()) {
            EXPECT_LT(block, static_cast<std::size_t>(workers));
        }
        std::vector<std::size_t> calledOff = jobs.Begun();
        calledOff.erase(std::remove(calledOff.begin(), calledOff.end(), 0u), calledOff.end());
        EXPECT_EQ(jobs.TakenBack(), calledOff);
        EXPECT_EQ(pipeline->ChecksRunWhole(), 1u);
    }
}

// The third block fails: the blocks behind it are called off as it is given back, before the
// caller drops them; none of them is given back, each that ran is taken back once, and the
// blocks given back are never taken back.
TEST_F(BlockPipelineTest, AFailedBlockCallsOffTheBlocksBehindIt) {
    FakeJobs jobs;
    jobs.Fail(2);
    auto pipeline = Start(jobs, 3, 6);
    jobs.Release(0);
    jobs.Release(1);
    jobs.Release(2);
    jobs.WaitForBegun(6);  // blocks 3 to 5 are held
    EXPECT_EQ(TakeOldest(*pipeline), 0u);
    EXPECT_EQ(TakeOldest(*pipeline), 1u);
    const FinishedBlock failed = pipeline->TakeOldest(window, runState);
    EXPECT_EQ(failed.input.end, 2u);
    EXPECT_EQ(failed.outcome.error, "block 2 failed");
    for (const std::size_t block : {3u, 4u, 5u}) {
        EXPECT_TRUE(jobs.TokenOf(block)->Cancelled()) << block;
    }
    pipeline->DropAll(window);
    EXPECT_TRUE(pipeline->Empty());
    std::vector<std::size_t> takenBack = jobs.TakenBack();
    std::sort(takenBack.begin(), takenBack.end());
    EXPECT_EQ(takenBack, (std::vector<std::size_t>{3, 4, 5}));
    EXPECT_EQ(jobs.Begun().size(), 6u);
}

// A pause keeps the blocks checked whole, to be given back after Resume without being checked
// again; the others are called off, taken back and checked again.
TEST_F(BlockPipelineTest, APauseKeepsTheWholeBlocksAndRedoesTheRest) {
    FakeJobs jobs;
    auto pipeline = Start(jobs, 2, 6);
    jobs.Release(0);
    jobs.Release(1);
    EXPECT_EQ(TakeOldest(*pipeline), 0u);
    jobs.WaitForBegun(4);  // block 1 is whole; blocks 2 and 3 are held
    pipeline->SetBackUnfinished(window);
    std::vector<std::size_t> setBack = jobs.TakenBack();
    std::sort(setBack.begin(), setBack.end());
    EXPECT_EQ(setBack, (std::vector<std::size_t>{2, 3}));
    jobs.ReleaseAll();
    pipeline->RedoSetBack();
    std::vector<std::size_t> taken;
    while (!pipeline->Empty()) {
        taken.push_back(TakeOldest(*pipeline));
    }
    EXPECT_EQ(taken, (std::vector<std::size_t>{1, 2, 3, 4, 5}));
    const std::vector<std::size_t> begun = jobs.Begun();
    for (std::size_t block = 0; block < 6; ++block) {
        EXPECT_EQ(std::count(begun.begin(), begun.end(), block), block == 2 || block == 3 ? 2 : 1)
            << block;
    }
    EXPECT_EQ(pipeline->ChecksRunWhole(), 6u);
    std::vector<std::size_t> takenBack = jobs.TakenBack();
    std::sort(takenBack.begin(), takenBack.end());
    EXPECT_EQ(takenBack, setBack);
}

}  // namespace
}  // namespace sw::test
