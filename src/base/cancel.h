#pragma once

#include <atomic>
#include <exception>

namespace sw {

// Set once the outcome of some work is no longer wanted (Stop, Pause, the window closing, an
// earlier block that failed); the work looks at it between its pieces (sets, zips, entries, the
// chunks of an entry, the files of a folder) and gives up. One token serves the whole of one
// piece of work: a block's check with the zips it reads and writes, or an index build. It is
// set from another thread than the work's.
class CancelToken {
  public:
    void Cancel() { cancelled_.store(true); }
    bool Cancelled() const { return cancelled_.load(std::memory_order_relaxed); }
    // The work is wanted again (a block set back by a Pause, to be checked anew).
    void Reset() { cancelled_.store(false); }

  private:
    std::atomic<bool> cancelled_{false};
};

// True when there is a token and it is cancelled.
inline bool IsCancelled(const CancelToken* token) {
    return token != nullptr && token->Cancelled();
}

// What work that was called off throws: what it had done is thrown away. It is no failure of a
// file or folder (no IoError handler takes it): whoever called the work off ends it as asked.
class Cancellation : public std::exception {
  public:
    const char* what() const noexcept override { return "the work was called off"; }
};

inline void ThrowIfCancelled(const CancelToken* token) {
    if (IsCancelled(token)) {
        throw Cancellation();
    }
}

}  // namespace sw
