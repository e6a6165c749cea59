#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/window.h"

namespace sw {

// What a block showed while it was checked on a worker thread, kept in order to be shown on the
// window's thread once the blocks before it are done: exactly the calls that a block checked on
// the window's thread makes, so both give the same sequence of texts, steps and chances to
// handle input.
struct ShownEvent {
    enum Kind : unsigned char {
        Status,              // SetStatus, then ProcessEvents
        StatusWhileRunning,  // the same, skipped once the run has left Running
        Step,                // StepProgress, then ProcessEvents
        Events,              // ProcessEvents alone (a long extraction or compression goes on)
    };
    Kind kind;
    std::string text;
};
using ShownEvents = std::vector<ShownEvent>;

// The events of one block as a worker thread records them, taken in turn by the window's thread
// while the block is still being checked, so that the block in hand shows its progress live.
class EventLog {
  public:
    void Push(ShownEvent event) {
        const std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(std::move(event));
    }
    // The events recorded since the last call, in order.
    ShownEvents TakeAll() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return std::exchange(events_, {});
    }

  private:
    std::mutex mutex_;
    ShownEvents events_;
};

// What the checks and the writer need to report progress: the window and the live run state,
// which nested Stop and Pause handlers change while the window handles input. A reporter made
// on a log records instead, for ShowEvents to play back.
class Reporter {
  public:
    Reporter(Window& window, const RunState& runState) : window_(&window), runState_(&runState) {}
    explicit Reporter(EventLog& log) : log_(&log) {}

    bool Running() const { return log_ != nullptr || *runState_ == RunState::Running; }

    // Sets the status text and lets the window handle pending input.
    void Status(const std::string& text) const {
        if (log_ != nullptr) {
            log_->Push({ShownEvent::Status, text});
            return;
        }
        window_->SetStatus(text);
        window_->ProcessEvents();
    }
    // Sets the status text only while the run is running, so that "stopping process" or
    // "pausing process" stays visible while the block in hand is finished.
    void StatusWhileRunning(const std::string& text) const {
        if (log_ != nullptr) {
            log_->Push({ShownEvent::StatusWhileRunning, text});
        } else if (Running()) {
            Status(text);
        }
    }
    // One more set done; lets the window handle pending input.
    void Step() const {
        if (log_ != nullptr) {
            log_->Push({ShownEvent::Step, {}});
            return;
        }
        window_->StepProgress();
        window_->ProcessEvents();
    }
    // Lets the window handle pending input during long work.
    void Events() const {
        if (log_ != nullptr) {
            log_->Push({ShownEvent::Events, {}});
            return;
        }
        window_->ProcessEvents();
    }

  private:
    Window* window_ = nullptr;
    const RunState* runState_ = nullptr;
    EventLog* log_ = nullptr;
};

// Shows what a block recorded, as a reporter on the window would have shown it then.
inline void ShowEvents(const ShownEvents& log, Window& window, const RunState& runState) {
    const Reporter live(window, runState);
    for (const ShownEvent& event : log) {
        switch (event.kind) {
            case ShownEvent::Status:
                live.Status(event.text);
                break;
            case ShownEvent::StatusWhileRunning:
                live.StatusWhileRunning(event.text);
                break;
            case ShownEvent::Step:
                live.Step();
                break;
            case ShownEvent::Events:
                live.Events();
                break;
        }
    }
}

}  // namespace sw
