/*
 * Makes a uniquely named folder under the system's temporary directory, fills and lists it by
 * relative path, and deletes it with its contents on destruction.
 */
#include "temp_folder.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace sw::support {

TempFolder::TempFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    // mkdtemp replaces the X's in place, so pattern then holds the real name.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error(pattern + ": cannot create a temporary folder");
    // Symbolic links are resolved here; the closing slash lets the other methods append relative
    // names directly.
    path_ = std::filesystem::canonical(pattern).string() + "/";
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    ::chmod(path_.c_str(), 0700);
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // Permissions are restored before the iterator steps into a folder, so one set to 0000 can
        // still be entered and emptied. Links are skipped because chmod would change their target.
        if (!it->is_symlink(ignored))
            ::chmod(it->path().c_str(), it->is_directory(ignored) ? 0700 : 0600);
    }
    std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::MakeFolder(const std::string& relative) const {
    std::string path = path_ + relative;
    std::filesystem::create_directories(path);
    // "a" and "a/" both return a path ending in one slash.
    if (path.back() != '/')
        path.push_back('/');
    return path;
}

std::string TempFolder::WriteFile(const std::string& relative, const std::string& content) const {
    const std::string path = path_ + relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

std::vector<std::string> TempFolder::NamesIn(const std::string& relative) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_ + relative))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order.
    std::sort(names.begin(), names.end());
    return names;
}

bool TempFolder::Exists(const std::string& path) {
    struct stat info;
    // lstat doesn't follow links, so a dangling one counts as existing.
    return ::lstat(path.c_str(), &info) == 0;
}

}  // namespace sw::support
