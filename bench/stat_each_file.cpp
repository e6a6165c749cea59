// The floor a scan from the cache adds to a run on no zips: one stat of each file. Lists FOLDER
// first (not timed), then stats each "*.zip" in it by its path, as the scan does, and prints the
// seconds the stats took.
//
//   stat_each_file FOLDER

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: stat_each_file FOLDER\n");
        return 2;
    }
    std::vector<std::string> paths;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(argv[1], error))
        if (item.path().extension() == ".zip")
            paths.push_back(item.path().string());
    const auto start = std::chrono::steady_clock::now();
    std::size_t files = 0;
    for (const std::string& path : paths) {
        struct stat info {};
        files += ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%zu files, %.4f s\n", files, seconds);
    return 0;
}
