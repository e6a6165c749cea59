/*
 * Gives each distinct device name a number, its position in sets_, and keeps maps from names and
 * name lines to these numbers. SetUses stores lists of such numbers per using set, which UsedBy
 * hands back.
 */
#include "database/device_sets.h"

#include <utility>

namespace sw {

std::size_t DeviceSets::Add(std::string name, std::size_t nameIndex) {
    // The size before the push is the number a new set gets. For a repeated name nothing is
    // stored, not even its nameIndex.
    const auto [it, added] = byName_.try_emplace(name, sets_.size());
    if (added) {
        sets_.push_back({std::move(name), nameIndex});
        byIndex_.emplace(nameIndex, it->second);
    }
    return it->second;
}

void DeviceSets::SetUses(std::size_t setIndex, std::vector<std::size_t> devices) {
    if (!devices.empty()) {
        uses_[setIndex] = std::move(devices);
    }
}

std::size_t DeviceSets::Find(std::string_view name) const {
    const auto it = byName_.find(std::string(name));
    return it == byName_.end() ? kNone : it->second;
}

const std::vector<std::size_t>& DeviceSets::UsedBy(std::size_t setIndex) const {
    // Static, so the returned reference outlives the call.
    static const std::vector<std::size_t> kNoDevices;
    const auto it = uses_.find(setIndex);
    return it == uses_.end() ? kNoDevices : it->second;
}

void DeviceSets::clear() {
    sets_.clear();
    byName_.clear();
    byIndex_.clear();
    uses_.clear();
}

std::string MissingDevice::Text() const {
    return "set \"" + set + "\" uses the device \"" + device + "\", which the game database lacks.";
}

}  // namespace sw
