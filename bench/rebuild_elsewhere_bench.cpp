// A Split rebuild from a scattered collection beside the rebuild of the same sets from their
// own zips (its floor): the same ROMs, once one zip per set holding every ROM of the set, once
// spread over zips named after no set (entries under other names, in folders of the zip) and
// loose files deep in a second source folder. The scattered run also builds the index of the
// source folders first; the goal is a ratio of at most 1.2.
//
//   rebuild_elsewhere_bench [sets] [rounds] [jobs]
// Sets of mame-0.78.dat (whole families; default 2000), ROMs cut to 4 KiB of compressible
// bytes; best of `rounds` (default 3); `jobs` workers (default: every core).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <unistd.h>

#include "run/controller.h"
#include "run/output_items.h"
#include "support/collection.h"
#include "support/quiet_window.h"
#include "support/test_data.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Spreads every ROM of the collection, once each, over zips of `roms` named after no set and
// loose files in sub-folders of `loose`. Gives the number of ROMs.
std::size_t Scatter(const sw::support::Collection& collection, const std::string& roms,
                    const std::string& loose) {
    std::map<int, std::vector<sw::support::ZipEntry>> bundles;
    std::set<std::tuple<std::uint32_t, std::uint64_t, std::string>> seen;
    int n = 0;
    for (const sw::support::CollectionSet& set : collection.sets) {
        for (const sw::support::Rom& rom : set.roms) {
            const bool bad = rom.crc == 0;
            if (!seen.emplace(rom.crc, rom.size, bad ? rom.name : "").second)
                continue;
            const std::string number = std::to_string(n);
            const std::string data = bad ? sw::support::BadDumpEntry(rom.name, rom.size).data
                                         : sw::support::RomEntry(rom).data;
            if (n % 4 == 3) {
                const std::string folder =
                    loose + "d" + std::to_string(n % 16) + "/deep/" + (bad ? number : "");
                sw::support::MakeFolders(folder);
                sw::support::WriteFile(folder + "/" + (bad ? rom.name : "loose" + number), data);
            } else {
                bundles[n / 600].push_back(
                    {"Sub/" + (bad ? number + "/" + rom.name : "R" + number + ".BIN"), data});
            }
            ++n;
        }
    }
    for (const auto& [k, entries] : bundles)
        sw::support::WriteZip(roms + (k % 2 ? "old/" : "") + "bundle" + std::to_string(k) + ".zip",
                              entries, 6);
    return static_cast<std::size_t>(n);
}

struct Figures {
    double seconds = 1e9;
    std::size_t zips = 0, fromElsewhere = 0;
    int missing = 0;
};

Figures Rebuild(const std::string& app, const sw::StringList& folders, int jobs, int rounds) {
    Figures best;
    for (int round = 0; round < rounds; ++round) {
        fs::remove_all(app + "New ROMs");
        sw::support::QuietWindow window;
        sw::Controller controller(window, app, "");
        controller.RomPaths = folders;
        controller.SetJobs(jobs);
        sw::Options options;
        options.outputItem = sw::kSplitItem;
        options.compressionLevel = 1;
        const auto start = Clock::now();
        controller.Start(options);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (controller.LastOutcome() != sw::RunOutcome::Completed) {
            std::fprintf(stderr, "the rebuild failed: %s\n", controller.LastError().c_str());
            std::exit(1);
        }
        if (seconds < best.seconds) {
            best.seconds = seconds;
            best.zips = controller.Tally().zipsWritten;
            best.fromElsewhere = controller.Tally().romsFromElsewhere;
            best.missing = controller.Tally().classicMissing;
        }
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t sets = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 2000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const int jobs = argc > 3 ? std::atoi(argv[3]) : sw::Controller::DefaultJobs();
    const std::string home =
        (fs::temp_directory_path() / ("sw-bench-elsewhere-" + std::to_string(getpid()))).string() +
        "/";
    const std::string own = home + "own/", scattered = home + "scattered/";
    sw::support::CollectionOptions options;
    options.maxSets = sets;
    options.sizeCap = 4096;
    options.compressible = true;
    options.level = 6;
    options.layout = sw::support::SourceLayout::Full;
    const sw::support::Collection collection =
        sw::support::BuildProgramFolder(sw::support::DataFile("mame-0.78.dat"), own, options);
    sw::support::MakeFolders(scattered + "roms/old");
    sw::support::WriteFile(scattered + "Setwright.res", collection.resourceText);
    const std::size_t roms = Scatter(collection, scattered + "roms/", scattered + "loose/");

    const Figures floor = Rebuild(own, {own + "roms/"}, jobs, rounds);
    const Figures spread =
        Rebuild(scattered, {scattered + "roms/", scattered + "loose/"}, jobs, rounds);
    std::printf("%zu sets, %zu distinct ROMs (%zu own zips; scattered: bundles and loose files)\n",
                collection.sets.size(), roms, collection.zips.size());
    std::printf("own zips:  %.3f s, %zu zips written, %d sets missing\n", floor.seconds, floor.zips,
                floor.missing);
    std::printf("scattered: %.3f s, %zu zips written, %d sets missing, %zu ROMs from elsewhere\n",
                spread.seconds, spread.zips, spread.missing, spread.fromElsewhere);
    std::printf("ratio %.2f (goal <= 1.2), %d jobs, best of %d\n", spread.seconds / floor.seconds,
                jobs, rounds);
    fs::remove_all(home);
    return 0;
}
