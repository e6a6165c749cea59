#pragma once

#include <string>
#include <vector>

namespace sw::support {

// A fresh folder under the system's temporary folder, removed with all it holds (permissions
// given back first, so that a test that took them away can be cleaned) when the object goes.
// Its path is the real one, so that results built from it compare with what the code returns
// even when the temporary folder is reached through a link.
class TempFolder {
  public:
    explicit TempFolder(const std::string& prefix = "sw-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder, ending in "/".
    const std::string& Path() const { return path_; }
    // A path inside the folder.
    std::string Path(const std::string& relative) const { return path_ + relative; }

    // Creates the sub-folder (and its parents); returns its path ending in "/".
    std::string MakeFolder(const std::string& relative) const;
    // Writes a file (its folders made first); returns its path.
    std::string WriteFile(const std::string& relative, const std::string& content = "x") const;

    // The names directly in the sub-folder (or the folder itself), sorted.
    std::vector<std::string> NamesIn(const std::string& relative = "") const;

    // Whether anything, a dangling link included, is at `path`.
    static bool Exists(const std::string& path);

  private:
    std::string path_;
};

}  // namespace sw::support
