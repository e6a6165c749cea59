#pragma once

#include "sets/block_job.h"

namespace sw {

// Moves the block's staged zips into New ROMs (places.newRomsDir), in the order written, then
// its staged CHDs into their set folders there, and removes its scratch folder. Both folders are
// opened through the program folder without following links: a link put in place of either never
// leads a file in or out of another folder. Throws IoError naming the file and the cause, after
// the files it had moved are removed again and its scratch folder is gone.
void CommitBlock(const ScratchPlaces& places, const CheckedBlock& block);

}  // namespace sw
