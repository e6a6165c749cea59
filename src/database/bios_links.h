#pragma once

#include "database/bios_sets.h"
#include "database/list_info.h"
#include "database/listing_scan.h"

namespace sw {

// Fills `bios` with the BIOS sets of the scan and their ROMs, and notes for every game the BIOS
// set it runs on: the one its romof names, or else the one its parent runs on, and so on up.
// In a listing that gives cloneof, the way up goes by cloneof, and a romof without cloneof is
// the last step: it names a BIOS or nothing the set takes from.
void FindBiosSets(const ListInfo& listInfo, const ScanResult& scan, BiosSets& bios);

}  // namespace sw
