/*
 * Starts queued tasks in the order given on a fixed set of threads, which share one queue under
 * one mutex.
 */
#include "run/block_pool.h"

#include <utility>

namespace sw {

BlockPool::BlockPool(int workers) : workers_(static_cast<std::size_t>(workers < 1 ? 1 : workers)) {
    threads_.reserve(workers_.size());
    // workers_ never changes size after this, so the reference each thread keeps stays valid.
    for (Worker& worker : workers_) {
        threads_.emplace_back([this, &worker] { Serve(worker); });
    }
}

BlockPool::~BlockPool() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Set under the lock, or a thread just about to wait could miss the wake-up and never be
        // joined.
        ending_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

std::future<void> BlockPool::Submit(std::function<void(Worker&)> task) {
    std::packaged_task<void(Worker&)> packaged(std::move(task));
    std::future<void> done = packaged.get_future();
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        tasks_.push_back(std::move(packaged));
    }
    wake_.notify_one();
    return done;
}

void BlockPool::Serve(Worker& worker) {
    for (;;) {
        std::packaged_task<void(Worker&)> task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [this] { return ending_ || !tasks_.empty(); });
            if (tasks_.empty()) {
                return;  // ending, and nothing left to do
            }
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // Runs with the mutex released, so other threads can take tasks meanwhile; an exception
        // from the task lands in its future, not in this thread.
        task(worker);
    }
}

}  // namespace sw
