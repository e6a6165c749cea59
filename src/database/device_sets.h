#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sw {

// The device sets of the game database (its `device (` blocks: the device machines that have
// ROMs, such as a sound chip's program or a protection MCU) and, for every set that uses some,
// which ones. A set uses the devices its device_ref lines name, and those that these devices
// use in turn. Most devices have no ROMs (a CPU, a screen, a speaker): they have no block, and
// a set needs nothing of theirs.
class DeviceSets {
  public:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    // Adds a device set: its name and the ListInfo index of its name line. Returns its number;
    // a name already added keeps its first number.
    std::size_t Add(std::string name, std::size_t nameIndex);
    // Notes the device sets (numbers, in name order, each once) that the set whose name line is
    // at `setIndex` uses, directly or through other devices.
    void SetUses(std::size_t setIndex, std::vector<std::size_t> devices);

    std::size_t size() const { return sets_.size(); }
    bool empty() const { return sets_.empty(); }
    const std::string& Name(std::size_t device) const { return sets_[device].name; }
    std::size_t NameIndex(std::size_t device) const { return sets_[device].nameIndex; }

    // The number of the device set of that name, or kNone.
    std::size_t Find(std::string_view name) const;
    // True when the name line at `index` is a device set's.
    bool IsDeviceSet(std::size_t index) const { return byIndex_.contains(index); }
    // The device sets that the set whose name line is at `setIndex` uses (see SetUses); empty
    // when it uses none.
    const std::vector<std::size_t>& UsedBy(std::size_t setIndex) const;
    // True when some set uses a device set: false for a listing whose device sets no
    // device_ref names, so that its games are checked without their devices.
    bool AnyUsed() const { return !uses_.empty(); }

    void clear();

  private:
    struct Set {
        std::string name;
        std::size_t nameIndex = 0;
    };
    std::vector<Set> sets_;
    std::unordered_map<std::string, std::size_t> byName_;
    std::unordered_map<std::size_t, std::size_t> byIndex_;
    std::unordered_map<std::size_t, std::vector<std::size_t>> uses_;
};

// A device_ref that names a set the listing lacks altogether: the set that names it and the
// name. Nothing of it can be checked.
struct MissingDevice {
    std::string set;
    std::string device;

    // The warning's text: set "SET" uses the device "DEVICE", which the game database lacks.
    std::string Text() const;
    friend bool operator==(const MissingDevice&, const MissingDevice&) = default;
};

}  // namespace sw
