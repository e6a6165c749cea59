/*
 * Collects warning lines once each: the set decides whether a line is new, the vector keeps the
 * order met, and both are emptied together, so a line can be added again after a clear.
 */
#include "sources/read_warnings.h"

#include <algorithm>

namespace sw {

void ReadWarnings::Add(const std::string& path, const std::string& cause) {
    AddLine("cannot read \"" + path + "\": " + cause);
}

void ReadWarnings::AddLine(const std::string& line) {
    if (seen_.insert(line).second) {
        lines_.push_back(line);
    }
}

bool ReadWarnings::Names(const std::string& path) const {
    const std::string named = "cannot read \"" + path + "\": ";
    return std::any_of(lines_.begin(), lines_.end(),
                       [&named](const std::string& line) { return line.starts_with(named); });
}

void ReadWarnings::clear() {
    lines_.clear();
    seen_.clear();
}

}  // namespace sw
