// The index of the source folders, built beside the window's thread so that the window stays
// responsive and Stop answers while a large collection is read.

#include "run/index_build.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <thread>
#include <utility>

namespace sw {

namespace {

bool StopAsked(const RunState& state) {
    return state == RunState::StopRequested || state == RunState::Idle;
}

}  // namespace

IndexBuild BuildIndexResponsively(SourceIndexOptions options, Window& window,
                                  const RunState& runState, const ThreadStarter& startThread) {
    IndexBuild result;
    CancelToken stop;
    std::atomic<bool> done{false};
    options.cancel = &stop;
    options.startThread = startThread;
    const auto build = [&] {
        try {
            result.index =
                std::make_unique<SourceIndex>(SourceIndex::Build(options, result.warnings));
        } catch (const std::exception& error) {
            result.failure = error.what();
        }
        done.store(true);
    };
    ThreadGroup builder(startThread);
    if (!builder.Start(build)) {
        build();  // no thread to spare: built here, the window waiting
    }
    while (!done.load()) {
        window.ProcessEvents();
        if (StopAsked(runState)) {
            stop.Cancel();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    builder.Join();
    result.stopped = StopAsked(runState);
    if (!result.failure.empty() || result.stopped) {
        result.index.reset();
    }
    return result;
}

}  // namespace sw
