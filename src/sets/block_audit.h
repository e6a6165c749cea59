#pragma once

// The audit of a block's sets, each judged alone by MAME's rule, and what the report says of
// those that are not complete.

#include <functional>
#include <vector>

#include "database/set_lists.h"
#include "sets/audit.h"
#include "sets/check_env.h"
#include "sets/file_view.h"

namespace sw {

// A set of the block with what MAME's audit looks for and what it found.
struct AuditedSet {
    SetLine line;
    SetMedia media;
    SetVerdict verdict;
};

// The rules of the run's settings.
AuditRules AuditRulesOf(const RunSettings& settings);

// The media of each set of the block, not yet audited.
std::vector<AuditedSet> BlockMedia(const CheckEnv& env, const Block& block);

// Audits each set against the view (again, when already audited); `beforeEach`, when given,
// is called before each set.
void AuditBlock(const CheckEnv& env, std::vector<AuditedSet>& sets, FileView& view,
                const std::function<void(const AuditedSet&)>& beforeEach = nullptr);

// The report's record of a set that is not complete: the ROMs and disks it lacks (with the
// ROM choice of the run: only its own when the run checks each set's own ROMs, unless it lacks
// nothing else), the BIOS and device sets whose ROMs it lacks named in their place, and each
// wrong file named.
MissingSet MissingSetOf(const CheckEnv& env, const AuditedSet& set);

// The records of the sets that are not complete, in block order.
void RecordVerdicts(const CheckEnv& env, const std::vector<AuditedSet>& sets,
                    MissingRecord& missing);

}  // namespace sw
