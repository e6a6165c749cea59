// A whole scan-only quick run through setwright-cli over a collection made from a real game
// database (mame-0.78.dat, with their real structure of parents, clones, merged ROMs and NeoGeo
// sets, the ROM files cut to a small size; its 4712 games are taken twice, the second time
// under other names, to pass 5000 sets), beside its floors on the same zips in the same run:
//  - the whole-process floor, the one to set the run's figure beside: a process
//    (quick_scan_floor) that starts, loads the same resource file, builds the work lists and
//    reads each zip's central directory;
//  - the quick scan of every block of the work list, called directly (the checks themselves);
//  - a plain libzip open and read of each zip's central directory, in this process.
// The run's figure holds everything a user waits for: starting the program, loading the
// resource file, building the work lists, the checks, the report and the summary.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "database/list_info.h"
#include "database/set_lists.h"
#include "folders/rom_paths.h"
#include "run/controller.h"
#include "sets/block_run.h"
#include "support/collection.h"
#include "support/test_data.h"

extern char** environ;

#include "support/quiet_window.h"

namespace {

using sw::support::QuietWindow;

// The program folder: resource file, source zips, and the work list the run takes.
struct ProgramFolder {
    std::string home;  // ends in "/"
    std::string roms;  // ends in "/"
    std::vector<std::string> zips;
    sw::Database db;
    std::vector<sw::Block> classicBlocks, neoGeoBlocks;
    std::size_t sets = 0;

    ProgramFolder() {
        home =
            (std::filesystem::temp_directory_path() / ("sw-bench-run-" + std::to_string(getpid())))
                .string() +
            "/";
        roms = home + "roms/";
        sw::support::CollectionOptions options;
        options.sizeCap = 64;
        options.missingSetFraction = 0.05;
        options.missingRomFraction = 0.02;
        const std::string& dat = sw::support::DataFileText("mame-0.78.dat");
        const sw::support::Collection collection =
            sw::support::BuildCollection(dat + Renamed(dat, "~2"), roms, options);
        sw::support::WriteFile(home + "Setwright.res", collection.resourceText);
        zips = collection.zips;
        (void)sw::InitializeLists(db, home + "Setwright.res");
        sets =
            db.groups[sw::Group::Classic].games.size() + db.groups[sw::Group::NeoGeo].games.size();
        TakeBlocks(db.groups[sw::Group::Classic].games, classicBlocks);
        TakeBlocks(db.groups[sw::Group::NeoGeo].games, neoGeoBlocks);
    }
    static void TakeBlocks(const sw::SetList& work, std::vector<sw::Block>& blocks) {
        std::size_t head = 0;
        while (head < work.size()) {
            blocks.push_back(sw::BlockAt(work, head));
        }
    }
    // The database again with every set name (and every parent name) given a suffix.
    static std::string Renamed(const std::string& dat, const std::string& suffix) {
        std::string out;
        std::size_t at = 0;
        while (at < dat.size()) {
            std::size_t end = dat.find('\n', at);
            end = end == std::string::npos ? dat.size() : end;
            std::string line = dat.substr(at, end - at);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            if (line.rfind("\tname ", 0) == 0 || line.rfind("\tromof ", 0) == 0 ||
                line.rfind("\tcloneof ", 0) == 0) {
                line += suffix;
            }
            out += line + "\n";
            at = end + 1;
        }
        return out;
    }
    ~ProgramFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    }
};

ProgramFolder& Folder() {
    static ProgramFolder folder;
    return folder;
}

// Runs `program` with `args`, its output dropped; its wait status.
int RunQuietly(const char* program, const std::vector<std::string>& args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& arg : argv) {
        pointers.push_back(arg.data());
    }
    pointers.push_back(nullptr);
    pid_t pid = -1;
    int status = -1;
    if (posix_spawn(&pid, program, &actions, nullptr, pointers.data(), environ) == 0) {
        waitpid(pid, &status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
    return status;
}

void SetsPerSecond(benchmark::State& state, std::size_t sets) {
    state.counters["sets"] = static_cast<double>(sets);
    state.counters["sets/s"] = benchmark::Counter(static_cast<double>(sets),
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

void BM_CliQuickScanRun(benchmark::State& state) {
    ProgramFolder& f = Folder();
    const std::vector<std::string> args{"--home",    f.home,     "--rompath",          f.roms,
                                        "--classic", "--neogeo", "--save-missing-roms"};
    for (auto _ : state) {
        if (RunQuietly(SETWRIGHT_CLI_PATH, args) != 0) {
            state.SkipWithError("setwright-cli failed");
            break;
        }
    }
    SetsPerSecond(state, f.sets);
}

// The floor of the run above: a process that starts, loads the resource file and builds the
// work lists, and reads every zip's central directory.
void BM_QuickScanProcessFloor(benchmark::State& state) {
    ProgramFolder& f = Folder();
    const std::vector<std::string> args{f.home + "Setwright.res", f.roms};
    for (auto _ : state) {
        if (RunQuietly(SETWRIGHT_QUICK_FLOOR_PATH, args) != 0) {
            state.SkipWithError("quick_scan_floor failed");
            break;
        }
    }
    SetsPerSecond(state, f.sets);
}

// The same run in this process through the controller, with the lists already built (they
// survive from run to run while the resource file stays): the controller's own cost over the
// checks, without starting a program and loading the resource file.
void BM_ControllerQuickScanRun(benchmark::State& state) {
    ProgramFolder& f = Folder();
    QuietWindow window;
    sw::Controller controller(window, f.home, "");
    controller.RomPaths = {f.roms};
    sw::Options options;
    options.neoGeo = true;
    options.saveMissingList = true;
    controller.Start(options);  // loads the resource file and builds the lists once
    for (auto _ : state) {
        controller.Start(options);
        if (controller.LastOutcome() != sw::RunOutcome::Completed) {
            state.SkipWithError("the run did not complete");
            break;
        }
    }
    SetsPerSecond(state, f.sets);
}

// The checks a scan-only quick run makes, called directly: the quick scan of every block.
void BM_QuickScanChecksFloor(benchmark::State& state) {
    ProgramFolder& f = Folder();
    QuietWindow window;
    sw::RunState runState = sw::RunState::Running;
    sw::ZipComponent zip;
    const sw::StringList romPaths{f.roms};
    for (auto _ : state) {
        sw::FileFinder finder;
        sw::RunSettings settings;
        settings.saveMissingList = true;
        sw::ReadWarnings warnings;
        std::size_t missing = 0;
        for (const bool neoGeoPass : {false, true}) {
            settings.neoGeoPass = neoGeoPass;
            sw::CheckEnv env{f.db.listInfo,
                             f.db.bios,
                             romPaths,
                             f.home + "Temp/unzip/",
                             f.home + "New ROMs/",
                             settings,
                             sw::Reporter(window, runState),
                             zip,
                             finder,
                             warnings};
            env.directory = &f.db.directory;
            env.devices = &f.db.devices;
            for (const sw::Block& block : neoGeoPass ? f.neoGeoBlocks : f.classicBlocks) {
                missing += sw::CheckAndRebuildBlock(env, block, "").missing.sets.size();
            }
        }
        benchmark::DoNotOptimize(missing);
    }
    SetsPerSecond(state, f.sets);
}

void BM_CentralDirectoryFloor(benchmark::State& state) {
    ProgramFolder& f = Folder();
    for (auto _ : state) {
        std::uint64_t entries = 0;
        for (const std::string& path : f.zips) {
            int error = 0;
            zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &error);
            if (z == nullptr) {
                continue;
            }
            const zip_int64_t count = zip_get_num_entries(z, 0);
            for (zip_int64_t i = 0; i < count; ++i) {
                zip_stat_t st;
                zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st);
                entries += st.crc;
            }
            zip_discard(z);
        }
        benchmark::DoNotOptimize(entries);
    }
    SetsPerSecond(state, f.sets);
}

BENCHMARK(BM_CliQuickScanRun)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_QuickScanProcessFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ControllerQuickScanRun)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_QuickScanChecksFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_CentralDirectoryFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
