/*
 * Counts bytes held against a capacity with atomics instead of a lock, and passes each take and
 * give on to an enclosing budget when there is one. A MemoryCharge remembers how much it took and
 * from which budget, so that the same amount goes back when it is released, overwritten or
 * destroyed.
 */
#include "base/memory_budget.h"

#include <utility>

namespace sw {

bool MemoryBudget::Take(std::uint64_t bytes) {
    if (bytes == 0) {
        return true;
    }
    // The whole is asked first; if this budget then refuses, the whole gets its bytes back, so a
    // refusal leaves neither count raised.
    if (whole_ != nullptr && !whole_->Take(bytes)) {
        return false;
    }
    if (!TakeOwn(bytes, false)) {
        if (whole_ != nullptr) {
            whole_->Give(bytes);
        }
        return false;
    }
    return true;
}

void MemoryBudget::Force(std::uint64_t bytes) {
    if (whole_ != nullptr) {
        whole_->Force(bytes);
    }
    TakeOwn(bytes, true);
}

bool MemoryBudget::TakeOwn(std::uint64_t bytes, bool force) {
    std::uint64_t held = held_.load(std::memory_order_relaxed);
    std::uint64_t now = 0;
    do {
        // Subtracting avoids the wrap that held + bytes could have, and held > capacity_ comes
        // first because a forced take may have passed the capacity. With capacity 100 and 70 held,
        // 30 fits and 31 does not. A failed exchange reloads `held`, so the test runs again.
        if (!force && (held > capacity_ || bytes > capacity_ - held)) {
            return false;
        }
        now = held + bytes;
    } while (!held_.compare_exchange_weak(held, now, std::memory_order_relaxed));
    NotePeak(now);
    return true;
}

void MemoryBudget::NotePeak(std::uint64_t held) {
    std::uint64_t peak = peak_.load(std::memory_order_relaxed);
    while (held > peak && !peak_.compare_exchange_weak(peak, held, std::memory_order_relaxed)) {
    }
}

void MemoryBudget::Give(std::uint64_t bytes) {
    held_.fetch_sub(bytes, std::memory_order_relaxed);
    if (whole_ != nullptr) {
        whole_->Give(bytes);
    }
}

MemoryCharge::MemoryCharge(MemoryCharge&& other) noexcept
    : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}

MemoryCharge& MemoryCharge::operator=(MemoryCharge&& other) noexcept {
    if (this != &other) {
        // Without this the bytes held so far would stay counted after budget_ and bytes_ are
        // overwritten.
        Release();
        budget_ = std::exchange(other.budget_, nullptr);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

bool MemoryCharge::Reserve(MemoryBudget* budget, std::uint64_t bytes) {
    if (budget == nullptr) {
        return true;
    }
    if (budget_ != nullptr && budget_ != budget) {
        Release();
    }
    // A charge never shrinks here. Going from 100 to 150 takes only 50 more.
    if (bytes <= bytes_) {
        return true;
    }
    if (!budget->Take(bytes - bytes_)) {
        return false;
    }
    budget_ = budget;
    bytes_ = bytes;
    return true;
}

void MemoryCharge::Force(MemoryBudget* budget, std::uint64_t bytes) {
    // Releasing first keeps the old amount from being counted beside the new one in the peak.
    Release();
    if (budget == nullptr) {
        return;
    }
    budget->Force(bytes);
    budget_ = budget;
    bytes_ = bytes;
}

void MemoryCharge::Release() {
    if (budget_ != nullptr && bytes_ > 0) {
        budget_->Give(bytes_);
    }
    budget_ = nullptr;
    bytes_ = 0;
}

}  // namespace sw
