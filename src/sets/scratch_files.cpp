#include "sets/scratch_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "folders/housekeeping.h"

namespace sw {

namespace {

std::string Join(const std::string& folder, const char* name) {
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Gives the owner write permission, the Linux counterpart of clearing the read-only attribute
// before a file is copied or moved.
void MakeWritable(const std::string& path) {
    struct stat info;
    if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IWUSR) == 0) {
        chmod(path.c_str(), (info.st_mode & 07777) | S_IWUSR);
    }
}

}  // namespace

bool IsRegularFile(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsFolder(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool TryCreateFolder(const std::string& folder) {
    if (IsFolder(folder)) {
        return true;
    }
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    return IsFolder(folder);
}

void ClearLooseFiles(const std::string& folder) {
    for (const std::string& name : ListNonFolderEntries(folder)) {
        KillFile(Join(folder, name.c_str()));
    }
}

void MoveNoReplace(const std::string& from, const std::string& to) {
    MakeWritable(from);
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return;
    }
    // A file system without RENAME_NOREPLACE: test, then rename (the scratch folders are the
    // program's own, so nothing else creates the target meanwhile).
    if (errno == EINVAL || errno == ENOSYS) {
        struct stat info;
        if (lstat(to.c_str(), &info) != 0) {
            rename(from.c_str(), to.c_str());
        }
    }
}

void CopyReplacing(const std::string& from, const std::string& to) {
    MakeWritable(from);
    MakeWritable(to);
    std::error_code error;
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
}

}  // namespace sw
