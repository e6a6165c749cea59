// How soon Stop and Pause take effect, and how long the window waits for input meanwhile: a
// Split rebuild at level 9 whose first set is small and whose later sets are large, with Stop
// (or Pause) pressed while the first block is in hand, once the workers are inside the large
// blocks after it.
//
//   stop_latency_bench [rounds] [--recompress]
// Median of `rounds` runs (default 3) of each figure. --recompress deflates the ROMs anew
// instead of keeping the compressed data of their sources, so that the workers are inside long
// deflate calls when the press comes.
//
// Floors: the time from the press to Start's return on one job is the floor of the same on
// eight (the blocks called off on the other workers should cost nothing); the 20 ms at which
// the window's thread stops waiting for a worker to handle input is the floor of the longest
// wait for input.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "run/controller.h"
#include "run/output_items.h"
#include "support/collection_builder.h"
#include "support/crc_forge.h"
#include "support/recording_window.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kLargeSets = 10;
constexpr std::uint64_t kLargeSize = 12u << 20;
constexpr double kInputPollSeconds = 0.020;

// Records the longest time between two chances to handle input once `Watch` was called.
class TimedWindow : public sw::support::RecordingWindow {
  public:
    void Watch() {
        watching_ = true;
        last_ = Clock::now();
    }
    void ProcessEvents() override {
        if (watching_) {
            const Clock::time_point now = Clock::now();
            longestGap = std::max(longestGap, now - last_);
            last_ = now;
        }
        RecordingWindow::ProcessEvents();
    }
    // The longest wait, the one from the last chance to handle input to now included.
    Clock::duration LongestGapUntilNow() const {
        return watching_ ? std::max(longestGap, Clock::now() - last_) : longestGap;
    }
    Clock::duration longestGap{};

  private:
    bool watching_ = false;
    Clock::time_point last_;
};

// The program folder: s100 of 1 KiB, then s101... of 12 MiB each.
void MakeProgramFolder(const std::string& app, const std::string& roms) {
    sw::support::MakeFolders(app);
    sw::support::MakeFolders(roms);
    std::string resource;
    for (int i = 0; i <= kLargeSets; ++i) {
        const std::string name = "s" + std::to_string(100 + i);
        const std::uint64_t size = i == 0 ? 1024 : kLargeSize;
        const std::uint32_t crc = sw::support::ForgeableCrc(0x10203040u + i, size);
        char line[160];
        std::snprintf(line, sizeof line,
                      "game (\n\tname %s\n\tdescription \"Set %d\"\n\trom ( name %s.bin size "
                      "%llu crc %08x )\n)\n",
                      name.c_str(), i, name.c_str(), static_cast<unsigned long long>(size), crc);
        resource += line;
        sw::support::WriteZip(
            roms + name + ".zip",
            {{name + ".bin", sw::support::ForgeCompressibleRomData(crc, size, 5u + i)}}, 1);
    }
    sw::support::WriteFile(app + "Setwright.res", resource);
}

struct Timing {
    double pressToEnd = 0;  // seconds from the press to Start's return
    double longestGap = 0;  // seconds without a chance to handle input after the press
};

// One run on `jobs` with Stop (or Pause) pressed at the first block's status text.
Timing PressDuringTheFirstBlock(const std::string& app, const std::string& roms, int jobs,
                                bool pause, bool recompress) {
    fs::remove_all(app + "New ROMs");
    TimedWindow window;
    sw::Controller controller(window, app, "");
    controller.RomPaths = {roms};
    controller.SetJobs(jobs);
    Clock::time_point pressed;
    window.AtStatus("unzipping s100.zip", [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));  // into the large blocks
        pressed = Clock::now();
        window.Watch();
        pause ? controller.PauseResume() : controller.Stop();
    });
    sw::Options options;
    options.outputItem = sw::kSplitItem;
    options.compressionLevel = 9;
    options.keepDeflated = !recompress;
    controller.Start(options);
    Timing timing;
    timing.pressToEnd = std::chrono::duration<double>(Clock::now() - pressed).count();
    timing.longestGap = std::chrono::duration<double>(window.LongestGapUntilNow()).count();
    const sw::RunState wanted = pause ? sw::RunState::Paused : sw::RunState::Idle;
    if (controller.State() != wanted) {
        std::fprintf(stderr, "the run did not end %s\n", pause ? "paused" : "stopped");
        std::exit(1);
    }
    if (pause) {
        controller.Stop();
    }
    return timing;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Medians {
    double pressToEnd = 0, longestGap = 0;
};

Medians Measure(const std::string& app, const std::string& roms, int jobs, bool pause,
                bool recompress, int rounds) {
    std::vector<double> ends, gaps;
    for (int round = 0; round < rounds; ++round) {
        const Timing timing = PressDuringTheFirstBlock(app, roms, jobs, pause, recompress);
        ends.push_back(timing.pressToEnd);
        gaps.push_back(timing.longestGap);
    }
    return {Median(ends), Median(gaps)};
}

void PrintRow(const char* what, double figure, double floor) {
    std::printf("%-44s %8.3f s %8.3f s %6.2f\n", what, figure, floor, figure / floor);
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    bool recompress = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--recompress") == 0) {
            recompress = true;
        } else {
            rounds = std::max(1, std::atoi(argv[i]));
        }
    }
    const std::string home =
        (fs::temp_directory_path() / ("sw-bench-stop-" + std::to_string(getpid()))).string() + "/";
    const std::string app = home + "app/", roms = home + "roms/";
    MakeProgramFolder(app, roms);

    std::printf("Split rebuild at level 9%s, %d large blocks of %llu MiB; median of %d\n",
                recompress ? ", ROMs deflated anew" : "", kLargeSets,
                static_cast<unsigned long long>(kLargeSize >> 20), rounds);
    std::printf("%-44s %10s %10s %6s\n", "", "figure", "floor", "ratio");
    for (const bool pause : {false, true}) {
        const char* press = pause ? "pause" : "stop";
        const Medians one = Measure(app, roms, 1, pause, recompress, rounds);
        const Medians eight = Measure(app, roms, 8, pause, recompress, rounds);
        const std::string name = std::string(press) + ": press to end, ";
        std::printf("%-44s %8.3f s\n", (name + "1 job").c_str(), one.pressToEnd);
        PrintRow((name + "8 jobs (floor: 1 job)").c_str(), eight.pressToEnd, one.pressToEnd);
        const std::string wait = std::string(press) + ": longest wait for input, ";
        PrintRow((wait + "1 job").c_str(), one.longestGap, kInputPollSeconds);
        PrintRow((wait + "8 jobs").c_str(), eight.longestGap, kInputPollSeconds);
    }
    fs::remove_all(home);
    return 0;
}
