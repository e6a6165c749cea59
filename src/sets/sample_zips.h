#pragma once

#include <cstddef>
#include <string>

#include "base/result.h"
#include "database/sample_sets.h"
#include "sets/sample_check.h"

namespace sw {

// Where a rebuild writes its sample zips: staged in `stageDir` (a folder of the run's scratch
// space, made on first use), then moved into `newSamplesDir`, both folders of the program's own
// below `appDir`.
struct SampleZipPlaces {
    std::string appDir;
    std::string stageDir;
    std::string newSamplesDir;
    int level = 5;
};

// Writes the complete sample set `set` as the zip SET.zip: each sample found (`verdict`) goes in
// under its file name (NAME.flac or NAME.wav) with its bytes as they are, read whole from the
// loose file or the zip's entry (whose CRC-32 is checked). The zip is written, synced and read
// back in the staging folder, each entry's CRC-32 and size those of the bytes gathered, before
// it is renamed into New Samples/. A Failure names the file and the cause; nothing of the set
// is then left in New Samples/.
Result<void> WriteSampleZip(const SampleSet& set, const SampleVerdict& verdict,
                            const SampleZipPlaces& places);

}  // namespace sw
