#pragma once

// A program folder under the system's temporary folder for whole runs: a resource file, a
// source folder of forged zips, a controller, and a window that records what it is shown and
// presses Stop or Pause when told to.

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/window.h"
#include "run/controller.h"
#include "support/collection_builder.h"
#include "support/recording_window.h"
#include "support/temp_folder.h"

namespace sw::test {

using support::RecordingWindow;
using support::ShownMessage;

// One entry of a zip read back with libzip: stored name and contents.
struct ZipItem {
    std::string name;
    std::string data;
    friend bool operator==(const ZipItem&, const ZipItem&) = default;
};

inline std::ostream& operator<<(std::ostream& out, const ZipItem& item) {
    return out << item.name << " (" << item.data.size() << " bytes)";
}

inline std::vector<ZipItem> ReadZipItems(const std::string& path) {
    std::vector<ZipItem> items;
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (zip == nullptr) {
        ADD_FAILURE() << "cannot open " << path;
        return items;
    }
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st);
        ZipItem item{st.name, std::string(st.size, '\0')};
        zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
        if (file == nullptr ||
            zip_fread(file, item.data.data(), st.size) != static_cast<zip_int64_t>(st.size)) {
            ADD_FAILURE() << "cannot read " << st.name << " of " << path;
        }
        if (file != nullptr) {
            zip_fclose(file);
        }
        items.push_back(std::move(item));
    }
    zip_discard(zip);
    return items;
}

// The file names directly in a folder, sorted ("" entries for none).
inline std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Everything below a folder, links not followed: each file with its bytes, each link with
// its target, each folder.
inline std::map<std::string, std::string> TreeSnapshot(const std::string& folder) {
    std::map<std::string, std::string> all;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().lexically_relative(folder).string();
        if (entry.is_symlink()) {
            all[name] = "link to " + std::filesystem::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            all[name] = "folder";
        } else {
            all[name] = support::ReadFile(entry.path().string());
        }
    }
    return all;
}

inline bool Exists(const std::string& path) {
    return support::TempFolder::Exists(path);
}

// Joins lines, each followed by CR LF: the form of every file the program writes.
inline std::string CrLf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

// A program folder: AppDir with its resource file, a source folder "roms/", and a controller
// whose clock the test sets.
class RunTest : public ::testing::Test {
  private:
    support::TempFolder folder_{"sw-run"};

  protected:
    RunTest() {
        root = folder_.Path();
        appDir = root + "app/";
        romDir = root + "roms/";
        std::filesystem::create_directories(appDir);
        std::filesystem::create_directories(romDir);
    }
    ~RunTest() override {
        controller.reset();
        chdir("/");
    }

    // The controller, made on first use so that a test can write the program folder first.
    Controller& Ctl() {
        if (!controller) {
            controller = std::make_unique<Controller>(window, appDir, "");
            controller->RomPaths = {romDir};
            controller->SetClock([this] { return clock; });
        }
        return *controller;
    }

    void WriteResource(const std::string& text) {
        support::WriteFile(appDir + "Setwright.res", text);
    }
    void WriteZip(const std::string& set, const std::vector<support::Rom>& roms) {
        support::WriteRomZip(romDir + set + ".zip", roms);
    }
    std::string Report() const { return support::ReadFile(appDir + "Missing Games.txt"); }
    std::string NewRoms() const { return appDir + "New ROMs/"; }

    // The expected items of an output zip: each ROM under its name with its forged bytes.
    static std::vector<ZipItem> Items(const std::vector<support::Rom>& roms) {
        std::vector<ZipItem> items;
        for (const support::Rom& rom : roms) {
            items.push_back({rom.name, support::RomEntry(rom).data});
        }
        return items;
    }

    std::string root, appDir, romDir;
    double clock = 0.5;
    RecordingWindow window;
    std::unique_ptr<Controller> controller;
};

}  // namespace sw::test
