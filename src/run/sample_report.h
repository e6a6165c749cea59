#pragma once

#include <cstddef>
#include <vector>

#include "base/text.h"
#include "database/list_info.h"
#include "database/sample_sets.h"
#include "sets/sample_check.h"

namespace sw {

// What a run found of the listing's sample sets: each set with its verdict, in listing order.
struct SampleOutcome {
    std::vector<SampleSet> sets;
    std::vector<SampleVerdict> verdicts;  // one for each of `sets`
    std::size_t CompleteCount() const;
};

// Looks for every sample set of `listInfo` in the sample folders.
SampleOutcome CheckSamples(const ListInfo& listInfo, const StringList& samplePaths);

// "Missing Samples.txt", in the layout of "Missing Games.txt": the framed title "Samples : N
// of M sample sets are missing or incomplete.", then one line for each such set (its first
// machine in the Parent column, its name, and how many machines use it), two empty lines; with
// `listSamples`, the "Missing ROMs" section with "[set]", the samples it lacks, the machines
// that use it and an empty line for each.
StringList MissingSamplesReport(const SampleOutcome& outcome, bool listSamples);

// The summary's "Sample sets" figure: "N of M complete".
std::string SampleSetsFigure(const SampleOutcome& outcome);

}  // namespace sw
