#pragma once

#include <string>
#include <vector>

#include "database/list_info.h"

namespace sw {

// A sample set: the zip or folder of recorded sounds that machines play, named by their
// sampleof (a machine without one takes its samples from a set of its own name).
struct SampleSet {
    std::string name;
    // The machines (games and BIOS sets) whose samples lie in it, in listing order.
    std::vector<std::string> machines;
    // The samples they play, each once, in listing order, as the listing names them: the file
    // is NAME.flac or NAME.wav.
    std::vector<std::string> samples;
};

// The sample sets of the games and BIOS sets of `listInfo`, in the order their first machine
// is listed; a device's samples are left to the machines that use it.
std::vector<SampleSet> ListSampleSets(const ListInfo& listInfo);

}  // namespace sw
