// The set checks and the writer, each beside its floor on the same data in the same run:
//  - the quick scan of each block (the audit over the zip directories) of a few thousand zips vs
//    a plain open and read of each zip's central directory;
//  - UnzipAndCheckSet vs Info-ZIP's `unzip -t` of the same zips (one process for all of them);
//  - WriteOutputSet at level 5 vs `zip -5` of the same files (one process per zip, as many
//    zips as sets): each set's scratch files, hard-linked under their entry names into a
//    staging folder before the clock starts, so that zip stores the entries the writer stores.
// The data is made here once per run: sets of a few ROMs of compressible bytes (real ROMs
// deflate to about half), zipped at level 6, with a resource file that lists their CRCs.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../tests/support/collection_builder.h"
#include "database/list_info.h"
#include "database/set_lists.h"
#include "folders/own_folder.h"
#include "folders/rom_paths.h"
#include "sets/block_run.h"
#include "sets/full_check.h"
#include "sets/output_writer.h"
#include "sets/rom_match.h"

extern char** environ;

#include "support/quiet_window.h"

namespace {

using sw::support::QuietWindow;

// Bytes that deflate to roughly half: runs and a small alphabet, as in program ROMs.
std::string CompressibleBytes(std::size_t size, std::uint64_t seed) {
    std::string data(size, '\0');
    std::uint64_t x = seed * 0x9e3779b97f4a7c15ULL + 1;
    for (std::size_t i = 0; i < size;) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        const std::size_t run = 1 + (x & 7);
        const char value = static_cast<char>((x >> 8) & ((x >> 16) & 1 ? 0x3f : 0xff));
        for (std::size_t k = 0; k < run && i < size; ++k) {
            data[i++] = value;
        }
    }
    return data;
}

// One collection of single-set blocks in its own program folder.
struct Collection {
    std::string home;  // ends in "/"
    std::string roms;  // the source folder
    std::vector<std::string> zips;
    std::uint64_t romBytes = 0;
    sw::Database db;
    std::vector<sw::Block> blocks;

    Collection(const std::string& name, int sets, int romsPerSet, std::size_t romSize) {
        home = (std::filesystem::temp_directory_path() /
                ("sw-bench-" + name + "-" + std::to_string(getpid())))
                   .string() +
               "/";
        roms = home + "roms/";
        std::filesystem::create_directories(roms);
        std::string resource;
        for (int s = 0; s < sets; ++s) {
            char setName[16];
            std::snprintf(setName, sizeof setName, "s%05d", s);
            resource += "game (\n\tname " + std::string(setName) + "\n";
            std::vector<sw::support::ZipEntry> entries;
            for (int r = 0; r < romsPerSet; ++r) {
                const std::string romName = "r" + std::to_string(r) + ".bin";
                std::string data = CompressibleBytes(romSize, s * 1000 + r);
                char crc[9];
                std::snprintf(crc, sizeof crc, "%08x", sw::support::Crc32(data));
                resource += "\trom ( name " + romName + " size " + std::to_string(romSize) +
                            " crc " + crc + " )\n";
                romBytes += romSize;
                entries.push_back({romName, std::move(data)});
            }
            resource += ")\n";
            const std::string zip = roms + setName + ".zip";
            sw::support::WriteZip(zip, entries, 6);
            zips.push_back(zip);
        }
        const std::string res = home + "Setwright.res";
        sw::support::WriteFile(res, resource);
        (void)sw::NewLoadListInfo(res, db.listInfo);
        sw::BuildSetLists(db);
        const sw::SetList& work = db.groups[sw::Group::Classic].games;
        std::size_t head = 0;
        while (head < work.size()) {
            blocks.push_back(sw::BlockAt(work, head));
        }
    }
    ~Collection() {
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }
};

// What a check needs, for one collection.
struct Checker {
    QuietWindow window;
    sw::RunState state = sw::RunState::Running;
    sw::ZipComponent zip;
    sw::FileFinder finder;
    sw::StringList romPaths;
    sw::ReadWarnings warnings;
    std::unique_ptr<sw::CheckEnv> env;
    std::string SetDir(const sw::Block& block) const {
        return env->appDir + "Temp/sets/" + block.front().name;
    }

    Checker(const Collection& c, sw::OutputMode mode) : romPaths{c.roms} {
        sw::RunSettings settings;
        settings.outputMode = mode;
        env = std::make_unique<sw::CheckEnv>(sw::CheckEnv{
            c.db.listInfo, c.db.bios, romPaths, c.home + "Temp/unzip/", c.home + "New ROMs/",
            settings, sw::Reporter(window, state), zip, finder, warnings});
        env->appDir = c.home;
        env->directory = &c.db.directory;
        env->devices = &c.db.devices;
    }
};

Collection& QuickData() {
    static Collection data("quick", 3000, 8, 2048);
    return data;
}
Collection& FullData() {
    static Collection data("full", 300, 6, 64 * 1024);
    return data;
}

// Runs a program (in the folder `cwd` unless it is empty) and waits for it; false unless it
// exits with status 0.
bool Run(const std::vector<std::string>& args, const std::string& cwd = "") {
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    // Their reports would mix with the benchmark's table.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    if (!cwd.empty()) {
        posix_spawn_file_actions_addchdir_np(&quiet, cwd.c_str());
    }
    pid_t pid;
    const int spawned = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) {
        return false;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void SetCounters(benchmark::State& state, const Collection& c) {
    const double zips = static_cast<double>(c.zips.size());
    state.counters["zips/s"] =
        benchmark::Counter(zips * state.iterations(), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(c.romBytes) * state.iterations());
}

// The floor of the quick scan: open each zip, read its end record and its central directory.
void BM_CentralDirectoryFloor(benchmark::State& state) {
    Collection& c = QuickData();
    std::vector<char> buffer;
    for (auto _ : state) {
        std::size_t total = 0;
        for (const std::string& path : c.zips) {
            const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat info;
            fstat(fd, &info);
            const off_t tail = std::min<off_t>(info.st_size, 22 + 65535);
            buffer.resize(static_cast<std::size_t>(tail));
            pread(fd, buffer.data(), buffer.size(), info.st_size - tail);
            std::uint32_t dirSize = 0, dirOffset = 0;
            for (std::size_t at = buffer.size() - 22 + 1; at-- > 0;) {
                if (std::memcmp(&buffer[at], "PK\5\6", 4) == 0) {
                    std::memcpy(&dirSize, &buffer[at + 12], 4);
                    std::memcpy(&dirOffset, &buffer[at + 16], 4);
                    break;
                }
            }
            std::vector<char> dir(dirSize);
            total += static_cast<std::size_t>(pread(fd, dir.data(), dir.size(), dirOffset));
            close(fd);
        }
        benchmark::DoNotOptimize(total);
    }
    SetCounters(state, c);
}
BENCHMARK(BM_CentralDirectoryFloor)->Unit(benchmark::kMillisecond);

// The zip component's listing alone, for each zip: what the quick scan costs beyond it is the
// check's own.
void BM_ZipComponentListing(benchmark::State& state) {
    Collection& c = QuickData();
    sw::ZipComponent zip;
    std::size_t entries = 0;
    for (auto _ : state) {
        for (const std::string& path : c.zips) {
            if (zip.Open(path).ok())
                entries += zip.Entries().size();
        }
    }
    benchmark::DoNotOptimize(entries);
    SetCounters(state, c);
}
BENCHMARK(BM_ZipComponentListing)->Unit(benchmark::kMillisecond);

void BM_QuickScan(benchmark::State& state) {
    Collection& c = QuickData();
    Checker checker(c, sw::OutputMode::ScanOnly);
    checker.env->settings.quickScan = true;
    std::size_t missing = 0;
    for (auto _ : state) {
        checker.finder.Reset();
        for (const sw::Block& block : c.blocks) {
            missing += sw::CheckAndRebuildBlock(*checker.env, block, "").missing.sets.size();
        }
    }
    if (missing != 0) {
        state.SkipWithError("the quick scan did not find every set complete");
    }
    SetCounters(state, c);
}
BENCHMARK(BM_QuickScan)->Unit(benchmark::kMillisecond);

// Info-ZIP's test of every zip, in one process.
void BM_UnzipTest(benchmark::State& state) {
    Collection& c = FullData();
    for (auto _ : state) {
        if (!Run({"unzip", "-tqq", c.roms + "*.zip"})) {
            state.SkipWithError("unzip -t failed");
        }
    }
    SetCounters(state, c);
}
BENCHMARK(BM_UnzipTest)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_UnzipAndCheckSet(benchmark::State& state) {
    Collection& c = FullData();
    Checker checker(c, sw::OutputMode::ScanOnly);
    std::size_t found = 0;
    for (auto _ : state) {
        checker.finder.Reset();
        for (const sw::Block& block : c.blocks) {
            const std::string setDir = checker.SetDir(block);
            found += sw::UnzipAndCheckSet(*checker.env, block, setDir).size();
            // as the run loop does after each block
            if (const sw::Result<void> removed = sw::RemoveOwnFolder(c.home, setDir); !removed) {
                state.SkipWithError(removed.error().c_str());
            }
        }
    }
    if (found != c.romBytes / (64 * 1024) * state.iterations()) {
        state.SkipWithError("the full check did not find every ROM");
    }
    SetCounters(state, c);
}
BENCHMARK(BM_UnzipAndCheckSet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The files of each set, gathered once in its set folder, as the full check leaves them; and
// for zip, the same files linked under the names of the entries that the writer gives them (a
// Split zip of a set holds each ROM of its list under its name), each set in a staging folder of
// its own. The writer compresses every ROM anew, as zip does.
struct Gathered {
    Collection& c = FullData();
    Checker checker{c, sw::OutputMode::Split};
    std::vector<sw::RomList> found;
    std::vector<sw::GatheredRoms> gathered;
    std::vector<std::string> stageDirs;
    std::vector<std::vector<std::string>> entryNames;
    std::string out = c.home + "New ROMs/";

    Gathered() {
        checker.env->settings.keepDeflated = false;
        gathered.resize(c.blocks.size());
        for (std::size_t i = 0; i < c.blocks.size(); ++i) {
            found.push_back(sw::UnzipAndCheckSet(*checker.env, c.blocks[i],
                                                 checker.SetDir(c.blocks[i]), &gathered[i]));
            Stage(c.blocks[i].front(), gathered[i]);
        }
    }
    // Links each ROM file of the set under its entry name; the first ROM of a name wins, as in
    // the writer.
    void Stage(const sw::SetLine& set, const sw::GatheredRoms& files) {
        stageDirs.push_back(c.home + "zip-stage/" + set.name + "/");
        std::vector<std::string>& names = entryNames.emplace_back();
        const sw::RomList roms = sw::GetRomList(c.db.listInfo, c.db.bios, set, sw::RomChoice::All,
                                                checker.env->settings.neoGeoPass);
        for (const sw::RomLine& rom : roms) {
            const std::string name = sw::EntryNameOf(rom.name);
            if (std::find(names.begin(), names.end(), name) != names.end()) {
                continue;
            }
            const std::filesystem::path link = stageDirs.back() + name;
            std::filesystem::create_directories(link.parent_path());
            std::filesystem::create_hard_link(files.Find(rom)->path, link);
            names.push_back(name);
        }
    }
    void ClearOutput() {
        std::error_code ignored;
        std::filesystem::remove_all(out, ignored);
        std::filesystem::create_directories(out);
    }
};

Gathered& WriterData() {
    static Gathered data;
    return data;
}

void BM_ZipDash5(benchmark::State& state) {
    Gathered& g = WriterData();
    for (auto _ : state) {
        state.PauseTiming();
        g.ClearOutput();
        state.ResumeTiming();
        for (std::size_t i = 0; i < g.c.blocks.size(); ++i) {
            std::vector<std::string> args = {
                "zip", "-5", "-q", "-X", "-D", g.out + g.c.blocks[i].front().name + ".zip"};
            args.insert(args.end(), g.entryNames[i].begin(), g.entryNames[i].end());
            if (!Run(args, g.stageDirs[i])) {
                state.SkipWithError("zip -5 failed");
                return;
            }
        }
    }
    SetCounters(state, g.c);
}
BENCHMARK(BM_ZipDash5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_WriteOutputSet(benchmark::State& state) {
    Gathered& g = WriterData();
    for (auto _ : state) {
        state.PauseTiming();
        g.ClearOutput();
        state.ResumeTiming();
        std::size_t zips = 0;
        for (std::size_t i = 0; i < g.c.blocks.size(); ++i) {
            sw::CheckEnv& env = *g.checker.env;
            const sw::Block& block = g.c.blocks[i];
            zips +=
                sw::WriteOutputSet(
                    env,
                    sw::PlanOutputSet(env, block, g.found[i], g.gathered[i], block.front().name), 5)
                    .count;
        }
        if (zips != g.c.blocks.size()) {
            state.SkipWithError("the writer did not write a zip for every set");
            return;
        }
    }
    SetCounters(state, g.c);
}
BENCHMARK(BM_WriteOutputSet)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
