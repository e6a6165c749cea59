#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "database/text.h"

namespace sw {

// The absolute path, ending in "/", of the folder that `path` names relative to `base`
// ("/" and "\" both separate; ".", ".." and "..." step up; a path that begins with a separator
// is absolute; nothing climbs above "/"), or "" when no such folder exists. Folders keep the
// case in which they are written.
std::string GetRelativePath(const std::string& base, const std::string& path);

// Fills `romPaths` from the rompath line of "mame.cfg" in `appDir` (found without regard to
// case); then, when that gives no folder, from the rompath of "mame.ini" (in `appDir`, then
// `homeDir` + ".mame/"); at last `appDir` + "roms/". Appends; always leaves at least one line.
// `homeDir` ends in "/" (empty: no home folder).
void SetRomPaths(const std::string& appDir, const std::string& homeDir, StringList& romPaths);

// Finds `fileName` in `folder` without regard to ASCII case: the path of the file as it exists,
// or "" when the folder holds no such regular file. Looks for the exact name first.
class FileFinder {
  public:
    std::string Find(const std::string& folder, const std::string& fileName);
    // Forgets what was learnt of the folders (a new run).
    void Reset();

  private:
    struct FolderIndex;
    std::vector<std::pair<std::string, std::shared_ptr<FolderIndex>>> folders_;
};

}  // namespace sw
