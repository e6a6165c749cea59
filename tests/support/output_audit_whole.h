#pragma once

// The output auditor's check that each set a rebuild wrote is whole by MAME's rule: every ROM
// and disk the set needs, where MAME looks for it in "New ROMs" (see AuditOutput).

#include <cstddef>
#include <string>
#include <vector>

#include "output_audit_layout.h"
#include "output_audit_lookup.h"

namespace sw::support {

class WholeSetCheck {
  public:
    WholeSetCheck(const AuditSets& sets, const LayoutPlan& plan, const MameLookup& lookup)
        : sets_(sets), plan_(plan), lookup_(lookup) {}

    // What MAME does not find right of the set's ROMs and disks, one line each.
    std::vector<std::string> ProblemsOf(std::size_t set) const;

  private:
    std::vector<std::string> Names(const std::vector<std::size_t>& path) const;
    std::vector<std::size_t> Alone(std::vector<std::size_t> path, std::size_t set) const;
    void CheckRom(std::size_t set, const std::vector<std::size_t>& path, const DatRom& rom,
                  const std::string& of, std::vector<std::string>& problems) const;
    void CheckDisk(std::size_t set, const DatDisk& disk, std::vector<std::string>& problems) const;
    bool NeedsHere(std::size_t set, const DatRom& rom) const;

    const AuditSets& sets_;
    const LayoutPlan& plan_;
    const MameLookup& lookup_;
};

}  // namespace sw::support
