// The quiet deletion of one file the program keeps (the report, the resource file, a zip it
// wrote). Folders are emptied through own_folder.h, never here.

#include "folders/housekeeping.h"

#include <sys/stat.h>
#include <unistd.h>

namespace sw {

void RemoveFileQuietly(const std::string& path) {
    struct stat info;
    // lstat: a link is itself the file to delete; its target is never touched.
    if (path.find('\0') != std::string::npos || lstat(path.c_str(), &info) != 0 ||
        S_ISDIR(info.st_mode)) {
        return;
    }
    if (S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0) {
        chmod(path.c_str(), (info.st_mode & 07777) | S_IWUSR);  // outcome ignored
    }
    unlink(path.c_str());  // outcome ignored
}

}  // namespace sw
