#pragma once

#include <vector>

#include "database/device_sets.h"
#include "database/list_info.h"
#include "database/listing_scan.h"

namespace sw {

// Fills `devices` with the device sets of the scan and, for every set that names devices, the
// device sets it uses, devices of devices included; device_refs to names the listing lacks go
// to `missing`, in ListInfo order of the sets that name them.
void FindDeviceSets(const ListInfo& listInfo, const ScanResult& scan, DeviceSets& devices,
                    std::vector<MissingDevice>& missing);

}  // namespace sw
