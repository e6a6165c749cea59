#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/set_table.h"
#include "run/missing_report.h"
#include "sets/check_env.h"

namespace sw {

// What a run counts, made fresh at each Start: nothing of an earlier run is left in it.
struct RunTally {
    double startTime = 0, endTime = 0;  // fractions of a day
    int totalSets = 0;                  // of every pass, the progress counter's total
    int classicMissing = 0, neoGeoMissing = 0;
    std::size_t zipsWritten = 0;        // committed into New ROMs
    std::size_t romsFromElsewhere = 0;  // taken from the source index, of the blocks committed
    std::size_t alreadyRight = 0;       // zips not written, as they stand already right
    std::size_t blocksChecked = 0;      // block checks that ran whole, the redone ones included
    std::string currentSet;             // the head of the block committed last
    MissingRecord missing;              // of the pass in hand
    std::vector<PassReport> passes;     // of the passes ended
    ReadWarnings warnings;              // the source zips and entries that could not be read
    SetTable sets;                      // every set committed, as the audit found it
};

}  // namespace sw
