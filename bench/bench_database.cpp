// Loading the game database: the resource file read, filtered and rewritten, and the two work
// lists built, next to a plain read of the same file (the floor). Also the work lists built
// from synthetic databases of growing size, to show that nothing grows faster than n log n.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "database/list_info.h"
#include "database/set_lists.h"

#include "support/test_data.h"

namespace {

void WriteAll(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

// The floor: one open, one fstat and one read of the whole file into a fresh buffer.
std::size_t PlainRead(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    ::fstat(fd, &info);
    std::string buffer(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t got = 0;
    while (got < buffer.size()) {
        const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    benchmark::DoNotOptimize(buffer.data());
    return got;
}

// The raw database and its filtered form, each in a file of a scratch folder.
struct Files {
    std::filesystem::path dir;
    std::string raw;  // the text of mame-0.78.dat
    std::string rawPath;
    std::string filteredPath;
    std::string workPath;  // the file that a raw load rewrites

    Files() {
        std::string pattern = (std::filesystem::temp_directory_path() / "sw-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        dir = pattern;
        try {
            raw = sw::support::DataFileText("mame-0.78.dat");
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            std::exit(1);
        }
        rawPath = (dir / "raw.dat").string();
        filteredPath = (dir / "filtered.res").string();
        workPath = (dir / "Setwright.res").string();
        WriteAll(rawPath, raw);
        WriteAll(filteredPath, raw);
        sw::ListInfo listInfo;
        (void)sw::NewLoadListInfo(filteredPath, listInfo);
    }
    ~Files() {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
};

Files& TheFiles() {
    static Files files;
    return files;
}

void ReportRates(benchmark::State& state, std::size_t bytes, std::size_t sets) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["sets"] = benchmark::Counter(static_cast<double>(state.iterations() * sets),
                                                benchmark::Counter::kIsRate);
}

std::size_t LoadAndBuild(const std::string& path) {
    sw::Database db;
    (void)sw::InitializeLists(db, path);
    benchmark::DoNotOptimize(db.groups[sw::Group::Classic].games.data());
    return db.groups[sw::Group::Classic].games.size() + db.groups[sw::Group::NeoGeo].games.size();
}

void BM_PlainReadRaw(benchmark::State& state) {
    Files& files = TheFiles();
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = PlainRead(files.rawPath);
    }
    ReportRates(state, bytes, 0);
}

// The first load: MAME's listing is filtered, rewritten and the lists are built.
void BM_LoadRawAndBuildLists(benchmark::State& state) {
    Files& files = TheFiles();
    std::size_t sets = 0;
    for (auto _ : state) {
        state.PauseTiming();
        WriteAll(files.workPath, files.raw);
        state.ResumeTiming();
        sets = LoadAndBuild(files.workPath);
    }
    ReportRates(state, files.raw.size(), sets);
}

void BM_PlainReadFiltered(benchmark::State& state) {
    Files& files = TheFiles();
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = PlainRead(files.filteredPath);
    }
    ReportRates(state, bytes, 0);
}

// Every later load: the file is already filtered.
void BM_LoadFilteredAndBuildLists(benchmark::State& state) {
    Files& files = TheFiles();
    std::size_t sets = 0;
    for (auto _ : state) {
        sets = LoadAndBuild(files.filteredPath);
    }
    ReportRates(state, static_cast<std::size_t>(sw::Getfilesize(files.filteredPath)), sets);
}

// A synthetic database of n games: a quarter NeoGeo sets with two clones each, the rest
// parents with two clones each.
sw::ListInfo SyntheticDatabase(std::size_t games) {
    std::string text;
    auto add = [&](const std::string& name, const std::string& romof) {
        text += "game (\r\n\tname " + name + "\r\n";
        if (!romof.empty()) {
            text += "\tromof " + romof + "\r\n";
        }
        text += "\trom ( name " + name + ".bin size 1024 crc 12345678 )\r\n)\r\n";
    };
    for (std::size_t i = 0; i < games / 3; ++i) {
        const std::string parent = "set" + std::to_string(i * 7919 % (games + 1));
        add(parent, i % 4 == 0 ? "neogeo" : "");
        add(parent + "a", parent);
        add(parent + "b", parent);
    }
    sw::ListInfo listInfo;
    listInfo.AssignFiltered(std::move(text));
    return listInfo;
}

void BM_BuildSetListsSynthetic(benchmark::State& state) {
    const sw::ListInfo listInfo = SyntheticDatabase(static_cast<std::size_t>(state.range(0)));
    sw::SetList classic;
    sw::SetList neoGeo;
    for (auto _ : state) {
        sw::BuildSetLists(listInfo, classic, neoGeo);
        benchmark::DoNotOptimize(classic.data());
    }
    state.SetComplexityN(state.range(0));
    ReportRates(state, listInfo.FilteredText().size(), classic.size() + neoGeo.size());
}

}  // namespace

BENCHMARK(BM_PlainReadRaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadRawAndBuildLists)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadFiltered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFilteredAndBuildLists)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildSetListsSynthetic)
    ->RangeMultiplier(4)
    ->Range(6000, 384000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

BENCHMARK_MAIN();
