#pragma once

// The process's current folder, for the tests that change it.

#include <filesystem>
#include <string>

namespace sw::test {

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

}  // namespace sw::test
