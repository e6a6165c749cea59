/*
 * Runs one body on several threads and carries on with fewer when the system refuses some.
 * RunOnThreads takes its extra threads from a ThreadGroup, runs the body on the calling thread
 * too, and joins the group before it looks at the exception they share.
 */
#include "base/threads.h"

#include <sched.h>

#include <exception>
#include <mutex>
#include <system_error>
#include <utility>

namespace sw {

ThreadStarter SystemThreads() {
    return [](std::function<void()> body) { return std::thread(std::move(body)); };
}

unsigned UsableCores() {
    cpu_set_t allowed;
    // The call fails when the kernel's CPU mask is larger than cpu_set_t; the count then comes
    // from the standard library, which may give 0 for unknown.
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&allowed));
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : cores;
}

ThreadGroup::ThreadGroup(ThreadStarter start) : start_(std::move(start)) {}

ThreadGroup::~ThreadGroup() {
    Join();
}

bool ThreadGroup::Start(std::function<void()> body) {
    try {
        threads_.push_back(start_(std::move(body)));
    } catch (const std::system_error& refused) {
        refusal_ = refused.code().message();
        return false;
    }
    return true;
}

std::size_t ThreadGroup::StartUpTo(std::size_t count, const std::function<void()>& body) {
    std::size_t started = 0;
    while (started < count && Start(body)) {
        ++started;
    }
    return started;
}

void ThreadGroup::Join() {
    for (std::thread& thread : threads_) {
        if (thread.joinable()) {
            thread.join();
        }
    }
    threads_.clear();
}

std::size_t RunOnThreads(std::size_t threads, const std::function<void()>& body,
                         const ThreadStarter& start) {
    std::mutex mutex;
    std::exception_ptr first;
    // An exception that left a thread's function would end the program, so each run catches its
    // own, and the lock lets just the first be kept.
    const auto run = [&] {
        try {
            body();
        } catch (...) {
            const std::lock_guard<std::mutex> lock(mutex);
            if (!first) {
                first = std::current_exception();
            }
        }
    };
    // Declared after what `run` refers to, so that its destructor joins the threads before those
    // locals go, even when starting throws.
    ThreadGroup others(start);
    const std::size_t started = threads > 1 ? others.StartUpTo(threads - 1, run) : 0;
    run();
    others.Join();
    if (first) {
        std::rethrow_exception(first);
    }
    // Asked for 4 with the third extra thread refused, this gives 3.
    return 1 + started;
}

}  // namespace sw
