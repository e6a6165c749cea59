#include "database/device_links.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "database/name_table.h"
#include "database/set_block.h"
#include "database/set_names.h"

namespace sw {

namespace {

// The names that the device_ref lines of the block whose name line is at `index` give, each
// once, in block order.
std::vector<std::string_view> DeviceRefs(const ListInfo& listInfo, std::size_t index) {
    std::vector<std::string_view> names;
    for (std::size_t i = index + 1; i < listInfo.size() && listInfo.Kind(i) != LineKind::BlockEnd;
         ++i) {
        const std::string_view name = LineFrom(listInfo[i], 12);
        if (listInfo.Kind(i) == LineKind::DeviceRef && !name.empty() &&
            std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
        }
    }
    return names;
}

// Walks the device sets that a set uses, following devices of devices; each device once,
// whatever loops the device_refs make.
class DeviceClosure {
  public:
    explicit DeviceClosure(const DeviceSets& devices)
        : devices_(devices), direct_(devices.size()), seen_(devices.size(), 0) {}

    void SetDirect(std::size_t device, std::vector<std::size_t> uses) {
        direct_[device] = std::move(uses);
    }

    // The device sets reached from `start` (and from those they use), in name order; `self`,
    // a device's own number, is never among them.
    std::vector<std::size_t> From(const std::vector<std::size_t>& start, std::size_t self) {
        ++stamp_;
        if (self != DeviceSets::kNone) {
            seen_[self] = stamp_;
        }
        std::vector<std::size_t> reached;
        std::vector<std::size_t> pending(start.rbegin(), start.rend());
        while (!pending.empty()) {
            const std::size_t device = pending.back();
            pending.pop_back();
            if (seen_[device] == stamp_) {
                continue;
            }
            seen_[device] = stamp_;
            reached.push_back(device);
            pending.insert(pending.end(), direct_[device].rbegin(), direct_[device].rend());
        }
        std::sort(reached.begin(), reached.end(), [&](std::size_t a, std::size_t b) {
            return CompareSetNames(devices_.Name(a), devices_.Name(b)) < 0;
        });
        return reached;
    }

  private:
    const DeviceSets& devices_;
    std::vector<std::vector<std::size_t>> direct_;
    std::vector<unsigned> seen_;
    unsigned stamp_ = 0;
};

// A set of the scan that may name devices: its name and name line.
struct DeviceUser {
    std::string_view name;
    std::size_t index;
};

std::vector<DeviceUser> DeviceUsers(const ScanResult& scan) {
    std::vector<DeviceUser> users;
    for (const ScannedGame& game : scan.games) {
        if (game.hasDeviceRefs) {
            users.push_back({game.name, game.index});
        }
    }
    for (const std::vector<ScannedBios>* sets : {&scan.bios, &scan.devices}) {
        for (const ScannedBios& set : *sets) {
            if (set.hasDeviceRefs) {
                users.push_back({set.name, set.index});
            }
        }
    }
    return users;
}

// The device sets that a set's device_refs name. A name that is a set of the listing but no
// device set (a device without ROMs, which has no block) is not needed; a name that the listing
// lacks altogether goes to `missing`.
std::vector<std::size_t> ResolveDeviceRefs(const ListInfo& listInfo, const DeviceUser& user,
                                           const DeviceSets& devices, NameTable& listed,
                                           std::vector<MissingDevice>& missing) {
    std::vector<std::size_t> uses;
    for (const std::string_view name : DeviceRefs(listInfo, user.index)) {
        const std::size_t device = devices.Find(name);
        if (device != DeviceSets::kNone) {
            uses.push_back(device);
        } else if (listed.Find(name) == nullptr) {
            missing.push_back({std::string(user.name), std::string(name)});
        }
    }
    return uses;
}

}  // namespace

void FindDeviceSets(const ListInfo& listInfo, const ScanResult& scan, DeviceSets& devices,
                    std::vector<MissingDevice>& missing) {
    devices.clear();
    missing.clear();
    for (const ScannedBios& set : scan.devices) {
        devices.Add(std::string(set.name), set.index);
    }
    const std::vector<DeviceUser> users = DeviceUsers(scan);
    if (users.empty()) {
        return;
    }
    NameTable listed(scan.games.size() + scan.bios.size() + scan.devices.size());
    for (const ScannedGame& game : scan.games) {
        listed.FindOrAdd(game.name, 0);
    }
    for (const std::vector<ScannedBios>* sets : {&scan.bios, &scan.devices}) {
        for (const ScannedBios& set : *sets) {
            listed.FindOrAdd(set.name, 0);
        }
    }
    std::vector<std::vector<std::size_t>> direct;
    direct.reserve(users.size());
    for (const DeviceUser& user : users) {
        direct.push_back(ResolveDeviceRefs(listInfo, user, devices, listed, missing));
    }
    std::sort(missing.begin(), missing.end(), [](const MissingDevice& a, const MissingDevice& b) {
        return a.set < b.set || (a.set == b.set && a.device < b.device);
    });
    DeviceClosure closure(devices);
    for (std::size_t i = 0; i < users.size(); ++i) {
        if (devices.IsDeviceSet(users[i].index)) {
            closure.SetDirect(devices.Find(users[i].name), direct[i]);
        }
    }
    for (std::size_t i = 0; i < users.size(); ++i) {
        const std::size_t self =
            devices.IsDeviceSet(users[i].index) ? devices.Find(users[i].name) : DeviceSets::kNone;
        devices.SetUses(users[i].index, closure.From(direct[i], self));
    }
}

}  // namespace sw
