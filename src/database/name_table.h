#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace sw {

// A map from names to numbers for the few thousand names of a build: open addressing in one
// array, so that filling it costs no allocation per name.
class NameTable {
  public:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    explicit NameTable(std::size_t names) {
        std::size_t capacity = 16;
        while (capacity < 2 * names) {
            capacity *= 2;
        }
        slots_.resize(capacity);
    }
    // The value stored for `name`, storing `value` first when there is none yet.
    std::size_t& FindOrAdd(std::string_view name, std::size_t value) {
        Slot& slot = SlotOf(name);
        if (slot.value == kNone) {
            slot.name = name;
            slot.value = value;
        }
        return slot.value;
    }
    // The value stored for `name`, or kNone.
    std::size_t* Find(std::string_view name) {
        Slot& slot = SlotOf(name);
        return slot.value == kNone ? nullptr : &slot.value;
    }

  private:
    struct Slot {
        std::string_view name;
        std::size_t value = kNone;
    };
    Slot& SlotOf(std::string_view name) {
        std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
        for (const char c : name) {
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
        }
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = static_cast<std::size_t>(hash) & mask;; i = (i + 1) & mask) {
            if (slots_[i].value == kNone || slots_[i].name == name) {
                return slots_[i];
            }
        }
    }
    std::vector<Slot> slots_;
};

}  // namespace sw
