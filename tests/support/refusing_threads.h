#pragma once

// A system that refuses threads, as a limit on processes does: the threads asked for are
// counted from 1 across every thread that asks, and those the rule picks are refused with
// EAGAIN (std::system_error, as std::thread throws); the others start.

#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>

#include "base/threads.h"

namespace sw::support {

// How many threads a starter was asked for, and how many it started.
struct ThreadCounts {
    std::atomic<int> asked{0};
    std::atomic<int> started{0};
};

// Refuses the threads for which `refused(n)` holds, n counting the threads asked for from 1.
inline ThreadStarter RefusingThreads(
    std::function<bool(int)> refused,
    std::shared_ptr<ThreadCounts> counts = std::make_shared<ThreadCounts>()) {
    return [refused = std::move(refused), counts](std::function<void()> body) {
        if (refused(++counts->asked)) {
            throw std::system_error(EAGAIN, std::generic_category());
        }
        ++counts->started;
        return std::thread(std::move(body));
    };
}

// Refuses the k-th thread asked for alone.
inline ThreadStarter RefuseThread(
    int k, std::shared_ptr<ThreadCounts> counts = std::make_shared<ThreadCounts>()) {
    return RefusingThreads([k](int n) { return n == k; }, std::move(counts));
}

// Refuses the k-th thread asked for and every one after it.
inline ThreadStarter RefuseThreadsFrom(
    int k, std::shared_ptr<ThreadCounts> counts = std::make_shared<ThreadCounts>()) {
    return RefusingThreads([k](int n) { return n >= k; }, std::move(counts));
}

// Starts every thread, counting them.
inline ThreadStarter CountingThreads(std::shared_ptr<ThreadCounts> counts) {
    return RefusingThreads([](int) { return false; }, std::move(counts));
}

}  // namespace sw::support
