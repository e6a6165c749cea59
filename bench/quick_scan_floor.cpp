// The whole-process floor of a scan-only quick run: a process that starts, loads the filtered
// resource file and builds the work lists as the program does, then opens each zip in ROMS and
// reads its central directory (libzip). Nothing else: no checks, no report.
//
//   quick_scan_floor RESOURCE_FILE ROMS
//
// Prints the number of zips and entries it read; exits 1 when the resource file cannot be loaded.

#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "database/set_lists.h"

namespace {

// Reads the central directory of every zip directly in `folder`; the entries read.
std::uint64_t ReadCentralDirectories(const std::string& folder, std::uint64_t& zips) {
    std::uint64_t entries = 0;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
        if (item.path().extension() != ".zip") {
            continue;
        }
        int openError = 0;
        zip_t* z = zip_open(item.path().c_str(), ZIP_RDONLY, &openError);
        if (z == nullptr) {
            continue;
        }
        ++zips;
        const zip_int64_t count = zip_get_num_entries(z, 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            zip_stat_t st;
            if (zip_stat_index(z, static_cast<zip_uint64_t>(i), 0, &st) == 0) {
                ++entries;
            }
        }
        zip_discard(z);
    }
    return entries;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: quick_scan_floor RESOURCE_FILE ROMS\n");
        return 2;
    }
    sw::Database db;
    const sw::ListsOutcome loaded = sw::InitializeLists(db, argv[1]);
    if (loaded.state != sw::ListsState::Ready) {
        std::fprintf(stderr, "quick_scan_floor: cannot load \"%s\": %s\n", argv[1],
                     loaded.message.c_str());
        return 1;
    }
    std::uint64_t zips = 0;
    const std::uint64_t entries = ReadCentralDirectories(argv[2], zips);
    std::printf(
        "%zu sets, %llu zips, %llu entries\n",
        db.groups[sw::Group::Classic].games.size() + db.groups[sw::Group::NeoGeo].games.size(),
        static_cast<unsigned long long>(zips), static_cast<unsigned long long>(entries));
    return 0;
}
