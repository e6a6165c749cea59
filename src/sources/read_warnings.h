#pragma once

#include <string>
#include <unordered_set>
#include <vector>

namespace sw {

// The source zips and entries that a run found but could not read (no permission, damaged, not
// a zip, an entry that fails its CRC check), each once, in the order met: "cannot read "PATH":
// cause". Such a zip or entry counts as absent; the user is told at the end of the run.
class ReadWarnings {
  public:
    void Add(const std::string& path, const std::string& cause);
    // Adds a line as Lines() gives it (from another run's warnings).
    void AddLine(const std::string& line);
    const std::vector<std::string>& Lines() const { return lines_; }
    // Whether a warning names the file at `path` (one that Add gave).
    bool Names(const std::string& path) const;
    bool empty() const { return lines_.empty(); }
    void clear();

  private:
    std::vector<std::string> lines_;
    std::unordered_set<std::string> seen_;
};

}  // namespace sw
