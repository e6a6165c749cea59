#include "sources/read_warnings.h"

namespace sw {

void ReadWarnings::Add(const std::string& path, const std::string& cause) {
    AddLine("cannot read \"" + path + "\": " + cause);
}

void ReadWarnings::AddLine(const std::string& line) {
    if (seen_.insert(line).second) {
        lines_.push_back(line);
    }
}

void ReadWarnings::clear() {
    lines_.clear();
    seen_.clear();
}

}  // namespace sw
