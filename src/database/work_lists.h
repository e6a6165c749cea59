#pragma once

#include "database/bios_sets.h"
#include "database/device_sets.h"
#include "database/set_line.h"

namespace sw {

// The BIOS sets that the sets of `sets` run on (with `all`, every BIOS set of the listing), one
// head line each, in name order. A game that others take as their BIOS is a block of the
// games already.
SetList BiosBlocksOf(const SetList& sets, const BiosSets& bios, bool all);

// The device sets that the sets of `sets` and the BIOS sets of `biosBlocks` use (with `all`,
// every device set of the listing), one head line each, in name order.
SetList DeviceBlocksOf(const SetList& sets, const SetList& biosBlocks, const DeviceSets& devices,
                       bool all);

}  // namespace sw
