// The figures of the summary dialog, computed here so that both front ends show the same.

#include "run/summary.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace sw {

namespace {

constexpr long long kMillisecondsPerDay = 86400000LL;

void FillGroup(bool inRun, std::size_t total, int missing, std::string& totalText,
               std::string& foundText, std::string& missingText) {
    if (!inRun) {
        totalText = foundText = missingText = "n/a";
        return;
    }
    const long long count = static_cast<long long>(total);
    totalText = std::to_string(count);
    foundText = std::to_string(count - missing);
    missingText = std::to_string(missing);
}

}  // namespace

std::string FormatElapsed(double startTime, double endTime) {
    double days = endTime - startTime;
    if (days < 0) {
        days += 1.0;
    }
    // Rounded to the millisecond first, so that 5 min 30 s held as a fraction of a day does not
    // come out as 5:29 through the last bit of the double; then the fraction of a second is
    // dropped.
    long long ms = std::llround(days * static_cast<double>(kMillisecondsPerDay));
    ms = ((ms % kMillisecondsPerDay) + kMillisecondsPerDay) % kMillisecondsPerDay;
    const long long seconds = ms / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return text;
}

SummaryFigures ComputeSummaryFigures(const SummaryInputs& inputs) {
    SummaryFigures figures;
    FillGroup(inputs.classic, inputs.classicSets, inputs.classicMissing, figures.classicTotal,
              figures.classicFound, figures.classicMissing);
    FillGroup(inputs.neoGeo, inputs.neoGeoSets, inputs.neoGeoMissing, figures.neoGeoTotal,
              figures.neoGeoFound, figures.neoGeoMissing);
    figures.processed = std::to_string(inputs.totalSets);
    figures.elapsed = FormatElapsed(inputs.startTime, inputs.endTime);
    figures.reportExists = inputs.reportExists;
    figures.reportPath = inputs.reportPath;
    return figures;
}

double LocalTimeOfDay() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    const double seconds = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
                           static_cast<double>(now.tv_nsec) / 1e9;
    return seconds / 86400.0;
}

}  // namespace sw
