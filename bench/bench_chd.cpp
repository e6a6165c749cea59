// The CHD check against its floor: for 1,000 CHD files of 1 MB each, the check of a quick scan
// (open as a regular file, one read of 124 bytes, its size against the header's offsets, the
// SHA-1 compared) beside a stat of the same files; and placing one CHD of 64 MB by hard link
// beside a plain copy of it.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/regular_file.h"
#include "sets/chd_placement.h"
#include "zip/chd_header.h"
#include "zip/chd_integrity.h"

namespace {

constexpr int kFiles = 1000;

std::string ChdBytes(std::size_t size) {
    std::string bytes(size, '\0');
    bytes.replace(0, 8, "MComprHD");
    bytes[11] = 124;  // the header's length
    bytes[15] = 5;    // its version
    bytes[58] = 16;   // hunks of 4096 bytes; none, and so an empty map
    for (int i = 0; i < 20; ++i) {
        bytes[84 + i] = static_cast<char>(0x11);
    }
    return bytes;
}

void WriteAll(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        std::abort();
    }
    ::close(fd);
}

const std::string& Folder() {
    static const std::string folder = [] {
        const std::string path = std::filesystem::temp_directory_path().string() + "/sw-bench-chd/";
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path + "chds");
        const std::string bytes = ChdBytes(1 << 20);
        for (int i = 0; i < kFiles; ++i) {
            WriteAll(path + "chds/" + std::to_string(i) + ".chd", bytes);
        }
        WriteAll(path + "big.chd", ChdBytes(64 << 20));
        return path;
    }();
    return folder;
}

std::vector<std::string> Paths() {
    std::vector<std::string> paths;
    for (int i = 0; i < kFiles; ++i) {
        paths.push_back(Folder() + "chds/" + std::to_string(i) + ".chd");
    }
    return paths;
}

void BM_ChdHeaderCheck(benchmark::State& state) {
    const std::vector<std::string> paths = Paths();
    const sw::Sha1 expected = *sw::Sha1FromHex(std::string(40, '1'));
    for (auto _ : state) {
        int good = 0;
        for (const std::string& path : paths) {
            sw::Result<sw::RegularFile> file = sw::OpenRegularFileForReading(path);
            const sw::Result<sw::ChdHeader> header = sw::ReadChdHeader((*file).fd.get());
            good += header && (*header).sha1 == expected &&
                    sw::CheckChd((*file).fd.get(), *header, sw::ChdCheck::Extent).ok();
        }
        benchmark::DoNotOptimize(good);
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_ChdHeaderCheck)->Unit(benchmark::kMillisecond);

// The floor: a stat of each file, as a check of its presence alone would make.
void BM_StatFloor(benchmark::State& state) {
    const std::vector<std::string> paths = Paths();
    for (auto _ : state) {
        std::size_t total = 0;
        for (const std::string& path : paths) {
            struct stat info {};
            ::stat(path.c_str(), &info);
            total += static_cast<std::size_t>(info.st_size);
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * kFiles);
}
BENCHMARK(BM_StatFloor)->Unit(benchmark::kMillisecond);

void Place(benchmark::State& state, const sw::LinkFunction& link) {
    const std::string out = Folder() + "out/";
    std::filesystem::create_directories(out);
    const int folder = ::open(out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (auto _ : state) {
        sw::PlaceChd(Folder() + "big.chd", folder, "big.chd", out + "big.chd", link);
        state.PauseTiming();
        ::unlinkat(folder, "big.chd", 0);
        state.ResumeTiming();
    }
    ::close(folder);
}

void BM_PlaceByLink(benchmark::State& state) {
    Place(state, sw::SystemLink());
}
BENCHMARK(BM_PlaceByLink)->Unit(benchmark::kMicrosecond);

// Where no link can be made: the checked copy of the 64 MB CHD.
void BM_PlaceByCheckedCopy(benchmark::State& state) {
    Place(state, [](const char*, int, const char*) {
        errno = EXDEV;
        return -1;
    });
}
BENCHMARK(BM_PlaceByCheckedCopy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
