#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace sw {

// How every thread of the program is started: the system's threads, unless a test stands in a
// system that refuses some (as a limit on processes does). A starter that cannot start a thread
// throws std::system_error, as std::thread does.
using ThreadStarter = std::function<std::thread(std::function<void()>)>;
ThreadStarter SystemThreads();

// The cores this process may run on (its CPU affinity: taskset, a container's share), not all
// the machine's; at least one.
unsigned UsableCores();

// Threads started together and joined together. A thread the system refuses is never fatal:
// Start says so, Refusal() says why, and the caller goes on with the threads that did start (or
// does the work itself). Every thread is joined by Join, at the latest when the group goes. A
// body must not throw.
class ThreadGroup {
  public:
    explicit ThreadGroup(ThreadStarter start = SystemThreads());
    ~ThreadGroup();
    ThreadGroup(const ThreadGroup&) = delete;
    ThreadGroup& operator=(const ThreadGroup&) = delete;

    // Starts `body` on a thread of its own; false when the system refused one.
    bool Start(std::function<void()> body);
    // Starts `count` threads running `body`, and stops at the first refusal: how many started.
    std::size_t StartUpTo(std::size_t count, const std::function<void()>& body);
    // Waits for every thread started to end.
    void Join();

    std::size_t Size() const { return threads_.size(); }
    // Why the system refused the last thread that it refused; "" when it refused none.
    const std::string& Refusal() const { return refusal_; }

  private:
    ThreadStarter start_;
    std::vector<std::thread> threads_;
    std::string refusal_;
};

// Runs `body` on this thread and on up to `threads - 1` others started by `start`, and returns
// once every one has returned: how many ran it (at least one, this one). The first exception
// that a run of `body` threw is thrown again here, after all have ended.
std::size_t RunOnThreads(std::size_t threads, const std::function<void()>& body,
                         const ThreadStarter& start = SystemThreads());

}  // namespace sw
