// The index of the source folders beside its floor, on the same files in the same process:
// the floor reads every zip's central directory and every loose file whose size is a ROM's
// (CRC-32 over its bytes) on the same number of threads, from a list of files made before it
// is timed (the list's own time, one thread, is given beside it). The index does all that,
// walks the folders and builds its lookups.
//
//   source_index_bench compare RES WORKERS ROUNDS DIR...   floor and index, alternately
//   source_index_bench index RES WORKERS DIR...            one build: its counts and memory
//   source_index_bench synthetic DIR ZIPS ENTRIES          writes ZIPS zips of ENTRIES each
//
// RES is a resource file (Setwright.res) whose ROM sizes are the wanted ones.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "sources/source_index.h"
#include "support/collection_builder.h"
#include "zip/central_directory.h"

namespace {

using Clock = std::chrono::steady_clock;

// Every "size N" of the ROM lines of a resource file.
std::vector<std::uint64_t> RomSizes(const std::string& resPath) {
    const std::string text = sw::support::ReadFile(resPath);
    std::vector<std::uint64_t> sizes;
    for (std::size_t at = 0; (at = text.find(" size ", at)) != std::string::npos;) {
        at += 6;
        sizes.push_back(std::strtoull(text.c_str() + at, nullptr, 10));
    }
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    return sizes;
}

struct FloorFile {
    std::string path;
    bool zip;
};

// What the floor reads: every zip, and every other file of a ROM's size.
std::vector<FloorFile> FloorFiles(const sw::StringList& folders,
                                  const std::vector<std::uint64_t>& sizes) {
    namespace fs = std::filesystem;
    std::vector<FloorFile> files;
    for (const std::string& folder : folders) {
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (!entry.is_regular_file())
                continue;
            const std::string path = entry.path().string();
            const bool zip = path.size() > 4 && path.compare(path.size() - 4, 4, ".zip") == 0;
            if (zip || std::binary_search(sizes.begin(), sizes.end(), entry.file_size()))
                files.push_back({path, zip});
        }
    }
    return files;
}

std::size_t ReadFloorFile(const FloorFile& file, std::vector<sw::ZipDirEntry>& entries,
                          std::vector<unsigned char>& buffer) {
    const int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    struct stat info {};
    ::fstat(fd, &info);
    std::size_t got = 0;
    if (file.zip) {
        if (sw::ReadCentralDirectory(fd, static_cast<std::uint64_t>(info.st_size), entries, buffer))
            got = entries.size();
    } else {
        buffer.resize(1 << 20);
        uLong crc = crc32_z(0, Z_NULL, 0);
        for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;)
            crc = crc32_z(crc, buffer.data(), static_cast<std::size_t>(n));
        got = crc != 0 ? 1 : 0;
    }
    ::close(fd);
    return got;
}

// The floor: the files read on `workers` threads; the entries and files read.
std::size_t RunFloor(const std::vector<FloorFile>& files, unsigned workers) {
    std::atomic<std::size_t> next{0}, total{0};
    auto work = [&] {
        std::vector<sw::ZipDirEntry> entries;
        std::vector<unsigned char> buffer;
        std::size_t mine = 0;
        for (std::size_t i; (i = next.fetch_add(1)) < files.size();)
            mine += ReadFloorFile(files[i], entries, buffer);
        total += mine;
    };
    std::vector<std::thread> threads;
    for (unsigned i = 1; i < workers; ++i)
        threads.emplace_back(work);
    work();
    for (std::thread& thread : threads)
        thread.join();
    return total;
}

sw::SourceIndexOptions Options(const std::string& res, unsigned workers,
                               const sw::StringList& folders) {
    sw::SourceIndexOptions options;
    options.sourceFolders = folders;
    options.romSizes = RomSizes(res);
    options.workers = workers;
    return options;
}

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

int Compare(const std::string& res, unsigned workers, int rounds, const sw::StringList& dirs) {
    const sw::SourceIndexOptions options = Options(res, workers, dirs);
    std::vector<FloorFile> files;
    double bestList = 1e9, bestFloor = 1e9, bestIndex = 1e9;
    std::size_t floorRead = 0, places = 0;
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        files = FloorFiles(dirs, options.romSizes);
        bestList = std::min(bestList, Seconds(start));
        start = Clock::now();
        floorRead = RunFloor(files, workers);
        bestFloor = std::min(bestFloor, Seconds(start));
        start = Clock::now();
        sw::ReadWarnings warnings;
        const sw::SourceIndex index = sw::SourceIndex::Build(options, warnings);
        bestIndex = std::min(bestIndex, Seconds(start));
        places = index.ZipEntryCount() + index.LooseFileCount();
    }
    std::printf(
        "files %zu (floor reads %zu entries and loose files; index holds %zu entries and "
        "loose files)\n",
        files.size(), floorRead, places);
    std::printf(
        "workers %u: index %.4f s   floor %.4f s (ratio %.2f, goal <= 1.2)   floor with "
        "its listing %.4f s (ratio %.2f)\n",
        workers, bestIndex, bestFloor, bestIndex / bestFloor, bestList + bestFloor,
        bestIndex / (bestList + bestFloor));
    return 0;
}

int Index(const std::string& res, unsigned workers, const sw::StringList& dirs) {
    const sw::SourceIndexOptions options = Options(res, workers, dirs);
    const auto start = Clock::now();
    sw::ReadWarnings warnings;
    const sw::SourceIndex index = sw::SourceIndex::Build(options, warnings);
    const double seconds = Seconds(start);
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("zips %zu, entries %zu, loose files %zu, CHDs %zu, warnings %zu\n",
                index.ZipCount(), index.ZipEntryCount(), index.LooseFileCount(), index.ChdCount(),
                warnings.Lines().size());
    std::printf("build %.3f s on %u workers; index holds %.1f MB; peak resident %.1f MB\n", seconds,
                workers, index.MemoryBytes() / 1e6, usage.ru_maxrss / 1e3);
    return 0;
}

// ZIPS zips of ENTRIES tiny stored entries each, 1000 zips to a folder, every entry a ROM of
// its own CRC-32.
int Synthetic(const std::string& dir, int zips, int entries) {
    std::uint32_t crc = 1;
    for (int z = 0; z < zips; ++z) {
        const std::string folder = dir + "/part" + std::to_string(z / 1000) + "/";
        if (z % 1000 == 0)
            sw::support::MakeFolders(folder);
        std::vector<sw::support::ZipEntry> list;
        for (int e = 0; e < entries; ++e) {
            const sw::support::Rom rom{"rom" + std::to_string(e) + ".bin", 16, crc++ * 2654435761u};
            list.push_back(sw::support::RomEntryAs(rom, "z" + std::to_string(z) + "_" + rom.name));
        }
        sw::support::WriteZip(folder + "set" + std::to_string(z) + ".zip", list);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 5 && args[0] == "compare")
        return Compare(args[1], std::stoul(args[2]), std::stoi(args[3]),
                       sw::StringList(args.begin() + 4, args.end()));
    if (args.size() >= 4 && args[0] == "index")
        return Index(args[1], std::stoul(args[2]), sw::StringList(args.begin() + 3, args.end()));
    if (args.size() == 4 && args[0] == "synthetic")
        return Synthetic(args[1], std::stoi(args[2]), std::stoi(args[3]));
    std::fprintf(stderr,
                 "usage: source_index_bench compare RES WORKERS ROUNDS DIR...\n"
                 "       source_index_bench index RES WORKERS DIR...\n"
                 "       source_index_bench synthetic DIR ZIPS ENTRIES\n");
    return 2;
}
