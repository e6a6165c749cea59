// The zip component against its floors, on collections generated from a real database:
//   listing:    ZipComponent::Open over a few thousand small zips, beside a plain
//               libzip open + zip_stat_index of every entry, the same with ZIP_CHECKCONS, and
//               a raw read of each central directory;
//   extracting: Extract() of every entry (and deleting the files, as the full check does),
//               beside Info-ZIP's `unzip -t -qq` (and `unzip -o -j -qq`) of the same zips;
//   adding:     Write() at level 5, beside Info-ZIP's `zip -5 -q -j` of the same files.
// Run on one core for the comparison: taskset -c 0 bench_zip

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/collection.h"
#include "support/extract_into.h"
#include "support/temp_folder.h"
#include "support/test_data.h"
#include "zip/zip_component.h"

// Each benchmark takes its input from one of three function-local fixtures, ListingZips,
// ExtractZips and FilesToAdd. A fixture is built at the first call and shared afterwards, and the
// benchmarks call it before their timed loop, so building is not measured. Because the files are
// shared, whatever a benchmark writes has to be removed before the next iteration. The Info-ZIP
// variants go through Run, which hands this environment to the child process, so their times
// include starting the program. ReportZips and SetBytesProcessed turn the finished iteration count
// into rates.
extern char** environ;

namespace {

using sw::support::CollectionOptions;

struct ZipSet {
    sw::support::TempFolder folder{"sw-bench-zip"};
    // Full paths of zips inside `folder`, so they are of use only as long as this object exists.
    std::vector<std::string> zips;
    std::uint64_t bytes = 0;
};

// A few thousand small zips: every set of MAME 0.78 with ROMs cut to 256 bytes, stored.
const ZipSet& ListingZips() {
    static ZipSet s;
    // A static initializer runs once, even with several callers, so later calls return the same
    // zips. The lambda needs no capture because `s` is static too, and `s` has to stand before
    // `made` to be constructed first.
    static const bool made = [] {
        CollectionOptions options;
        options.sizeCap = 256;
        auto c = sw::support::BuildCollection(sw::support::DataFileText("mame-0.78.dat"),
                                              s.folder.Path() + "roms", options);
        s.zips = c.zips;
        s.bytes = c.romBytes;
        return true;
    }();
    (void)made;
    return s;
}

// Zips with more data to inflate: 300 sets of MAME 0.37b5, ROMs up to 64 KB of compressible
// bytes, deflated at level 5.
const ZipSet& ExtractZips() {
    static ZipSet s;
    static const bool made = [] {
        CollectionOptions options;
        options.maxSets = 300;
        options.sizeCap = 64 * 1024;
        options.level = 5;
        options.compressible = true;
        auto c = sw::support::BuildCollection(sw::support::DataFileText("mame-0.37b5.dat"),
                                              s.folder.Path() + "roms", options);
        s.zips = c.zips;
        s.bytes = c.romBytes;
        // BM_Extract_ZipComponent writes here. BM_Extract_UnzipToFolder uses "unz" instead, which
        // it deletes after each iteration.
        sw::support::MakeFolders(s.folder.Path() + "out");
        return true;
    }();
    (void)made;
    return s;
}

// Files to add: 40 sets of 16 ROM files of 128 KB each.
struct AddFiles {
    sw::support::TempFolder folder{"sw-bench-add"};
    // Each inner vector lists the input files of one zip to be written.
    std::vector<std::vector<std::string>> sets;
    // Total size of the inputs: 40 * 16 * 131072 = 83,886,080 bytes.
    std::uint64_t bytes = 0;
};

const AddFiles& FilesToAdd() {
    static AddFiles f;
    static const bool made = [] {
        sw::support::MakeFolders(f.folder.Path() + "in");
        sw::support::MakeFolders(f.folder.Path() + "out");
        for (int s = 0; s < 40; ++s) {
            std::vector<std::string> set;
            for (int r = 0; r < 16; ++r) {
                std::string path =
                    f.folder.Path() + "in/s" + std::to_string(s) + "r" + std::to_string(r) + ".rom";
                // Both numbers differ for each file: r stays below 16, so neither 0x1000 * s + r
                // nor s * 16 + r can repeat. For s = 2, r = 3 they are 0x2003 and 35.
                sw::support::WriteFile(path, sw::support::ForgeCompressibleRomData(
                                                 0x1000u * s + r, 128 * 1024, s * 16 + r));
                set.push_back(path);
                f.bytes += 128 * 1024;
            }
            f.sets.push_back(std::move(set));
        }
        return true;
    }();
    (void)made;
    return f;
}

// Runs a program without a shell and waits for it; aborts the benchmark when it fails.
void Run(benchmark::State& state, const std::vector<std::string>& args) {
    // These pointers lead into the strings of `args`, which must stay unchanged until the spawn
    // has returned. The const_cast is there only because posix_spawnp takes pointers to non-const
    // char.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // The argument list has no length; the null pointer marks its end.
    argv.push_back(nullptr);
    // Their summary lines ("300 archives were successfully processed.") go to /dev/null.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // This happens in the child only, so the benchmark's own output is untouched. Standard error
    // is not redirected, so a tool's error messages still show.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // Looks argv[0] up in PATH. The result is an error number, 0 for success, and not -1 with
    // errno.
    int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // Without a child there is nothing to wait for, and waitpid with pid still 0 would wait for
    // any child of the process group.
    if (failed != 0) {
        state.SkipWithError(("cannot run " + args[0]).c_str());
        return;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // The exit code has a meaning only after a normal exit, so WIFEXITED is asked first. A child
    // killed by a signal counts as failed, and so does any non-zero code.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        state.SkipWithError((args[0] + " failed").c_str());
}

// Call it after the timed loop, when state.iterations() is final. Items are zips: 3 iterations
// over 300 zips give 900 items, and the rate reads as zips per second. The "zips" counter is the
// plain size of the set.
void ReportZips(benchmark::State& state, const ZipSet& set) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * set.zips.size()));
    state.counters["zips"] = static_cast<double>(set.zips.size());
}

// --- listing ---------------------------------------------------------------------------------

void BM_List_ZipComponent(benchmark::State& state) {
    const ZipSet& set = ListingZips();
    for (auto _ : state) {
        // One component serves all zips of an iteration, so its construction is spread over the
        // whole set.
        sw::ZipComponent zip;
        std::size_t entries = 0;
        for (const std::string& path : set.zips) {
            if (zip.Open(path).ok())
                entries += zip.Entries().size();
        }
        // Without a visible use of the total, the optimizer could drop the work that leads to it.
        benchmark::DoNotOptimize(entries);
    }
    ReportZips(state, set);
}

// Shared body of the two libzip benchmarks, which differ only in the open flags. A zip that libzip
// does not open is passed over and does not end the run, though it still counts in the figures of
// ReportZips.
void ListWithLibzip(benchmark::State& state, int flags) {
    const ZipSet& set = ListingZips();
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (const std::string& path : set.zips) {
            int error = 0;
            zip_t* zip = zip_open(path.c_str(), flags, &error);
            if (zip == nullptr)
                continue;
            zip_int64_t n = zip_get_num_entries(zip, 0);
            for (zip_int64_t i = 0; i < n; ++i) {
                zip_stat_t st;
                zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st);
                sum += st.crc + st.size;
            }
            // Closes the archive and frees it without writing anything back; nothing was changed.
            zip_discard(zip);
        }
        benchmark::DoNotOptimize(sum);
    }
    ReportZips(state, set);
}

void BM_List_LibzipOpenStat(benchmark::State& state) {
    ListWithLibzip(state, ZIP_RDONLY);
}
void BM_List_LibzipOpenStatCheckCons(benchmark::State& state) {
    // An archive that does not pass the additional consistency checks fails to open, and is then
    // skipped by the loop.
    ListWithLibzip(state, ZIP_RDONLY | ZIP_CHECKCONS);
}

// Reads bytewise, so neither alignment nor the machine's byte order matters: 50 4b 05 06 gives
// 0x06054b50. The top byte is cast before the shift because as an int a value from 0x80 up would
// run into the sign bit.
std::uint32_t Le32(const unsigned char* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t Le16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// The bare minimum: open, read the end record and the central directory, walk its headers
// taking CRC, size and name of each.
void BM_List_RawCentralDirectory(benchmark::State& state) {
    const ZipSet& set = ListingZips();
    // Kept outside the loops so that its memory is reused from zip to zip.
    std::vector<unsigned char> buffer;
    for (auto _ : state) {
        std::uint64_t sum = 0;
        for (const std::string& path : set.zips) {
            int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat st {};
            fstat(fd, &st);
            // The end record is 22 bytes plus a comment of at most 65535, so it begins within the
            // last 65557 bytes. A smaller file is read whole, from offset 0.
            std::size_t tail =
                std::min<std::size_t>(static_cast<std::size_t>(st.st_size), 22 + 65535);
            buffer.resize(tail);
            pread(fd, buffer.data(), tail, st.st_size - static_cast<off_t>(tail));
            // Starts at the last place the record fits. A zip without a comment matches at once;
            // with a comment of 10 bytes the search goes back 10 steps.
            std::size_t at = tail - 22;
            while (at > 0 && Le32(&buffer[at]) != 0x06054b50u)
                --at;
            // Within the end record, the directory's size is at offset 12 and its position in the
            // file at offset 16.
            std::uint32_t dirSize = Le32(&buffer[at + 12]);
            std::uint32_t dirOffset = Le32(&buffer[at + 16]);
            std::vector<unsigned char> dir(dirSize);
            pread(fd, dir.data(), dirSize, dirOffset);
            close(fd);
            // 46 bytes is the fixed part of a directory header, so the loop ends when no further
            // one fits.
            for (std::size_t p = 0; p + 46 <= dir.size();) {
                std::uint16_t nameLength = Le16(&dir[p + 28]);
                // The name is copied into a string on purpose of the comparison: a lister has to
                // take the names as well.
                std::string name(reinterpret_cast<const char*>(&dir[p + 46]), nameLength);
                sum += Le32(&dir[p + 16]) + Le32(&dir[p + 24]) + name.size();
                // The name, extra field and comment follow the fixed part, with their lengths at
                // offsets 28, 30 and 32. A 9-byte name with neither of the others gives a step of
                // 55.
                p += 46 + nameLength + Le16(&dir[p + 30]) + Le16(&dir[p + 32]);
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    ReportZips(state, set);
}

// --- extracting ------------------------------------------------------------------------------

void BM_Extract_ZipComponent(benchmark::State& state) {
    const ZipSet& set = ExtractZips();
    std::string out = set.folder.Path() + "out/";
    for (auto _ : state) {
        sw::ZipComponent zip;
        for (const std::string& path : set.zips) {
            // ExtractInto runs only when Open succeeded.
            if (!zip.Open(path).ok() || !sw::support::ExtractInto(zip, out).ok())
                state.SkipWithError("extraction failed");
            // Deleting is part of the measured time here. It also leaves the folder empty for the
            // next zip, so equal file names in different sets do not meet.
            for (const auto& e : zip.Entries())
                unlink((out + sw::LastNameComponent(e.FileName)).c_str());
        }
    }
    ReportZips(state, set);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * set.bytes));
}

// Testing inflates and checks the entries without writing files, so there is nothing to clean up
// between iterations.
void BM_Extract_UnzipTest(benchmark::State& state) {
    const ZipSet& set = ExtractZips();
    // unzip matches the quoted wildcard itself: one process for all zips.
    for (auto _ : state)
        Run(state, {"unzip", "-t", "-qq", set.folder.Path() + "roms/*.zip"});
    ReportZips(state, set);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * set.bytes));
}

void BM_Extract_UnzipToFolder(benchmark::State& state) {
    const ZipSet& set = ExtractZips();
    std::string out = set.folder.Path() + "unz";
    for (auto _ : state) {
        // -o keeps unzip from asking before it overwrites, which matters because -j puts the
        // entries of all zips into one folder, where names can coincide.
        Run(state, {"unzip", "-o", "-j", "-qq", set.folder.Path() + "roms/*.zip", "-d", out});
        // Here the deletion is left out of the time, unlike in BM_Extract_ZipComponent.
        state.PauseTiming();
        std::filesystem::remove_all(out);
        state.ResumeTiming();
    }
    ReportZips(state, set);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * set.bytes));
}

// --- adding ----------------------------------------------------------------------------------

void ClearOutput(benchmark::State& state, const AddFiles& files) {
    // Each iteration has to start from an empty folder: `zip` updates an archive that already
    // exists, which is different work from creating one. Pausing keeps this out of the time.
    state.PauseTiming();
    std::filesystem::remove_all(files.folder.Path() + "out");
    sw::support::MakeFolders(files.folder.Path() + "out");
    state.ResumeTiming();
}

void BM_Add_ZipComponentLevel5(benchmark::State& state) {
    const AddFiles& files = FilesToAdd();
    for (auto _ : state) {
        ClearOutput(state, files);
        sw::ZipComponent zip;
        for (std::size_t s = 0; s < files.sets.size(); ++s) {
            std::vector<sw::ZipWriteEntry> inputs;
            // The entry gets the part after the last slash, so ".../in/s2r3.rom" is stored as
            // "s2r3.rom", the same name `zip -j` gives it.
            for (const std::string& file : files.sets[s])
                inputs.push_back({file.substr(file.find_last_of('/') + 1), file});
            if (!zip.Write(files.folder.Path() + "out/s" + std::to_string(s) + ".zip", inputs, 5)
                     .ok())
                state.SkipWithError("writing failed");
        }
    }
    // Counts the bytes read as input, not the size of the zips, so the rate does not depend on how
    // well either side compresses.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * files.bytes));
}

void BM_Add_InfoZipLevel5(benchmark::State& state) {
    const AddFiles& files = FilesToAdd();
    for (auto _ : state) {
        ClearOutput(state, files);
        for (std::size_t s = 0; s < files.sets.size(); ++s) {
            std::vector<std::string> args = {
                "zip", "-5", "-q", "-j",
                files.folder.Path() + "out/s" + std::to_string(s) + ".zip"};
            // The input files come after the archive name. With 16 files the command has 21
            // arguments, and one process is started for each of the 40 zips.
            args.insert(args.end(), files.sets[s].begin(), files.sets[s].end());
            Run(state, args);
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * files.bytes));
}

}  // namespace

// Real time is needed for a fair comparison, as the CPU time of a child process is not counted in
// this one's. The fixed iteration count keeps the library from choosing its own.
BENCHMARK(BM_List_ZipComponent)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_List_LibzipOpenStat)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_List_LibzipOpenStatCheckCons)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
BENCHMARK(BM_List_RawCentralDirectory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
// Three iterations from here on, for the benchmarks that inflate or deflate.
BENCHMARK(BM_Extract_ZipComponent)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Extract_UnzipTest)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Extract_UnzipToFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Add_ZipComponentLevel5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Add_InfoZipLevel5)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

BENCHMARK_MAIN();
