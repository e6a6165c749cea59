#pragma once

// A guard for tests that put a FIFO where a file is read: should the code under test open it
// and wait for a writer, the guard becomes that writer after a deadline, so that the test ends
// (and fails on Fired()) instead of hanging for ever.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace sw::support {

class FifoGuard {
  public:
    explicit FifoGuard(std::string fifo, std::chrono::seconds deadline = std::chrono::seconds(20))
        : fifo_(std::move(fifo)), thread_([this, deadline] { Watch(deadline); }) {}
    ~FifoGuard() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        woken_.notify_all();
        thread_.join();
    }
    FifoGuard(const FifoGuard&) = delete;
    FifoGuard& operator=(const FifoGuard&) = delete;

    // Whether someone was still waiting on the FIFO at the deadline.
    bool Fired() {
        std::lock_guard<std::mutex> lock(mutex_);
        return fired_;
    }

  private:
    void Watch(std::chrono::seconds deadline) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (woken_.wait_for(lock, deadline, [this] { return done_; })) {
            return;
        }
        fired_ = true;
        // Opening the write end lets every reader waiting in open() go on, and closing it gives
        // them the end of the file; readers keep coming until the test ends.
        while (!woken_.wait_for(lock, std::chrono::milliseconds(10), [this] { return done_; })) {
            const int fd = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }

    std::string fifo_;
    std::mutex mutex_;
    std::condition_variable woken_;
    bool done_ = false;
    bool fired_ = false;
    std::thread thread_;  // last: it starts once everything it uses is there
};

}  // namespace sw::support
