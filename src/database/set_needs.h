#pragma once

#include "database/set_lists.h"

namespace sw {

// What a set takes from other sets.

// The sets that the set `line` names takes ROMs from, each as a head line (name and name-line
// index): the BIOS set it runs on first (if any), then the device sets it uses, devices of
// devices included, in name order. Empty for a set that takes nothing from elsewhere.
SetList SetsTakenFrom(const Database& db, const SetLine& line);

}  // namespace sw
