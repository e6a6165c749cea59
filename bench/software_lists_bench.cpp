// Reading every software list of a hash folder into the program's model, beside its floor: a
// plain read of the same files, on as many threads. Prints the lists, items, ROMs and disks,
// the wall time of each and the peak resident memory of the process.
//
//   build/bench/software_lists_bench [HASH_FOLDER] [WORKERS]

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/threads.h"
#include "database/software_lists.h"

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Reads every file whole, on `workers` threads: what no reader of the lists can do in less.
std::uint64_t ReadEvery(const std::vector<sw::SoftwareListFile>& files, unsigned workers) {
    std::atomic<std::size_t> next{0};
    std::atomic<std::uint64_t> bytes{0};
    sw::RunOnThreads(workers, [&] {
        std::vector<char> buffer(1 << 20);
        for (std::size_t at; (at = next.fetch_add(1)) < files.size();) {
            const int fd = ::open(files[at].path.c_str(), O_RDONLY);
            for (ssize_t got; fd >= 0 && (got = ::read(fd, buffer.data(), buffer.size())) > 0;) {
                bytes += static_cast<std::uint64_t>(got);
            }
            if (fd >= 0) {
                ::close(fd);
            }
        }
    });
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string folder = argc > 1 ? argv[1] : "/usr/share/games/mame/hash";
    const unsigned workers =
        argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : sw::UsableCores();
    const sw::StringList folders{folder.ends_with('/') ? folder : folder + "/"};

    auto start = std::chrono::steady_clock::now();
    const std::uint64_t bytes = ReadEvery(sw::FindSoftwareLists(folders), workers);
    const double floor = SecondsSince(start);

    start = std::chrono::steady_clock::now();
    const sw::SoftwareLists lists = sw::ReadSoftwareLists(folders, {}, workers);
    const double read = SecondsSince(start);

    std::size_t roms = 0, disks = 0;
    for (const sw::SoftwareList& list : lists.lists) {
        for (const sw::SoftwareItem& item : list.items) {
            roms += item.roms.size();
            disks += item.disks.size();
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%zu lists (%zu unreadable), %zu items, %zu ROMs, %zu disks, %.1f MB of XML\n",
                lists.lists.size(), lists.warnings.size(), lists.ItemCount(), roms, disks,
                static_cast<double>(bytes) / 1e6);
    std::printf(
        "read into the model: %.3f s on %u threads; floor (a plain read of the files): "
        "%.3f s\n",
        read, workers, floor);
    std::printf("peak resident memory: %.0f MB\n", static_cast<double>(usage.ru_maxrss) / 1024);
    for (const std::string& warning : lists.warnings) {
        std::printf("%s\n", warning.c_str());
    }
    return 0;
}
