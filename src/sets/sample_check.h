#pragma once

#include <string>
#include <vector>

#include "base/text.h"
#include "database/sample_sets.h"

namespace sw {

// Where a sample was found: a loose file (`entry` empty) or an entry of a zip at `path`.
struct SamplePlace {
    std::string sample;    // the listing's name
    std::string fileName;  // NAME.flac or NAME.wav
    std::string path;
    std::string entry;
};

// What the sample folders hold of one sample set.
struct SampleVerdict {
    std::vector<SamplePlace> found;    // in the set's order
    std::vector<std::string> missing;  // the samples found nowhere, in the set's order
    bool Complete() const { return missing.empty(); }
};

// Looks for each sample of `set` as MAME does, by name only: NAME.flac, then NAME.wav, in the
// folders `samplePaths` in order, in each as the loose file SET/NAME or as the entry NAME of
// SET.zip (in any letter case). Only the set's own folder and zip are looked in: a machine's
// samples are its sampleof's. A set or sample name that could leave the folder is found
// nowhere.
SampleVerdict CheckSampleSet(const SampleSet& set, const StringList& samplePaths);

}  // namespace sw
