#pragma once

#include <sys/stat.h>

#include <set>
#include <string>
#include <utility>

namespace sw {

// The folders of the running system that hold no collection and must never be searched: /proc
// and /sys, whose entries are the processes' and the kernel's (a walk through them opens other
// processes' folders and finds links back to the whole machine), /dev, and every file system
// of their kinds wherever it is mounted.
class SystemFolders {
  public:
    // Looks at /proc, /sys and /dev as they are now.
    SystemFolders();

    // True for the folder open on `fd`, whose fstat gave `info`, when it is one of them or on
    // one of their file systems.
    bool Holds(int fd, const struct stat& info) const;
    // The same for a folder known by its path (links followed), whose stat gave `info`.
    bool HoldsPath(const std::string& path, const struct stat& info) const;

    // True for a path (as the user gave it) that lies in /proc, /sys or /dev.
    static bool IsUnderSystemPath(const std::string& path);

  private:
    bool HoldsById(const struct stat& info) const;

    std::set<std::pair<dev_t, ino_t>> folders_;  // /proc, /sys and /dev themselves
    std::set<dev_t> devices_;                    // their file systems, where they are mounts
};

}  // namespace sw
