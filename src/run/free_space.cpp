// The free-space text of the main window: the file system that holds the program folder.

#include <sys/statvfs.h>

#include <cstdint>

#include "run/controller.h"

namespace sw {

std::string Controller::FreeSpaceText() const {
    struct statvfs info;
    std::uint64_t megabytes = 0;
    if (statvfs(appDir_.empty() ? "." : appDir_.c_str(), &info) == 0) {
        // 64 bits: disks with more than 4 GB free show their true figure.
        megabytes = static_cast<std::uint64_t>(info.f_bavail) *
                    static_cast<std::uint64_t>(info.f_frsize) / 1048576u;
    }
    return std::to_string(megabytes) + " MB free";
}

}  // namespace sw
