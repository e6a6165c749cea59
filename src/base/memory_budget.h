#pragma once

#include <atomic>
#include <cstdint>

namespace sw {

// The bytes that one worker may hold at once in the buffers that grow with the ROMs it reads:
// the ROMs it gathers, the buffers it inflates and deflates whole entries in, the deflated
// entries made ahead of their turn, the directory of the zip in hand. Each of those takes its
// room before it is allocated and gives it back when it goes; one that finds too little room
// left takes the way that needs none (a ROM into a file, an entry streamed a piece at a time).
// A budget may be part of another (`whole`): what it holds is held of that one too. Its counts
// may be read from any thread.
class MemoryBudget {
  public:
    explicit MemoryBudget(std::uint64_t capacity, MemoryBudget* whole = nullptr)
        : capacity_(capacity), whole_(whole) {}
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    // Takes `bytes` of the budget (and of the whole): false, with nothing taken, when either
    // has fewer left.
    bool Take(std::uint64_t bytes);
    // Takes `bytes` whatever is left, for what cannot be done without them (the directory of a
    // zip): the budget may so go over its capacity, and then grants nothing more until it is
    // under again.
    void Force(std::uint64_t bytes);
    // Gives back bytes taken before.
    void Give(std::uint64_t bytes);

    std::uint64_t Capacity() const { return capacity_; }
    std::uint64_t Held() const { return held_.load(std::memory_order_relaxed); }
    // The most it has held at once.
    std::uint64_t Peak() const { return peak_.load(std::memory_order_relaxed); }

  private:
    bool TakeOwn(std::uint64_t bytes, bool force);
    void NotePeak(std::uint64_t held);

    std::uint64_t capacity_;
    MemoryBudget* whole_;
    std::atomic<std::uint64_t> held_{0};
    std::atomic<std::uint64_t> peak_{0};
};

// Bytes held of a budget, given back when the charge goes. Without a budget (null) every charge
// is granted and counts nothing: the program's tools and tests that set no bound.
class MemoryCharge {
  public:
    MemoryCharge() = default;
    ~MemoryCharge() { Release(); }
    MemoryCharge(MemoryCharge&& other) noexcept;
    MemoryCharge& operator=(MemoryCharge&& other) noexcept;
    MemoryCharge(const MemoryCharge&) = delete;
    MemoryCharge& operator=(const MemoryCharge&) = delete;

    // Makes the charge hold at least `bytes` of `budget` (the budget it held of before, if it
    // held any): false, as it was, when the budget has not the room for the difference.
    bool Reserve(MemoryBudget* budget, std::uint64_t bytes);
    // As Reserve, but whatever is left (MemoryBudget::Force); the charge holds `bytes` after.
    void Force(MemoryBudget* budget, std::uint64_t bytes);
    // Gives back all it holds.
    void Release();
    std::uint64_t Bytes() const { return bytes_; }

  private:
    MemoryBudget* budget_ = nullptr;
    std::uint64_t bytes_ = 0;
};

}  // namespace sw
