/*
 * Goes through the listing once and groups the samples of its machines into sample sets. The lines
 * of a game or resource block are gathered in one MachineSamples, which AddMachine files under its
 * set when the block's end line comes. A map from set name to position in the result lets machines
 * with the same sampleof share a set, while the result keeps the order in which the sets first
 * appear.
 */
#include "database/sample_sets.h"

#include <algorithm>
#include <unordered_map>

#include "base/text.h"
#include "database/listing_text.h"

namespace sw {

namespace {

// What one machine's block says of its samples.
struct MachineSamples {
    std::string name;
    std::string sampleof;
    std::vector<std::string> samples;
};

// The value of a "\tsample " line: one word, or a quoted text.
std::string SampleValue(std::string_view line) {
    std::string value;
    std::size_t length = 0;
    // Position 8 is just past the tab, "sample" and the blank. A value that cannot be read gives
    // "", which the caller drops.
    return ReadListingValue(line.substr(8), value, length) ? value : std::string();
}

void AddMachine(const MachineSamples& machine, std::vector<SampleSet>& sets,
                std::unordered_map<std::string, std::size_t>& byName) {
    if (machine.samples.empty() || machine.name.empty()) {
        return;
    }
    const std::string& setName = machine.sampleof.empty() ? machine.name : machine.sampleof;
    // A new set's position is the size before the push_back below. Positions stay right when the
    // vector grows, where pointers would not.
    auto [at, added] = byName.try_emplace(setName, sets.size());
    if (added) {
        sets.push_back({setName, {}, {}});
    }
    SampleSet& set = sets[at->second];
    set.machines.push_back(machine.name);
    for (const std::string& sample : machine.samples) {
        if (std::find(set.samples.begin(), set.samples.end(), sample) == set.samples.end()) {
            set.samples.push_back(sample);
        }
    }
}

}  // namespace

std::vector<SampleSet> ListSampleSets(const ListInfo& listInfo) {
    std::vector<SampleSet> sets;
    std::unordered_map<std::string, std::size_t> byName;
    MachineSamples machine;
    bool inMachine = false;
    for (std::size_t i = 0; i < listInfo.size(); ++i) {
        const std::string_view line = listInfo[i];
        switch (listInfo.Kind(i)) {
            case LineKind::GameStart:
            case LineKind::ResourceStart:
                inMachine = true;
                machine = {};
                break;
            case LineKind::DeviceStart:
                // A device's sample lines may still land in `machine`, but its end line files
                // nothing and the next game or resource start clears them.
                inMachine = false;
                break;
            case LineKind::BlockEnd:
                if (inMachine) {
                    AddMachine(machine, sets, byName);
                }
                inMachine = false;
                break;
            case LineKind::Sampleof:
                machine.sampleof = std::string(TrimBlanks(line.substr(10)));
                break;
            case LineKind::Sample:
                if (std::string sample = SampleValue(line); !sample.empty()) {
                    machine.samples.push_back(std::move(sample));
                }
                break;
            default:
                if (inMachine && machine.name.empty() && line.starts_with("\tname ")) {
                    machine.name = std::string(TrimBlanks(line.substr(6)));
                }
                break;
        }
    }
    return sets;
}

}  // namespace sw
