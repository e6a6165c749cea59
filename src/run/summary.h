#pragma once

#include <cstddef>
#include <string>

#include "base/window.h"

namespace sw {

// The counts of a run as the summary dialog shows them.
struct SummaryInputs {
    bool classic = false;  // "Classic" took part in the run
    bool neoGeo = false;   // "NeoGeo" took part in the run
    std::size_t classicSets = 0, neoGeoSets = 0;
    int classicMissing = 0, neoGeoMissing = 0;
    int totalSets = 0;
    double startTime = 0, endTime = 0;  // times of day, as fractions of a day
    std::string reportPath;
    bool reportExists = false;
};

// Every label's value: the group counts (or "n/a" for a group not in the run), "Processed :"
// and the elapsed time.
SummaryFigures ComputeSummaryFigures(const SummaryInputs& inputs);

// The run's duration as H:MM:SS: hours without a leading zero, whole seconds. Both times are
// times of day, so a negative difference means the run went past midnight.
std::string FormatElapsed(double startTime, double endTime);

// The local time of day as a fraction of a day.
double LocalTimeOfDay();

}  // namespace sw
