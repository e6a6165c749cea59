#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "database/list_info.h"

namespace sw::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string File(std::string_view name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

void WriteFile(const std::string& path, std::string_view content);
std::string ReadFile(const std::string& path);

// The lines of ListInfo as strings, for whole-list comparisons.
std::vector<std::string> Lines(const ListInfo& listInfo);

// Lines joined with the given line end after each, the last one included.
std::string Join(const std::vector<std::string>& lines, std::string_view lineEnd);

// The ListInfo that the worked example's resource file gives: plimbo and its clone plimboj.
inline const std::vector<std::string> kExampleListInfo = {
    "game (",
    "\tname plimbo",
    "\tdescription \"Plimbo Rally\"",
    "\trom ( name pr1.bin size 2048 crc 1a2b3c4d )",
    ")",
    "game (",
    "\tname plimboj",
    "\tdescription \"Plimbo Rally (Japan)\"",
    "\tromof plimbo",
    "\trom ( name pr1.bin merge pr1.bin size 2048 crc 1a2b3c4d )",
    "\trom ( name prj2.bin size 2048 crc 00c0ffee )",
    ")",
};

// A ListInfo holding exactly these lines (they must all pass the filter).
ListInfo MakeListInfo(const std::vector<std::string>& lines);

}  // namespace sw::test
