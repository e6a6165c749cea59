// The quiet deletion of scratch files and folders ("Temp/", a set's scratch folder, "New ROMs/").
// Nothing here reports: a caller that must know whether something is gone tests for it.

#include "folders/housekeeping.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "base/file_system.h"

namespace sw {

namespace {

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') {
        return folder + name;
    }
    return folder + "/" + name;
}

// A regular file, or a link to one (the link is what gets deleted). Sockets, devices, FIFOs,
// folders and dangling links are not plain files.
bool IsPlainFileEntry(const std::string& folder, const dirent& entry) {
    if (entry.d_type == DT_REG) {
        return true;
    }
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) {
        return false;
    }
    return IsRegularFile(JoinPath(folder, entry.d_name));
}

// Lists the folder's plain files when it is a folder, then returns to `appDir`, as the folder
// listing of the window did. False (and the current folder untouched) when it is missing.
bool KillPlainFiles(const std::string& folder, const std::string& appDir) {
    if (folder.find('\0') != std::string::npos || !IsFolder(folder)) {
        return false;
    }
    // The listing is complete before the first deletion, so deleting cannot disturb it.
    for (const std::string& name : ListPlainFiles(folder)) {
        RemoveFileQuietly(JoinPath(folder, name));
    }
    if (chdir(appDir.c_str()) != 0) {
        // Nothing to report: the current folder only feeds the free-space figure.
    }
    return true;
}

}  // namespace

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

// The names of the entries directly in `folder` that `keep` accepts, sorted by bytes.
template <typename Keep>
std::vector<std::string> ListEntries(const std::string& folder, Keep keep) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return names;
    }
    while (const dirent* entry = readdir(dir)) {
        if (keep(*entry)) {
            names.emplace_back(entry->d_name);
        }
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> ListPlainFiles(const std::string& folder) {
    return ListEntries(folder, [&](const dirent& entry) {
        return entry.d_name[0] != '.' && IsPlainFileEntry(folder, entry);
    });
}

std::vector<std::string> ListNonFolderEntries(const std::string& folder) {
    return ListEntries(folder, [&](const dirent& entry) {
        const std::string_view name = entry.d_name;
        if (name == "." || name == "..") {
            return false;
        }
        if (entry.d_type != DT_UNKNOWN) {
            return entry.d_type != DT_DIR;
        }
        // A link to a folder is an entry of its own, not a folder.
        return !IsFolderNoFollow(JoinPath(folder, entry.d_name));
    });
}

void EmptyFolderQuietly(const std::string& folder, const std::string& appDir) {
    KillPlainFiles(folder, appDir);
}

void RemoveFolderQuietly(const std::string& folder, const std::string& appDir) {
    if (KillPlainFiles(folder, appDir)) {
        rmdir(folder.c_str());  // fails while hidden files or sub-folders are left: ignored
    }
}

}  // namespace sw
