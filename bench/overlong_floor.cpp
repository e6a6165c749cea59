// The floor of a quick scan over a collection with over-long entries (entries named like a ROM
// but longer, the ROM's bytes first): open each zip in DIR/roms and read its central directory
// (libzip), and for each entry longer than the ROM of that name in DIR/Setwright.res inflate
// the ROM's length of leading bytes and take their CRC-32. Nothing else.
//
//   overlong_floor DIR [RUNS]     prints each run's seconds and the median
//
// The resource file is read before the clock starts; only the zip work is timed.

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// "set/rom" (lower case) -> the ROM's size, from the -listinfo text's game and rom lines.
std::unordered_map<std::string, std::uint64_t> RomSizes(const std::string& path) {
    std::unordered_map<std::string, std::uint64_t> sizes;
    std::ifstream in(path);
    std::string line, game;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first;
        words >> first;
        if (first == "name" && game.empty()) {
            words >> game;
        } else if (first == ")") {
            game.clear();
        } else if (first == "rom") {
            std::string word, name;
            std::uint64_t size = 0;
            while (words >> word) {
                if (word == "name")
                    words >> name;
                else if (word == "size")
                    words >> size;
            }
            if (!game.empty() && !name.empty())
                sizes.emplace(Lower(game + "/" + name), size);
        }
    }
    return sizes;
}

struct Work {
    std::uint64_t entries = 0, overlong = 0, inflated = 0;
    std::uint32_t crcs = 0;
};

void Scan(const std::vector<std::filesystem::path>& zips,
          const std::unordered_map<std::string, std::uint64_t>& sizes, Work& work) {
    std::vector<char> buffer(1 << 16);
    for (const auto& path : zips) {
        int error = 0;
        zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
        if (archive == nullptr)
            continue;
        const std::string set = Lower(path.stem().string());
        const zip_int64_t count = zip_get_num_entries(archive, 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t st;
            if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0)
                continue;
            ++work.entries;
            auto it = sizes.find(set + "/" + Lower(st.name));
            if (it == sizes.end() || st.size <= it->second)
                continue;
            ++work.overlong;
            zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
            if (file == nullptr)
                continue;
            std::uint64_t left = it->second;
            uLong crc = crc32(0, nullptr, 0);
            while (left > 0) {
                const zip_int64_t got =
                    zip_fread(file, buffer.data(), std::min<std::uint64_t>(left, buffer.size()));
                if (got <= 0)
                    break;
                crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()),
                            static_cast<uInt>(got));
                left -= static_cast<std::uint64_t>(got);
                work.inflated += static_cast<std::uint64_t>(got);
            }
            work.crcs ^= static_cast<std::uint32_t>(crc);
            zip_fclose(file);
        }
        zip_discard(archive);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: overlong_floor DIR [RUNS]\n", stderr);
        return 2;
    }
    const std::string home = argv[1];
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    const auto sizes = RomSizes(home + "/Setwright.res");
    std::vector<std::filesystem::path> zips;
    for (const auto& entry : std::filesystem::directory_iterator(home + "/roms"))
        if (entry.path().extension() == ".zip")
            zips.push_back(entry.path());
    std::sort(zips.begin(), zips.end());
    std::vector<double> seconds;
    Work work;
    for (int run = 0; run < runs; ++run) {
        work = Work{};
        const auto start = std::chrono::steady_clock::now();
        Scan(zips, sizes, work);
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        std::printf("run %d: %.3f s\n", run + 1, seconds.back());
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("zips %zu, entries %llu, over-long %llu, bytes inflated %llu\n", zips.size(),
                static_cast<unsigned long long>(work.entries),
                static_cast<unsigned long long>(work.overlong),
                static_cast<unsigned long long>(work.inflated));
    std::printf("floor median: %.3f s\n", seconds[seconds.size() / 2]);
    return 0;
}
