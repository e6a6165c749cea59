#pragma once

// A folder of a target's own under $TMPDIR (/tmp when it is unset or empty), for the targets
// that write files: made once per process, emptied by the target after each input, and removed
// with whatever is left in it when the process exits.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace sw::fuzz {

// The folder temporary files go into: $TMPDIR, or /tmp.
inline std::string TempRoot() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

class ScratchFolder {
  public:
    // Makes TempRoot()/PREFIX-XXXXXX; any failure ends the run.
    explicit ScratchFolder(const char* prefix) {
        std::string pattern = TempRoot() + "/" + prefix + "-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        path_ = pattern + "/";
    }
    ~ScratchFolder() {
        Empty();
        rmdir(path_.c_str());
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The folder, ending in "/".
    const std::string& Path() const { return path_; }

    // Removes every file directly in the folder.
    void Empty() const {
        DIR* dir = opendir(path_.c_str());
        if (dir == nullptr)
            return;
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                unlink((path_ + name).c_str());
        }
        closedir(dir);
    }

  private:
    std::string path_;
};

}  // namespace sw::fuzz
