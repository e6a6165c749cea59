#pragma once

// A program folder under the system's temporary folder for the set checks: a resource file
// made from a few lines of text, two source folders, TempDir and NewRomsDir, a window that
// records what it is shown, and the zips read back.

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/collection_builder.h"
#include "../support/recording_window.h"
#include "../support/temp_folder.h"
#include "base/reporter.h"
#include "database/list_info.h"
#include "database/set_lists.h"
#include "folders/rom_paths.h"
#include "sets/block_run.h"
#include "sets/check_env.h"
#include "sets/full_check.h"
#include "sets/output_writer.h"
#include "support/alpha_family.h"
#include "zip/zip_component.h"

namespace sw::test {

using support::RecordingWindow;

// One entry of a zip read back: stored name, CRC, size, method and contents.
struct ReadEntry {
    std::string name;
    std::uint32_t crc = 0;
    std::uint64_t size = 0;
    bool stored = false;
    std::string data;
};

// Reads a whole zip with libzip, independently of the zip component.
inline std::vector<ReadEntry> ReadZip(const std::string& path) {
    std::vector<ReadEntry> entries;
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (zip == nullptr) {
        ADD_FAILURE() << "cannot open " << path;
        return entries;
    }
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st);
        ReadEntry entry{st.name, st.crc, st.size, st.comp_method == ZIP_CM_STORE, {}};
        entry.data.resize(st.size);
        zip_file_t* file = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
        if (file == nullptr ||
            zip_fread(file, entry.data.data(), st.size) != static_cast<zip_int64_t>(st.size)) {
            ADD_FAILURE() << "cannot read " << st.name << " of " << path;
        }
        if (file != nullptr) {
            zip_fclose(file);
        }
        entries.push_back(std::move(entry));
    }
    zip_discard(zip);
    return entries;
}

inline std::vector<std::string> EntryNames(const std::vector<ReadEntry>& entries) {
    std::vector<std::string> names;
    for (const ReadEntry& entry : entries) {
        names.push_back(entry.name);
    }
    return names;
}

// Every path below `folder`, relative to it, sorted ("sub/" for a folder).
inline std::vector<std::string> TreeOf(const std::string& folder) {
    std::vector<std::string> paths;
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        std::string relative = std::filesystem::relative(it->path(), folder).string();
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            relative += "/";
        }
        paths.push_back(relative);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

inline RomLine Line(const std::string& text) {
    const support::Rom rom = support::ParseRomLine(text);
    return RomLine{rom.crc, rom.size, rom.name};
}

inline RomList Lines(const std::vector<std::string>& texts) {
    RomList list;
    for (const std::string& text : texts) {
        list.push_back(Line(text));
    }
    return list;
}

// The set lines of a record, and its missing ROMs as the report lists them: "[name]", the ROM
// lines, "" for each set that lacks listed ROMs.
inline SetList SetsOf(const MissingRecord& missing) {
    SetList lines;
    for (const MissingSet& set : missing.sets) {
        lines.push_back(set.line);
    }
    return lines;
}

inline StringList RomTextOf(const MissingRecord& missing) {
    StringList text;
    for (const MissingSet& set : missing.sets) {
        if (set.roms.empty()) {
            continue;
        }
        text.push_back("[" + std::string(TrimBlanks(set.line.name)) + "]");
        for (const RomLine& rom : set.roms) {
            text.push_back(rom.Render());
        }
        text.push_back("");
    }
    return text;
}

inline support::Rom Rom(const std::string& text) {
    return support::ParseRomLine(text);
}

// A program folder with a resource file, two source folders and the run's settings.
class SetsTest : public ::testing::Test {
  protected:
    SetsTest() {
        root = folder_.Path();
        appDir = root + "app/";
        tempDir = appDir + "Temp/";
        newRomsDir = appDir + "New ROMs/";
        romPaths = {root + "roms1/", root + "roms2/"};
        for (const std::string& folder : romPaths) {
            std::filesystem::create_directories(folder);
        }
        std::filesystem::create_directories(appDir);
    }

    // Loads `text` (a -listinfo text, "\t" for TAB) as the resource file and builds the
    // work lists.
    void LoadResource(const std::string& text) {
        const std::string path = appDir + "Setwright.res";
        std::ofstream(path, std::ios::binary) << text;
        const ListInfoLoad load = NewLoadListInfo(path, db.listInfo);
        ASSERT_EQ(load.error + load.warning, "");
        BuildSetLists(db);
        window.statuses.clear();
    }

    // The work list's blocks, in order, as the run loop cuts them.
    std::vector<Block> Blocks() const {
        const SetList& work = db.groups[Group::Classic].games;
        std::size_t head = 0;
        std::vector<Block> blocks;
        while (head < work.size()) {
            blocks.push_back(BlockAt(work, head));
        }
        return blocks;
    }

    // The block whose first set is `name`.
    Block BlockOf(const std::string& name) const {
        for (const Block& block : Blocks()) {
            if (!block.empty() && block.front().name == name) {
                return block;
            }
        }
        ADD_FAILURE() << "no block " << name;
        return {};
    }

    CheckEnv& Env() {
        env_ = std::make_unique<CheckEnv>(CheckEnv{db.listInfo, db.bios, romPaths, UnzipDir(),
                                                   newRomsDir, settings, Reporter(window, runState),
                                                   zip, finder, warnings, *writer});
        env_->appDir = appDir;
        env_->directory = &db.directory;
        env_->devices = &db.devices;
        env_->memory = memory;
        return *env_;
    }

    // The full check of the block in a rebuild, its ROMs gathered into `gathered` anew: held in
    // memory up to `bound` bytes, the rest in files of its set folder.
    RomList GatherBlock(const std::string& block, std::uint64_t bound = 0) {
        gathered = GatheredRoms(bound);
        return UnzipAndCheckSet(Env(), BlockOf(block), SetDir(block), &gathered);
    }

    // The file that the ROM line's bytes were gathered into; "" when they are in none.
    std::string GatheredFile(const std::string& line) const {
        const GatheredRom* rom = gathered.Find(Line(line));
        return rom != nullptr ? rom->path : "";
    }

    // The files of the set's folder that hold the ROM lines' bytes, as TreeOf lists them: one
    // for each ROM's bytes, however many lines name them.
    std::vector<std::string> GatheredFiles(const std::string& set,
                                           const std::vector<std::string>& lines) const {
        std::vector<std::string> files;
        for (const std::string& line : lines) {
            const std::string file = GatheredFile(line);
            EXPECT_TRUE(file.starts_with(SetDir(set) + "/")) << line << ": " << file;
            files.push_back(file.substr(std::min(file.size(), SetDir(set).size() + 1)));
        }
        std::sort(files.begin(), files.end());
        files.erase(std::unique(files.begin(), files.end()), files.end());
        return files;
    }

    // How many of the ROMs `gathered` holds in memory.
    std::size_t HeldInMemory(const RomList& roms) const {
        return static_cast<std::size_t>(
            std::count_if(roms.begin(), roms.end(), [this](const RomLine& rom) {
                const GatheredRom* held = gathered.Find(rom);
                return held != nullptr && held->bytes != nullptr;
            }));
    }

    // Writes the layout's zips of the block's complete sets from what `gathered` holds, as a
    // rebuild does with the plan it has audited.
    WrittenZips WriteBlock(const Block& block, const RomList& found, int level,
                           const MissingRecord& incomplete = {}) {
        CheckEnv& env = Env();
        const std::string head(TrimBlanks(block.front().name));
        return WriteOutputSet(env, PlanOutputSet(env, block, found, gathered, head, incomplete),
                              level);
    }

    // The block whose first set is `name` checked as a run of `settings` checks it: a scan, or
    // a rebuild into newRomsDir (emptied first).
    BlockOutcome CheckBlock(const std::string& name) {
        std::filesystem::remove_all(newRomsDir);
        return CheckAndRebuildBlock(Env(), BlockOf(name), SetDir(name));
    }

    // The scan of the block, as a scan-only run makes it: quick from the zip directories, or
    // full, reading each entry the audit takes.
    BlockOutcome Scan(const std::string& name, bool quick) {
        settings.outputMode = OutputMode::ScanOnly;
        settings.quickScan = quick;
        return CheckBlock(name);
    }

    std::string UnzipDir() const { return tempDir + "unzip/"; }
    std::string SetDir(const std::string& set) const { return tempDir + "sets/" + set; }
    std::string SourceZip(int folder, const std::string& name) const {
        return romPaths[static_cast<std::size_t>(folder)] + name;
    }

    static std::string ReadFile(const std::string& path) { return support::ReadFile(path); }
    static bool Exists(const std::string& path) { return support::TempFolder::Exists(path); }

    std::string root, appDir, tempDir, newRomsDir;
    StringList romPaths;
    Database db;
    RunSettings settings;
    RunState runState = RunState::Running;
    RecordingWindow window;
    ZipComponent zip;
    FileFinder finder;
    ReadWarnings warnings;
    const FileWriter* writer = &SystemFileWriter();
    // The worker's memory budget the checks take their room of (set on `zip` too); none bounds
    // only the ROMs gathered.
    MemoryBudget* memory = nullptr;
    // What the last rebuild's check gathered for the writer.
    GatheredRoms gathered;

  private:
    support::TempFolder folder_{"sw-sets"};
    std::unique_ptr<CheckEnv> env_;
};

inline const char* kA = "a1a1a1a1 1024     a.rom";
inline const char* kB = "b2b2b2b2 2048     b.rom";
inline const char* kD = "d4d4d4d4 1024     d.rom";

}  // namespace sw::test
