#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/set_table.h"
#include "database/set_lists.h"
#include "sets/check_env.h"
#include "sets/output_writer.h"

namespace sw {

// What checking and rebuilding one block came to.
struct BlockOutcome {
    MissingRecord missing;     // its missing and incomplete sets
    std::vector<SetRow> rows;  // every set of it, as the audit found it, in block order
    WrittenZips zips;          // the zips of NewRomsDir it wrote
    // The CHDs it placed in NewRomsDir, as "SET/NAME.chd", in the order placed.
    std::vector<std::string> chds;
    // The ROMs its rebuild took from elsewhere than its sets' own zips (from the source index).
    std::size_t romsFromElsewhere = 0;
    // In a rebuild of only what changed: the zips it did not write, as they already stand in
    // the target folder as it would write them.
    std::size_t alreadyRight = 0;
    // The zips it wrote, each with the ROMs it holds (a rebuild): what later blocks find of it;
    // in a rebuild of only what changed, the zips already right too.
    CommittedZips written;
    std::string error;       // why it failed; "" when it went through
    bool cancelled = false;  // it was called off: nothing of it counts
};

// Checks one block (the quick check for a quick scan, else the full check), records its missing
// and incomplete sets and, unless the run is scan only, writes the zips of its complete sets and
// places their CHDs. A CHD is judged by its header's SHA-1 and must be as long as its header
// needs; a full scan and a rebuild read its map through as well (see CheckChd).
// `setTempDir` is the block's set folder, removed again at the end. A failure of the run's own
// files ends the block with `error` set, and none of its zips is left; a check called off
// (env.cancel) ends it `cancelled`, with nothing else set.
BlockOutcome CheckAndRebuildBlock(CheckEnv& env, const Block& block, const std::string& setTempDir);

}  // namespace sw
