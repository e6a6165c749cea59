#pragma once

#include <string>

namespace sw::support {

// A fresh folder under the system's temporary folder, removed with all it holds (permissions
// given back first) when the object goes. Path() ends in "/".
class TempFolder {
  public:
    explicit TempFolder(const std::string& prefix = "sw-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace sw::support
