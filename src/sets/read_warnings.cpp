/*
 * Collects the read warnings, keeping each distinct text once, in the order of its first
 * appearance.
 */
#include "sets/check_env.h"

namespace sw {

void ReadWarnings::Add(const std::string& path, const std::string& cause) {
    std::string line = "cannot read \"" + path + "\": " + cause;
    if (seen_.insert(line).second) {
        lines_.push_back(std::move(line));
    }
}

void ReadWarnings::clear() {
    lines_.clear();
    seen_.clear();
}

}  // namespace sw
