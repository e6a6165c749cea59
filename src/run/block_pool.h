#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "folders/rom_paths.h"
#include "zip/zip_component.h"

namespace sw {

// Threads that check and rebuild blocks of a run side by side. Each has a zip component and a
// file finder of its own; everything else a block reads is shared and not changed meanwhile.
class BlockPool {
  public:
    struct Worker {
        ZipComponent zip;
        FileFinder finder;
    };

    explicit BlockPool(int workers);
    ~BlockPool();  // lets the tasks already given finish, then ends the threads
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    // Runs `task` on the next free worker; the future is ready when it has returned.
    std::future<void> Submit(std::function<void(Worker&)> task);

  private:
    void Serve(Worker& worker);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<void(Worker&)>> tasks_;
    bool ending_ = false;
    std::vector<Worker> workers_;
    std::vector<std::thread> threads_;
};

}  // namespace sw
