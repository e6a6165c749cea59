#pragma once

// A real folder tree under the system's temporary folder, removed again at the end of a test.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace sw::testing {

class TempTree {
  public:
    TempTree() {
        std::string pattern = (std::filesystem::temp_directory_path() / "sw-folders-XXXXXX");
        if (mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "cannot create a temporary folder";
        }
        // The real path, so that results built from it compare with what the code returns
        // even when the temporary folder is reached through a link.
        root_ = std::filesystem::canonical(pattern).string() + "/";
    }
    ~TempTree() {
        // Give back write permission first, so that a test that took it away can be cleaned.
        std::error_code ignored;
        for (auto it = std::filesystem::recursive_directory_iterator(root_, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
            if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
                chmod(it->path().c_str(), 0700);
            }
        }
        std::filesystem::remove_all(root_, ignored);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    // The tree's folder, ending in "/".
    const std::string& Root() const { return root_; }
    std::string Path(const std::string& relative) const { return root_ + relative; }

    // Creates the folder (and its parents); returns its path ending in "/".
    std::string MakeFolder(const std::string& relative) const {
        std::filesystem::create_directories(root_ + relative);
        std::string path = root_ + relative;
        if (path.back() != '/') {
            path.push_back('/');
        }
        return path;
    }

    std::string WriteFile(const std::string& relative, const std::string& content = "x") const {
        const std::string path = root_ + relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    static bool Exists(const std::string& path) {
        struct stat info;
        return lstat(path.c_str(), &info) == 0;
    }

  private:
    std::string root_;
};

// Restores the process's current folder at the end of a test that changes it.
class CurrentFolderGuard {
  public:
    CurrentFolderGuard() : saved_(std::filesystem::current_path()) {}
    ~CurrentFolderGuard() {
        std::error_code ignored;
        std::filesystem::current_path(saved_, ignored);
    }

  private:
    std::filesystem::path saved_;
};

inline std::string CurrentFolder() {
    return std::filesystem::current_path().string();
}

}  // namespace sw::testing
