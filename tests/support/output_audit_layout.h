#pragma once

// What a rebuild writes into "New ROMs" in each layout, as the output auditor expects it: which
// sets get a zip, which ROMs each zip may hold and where each CHD goes. Worked out from the
// database, the run's options and the sets the run reported missing.

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "output_audit_sets.h"

namespace sw::support {

enum class OutputLayout {
    Merged,       // one zip per parent: its own ROMs and those of its clones
    Split,        // one zip per set: every ROM of the set, shared ones included
    MergedSplit,  // one zip per set: a clone without the ROMs it shares with its parent
    // One zip per set that holds everything its machine needs: every ROM it lists (those of its
    // BIOS set included) and its devices' ROMs; a device set's zip as in Split.
    FullSplit,
};

// Reads "merged", "split", "merged-split" or "full-split"; false for any other text.
bool ParseOutputLayout(std::string_view text, OutputLayout& layout);
const char* OutputLayoutName(OutputLayout layout);

struct AuditOptions {
    // The run was made with "Bad dumps must exist": ROMs without a known CRC are required too.
    bool badDumpsMustExist = false;
    // The run checked the NeoGeo group as well: its sets are required like the Classic ones.
    bool neoGeo = false;
    // The run checked BIOS and device sets as sets of their own ("Check BIOS and device sets").
    bool biosSets = false;
    // The run did not check CHDs: no disk is needed, and none is placed.
    bool noChds = false;
    // The run wrote only what changed: this folder (its first source folder) holds the zips it
    // found already right and did not write. MAME looks there after New ROMs.
    std::string alreadyRightIn = "";
};

// A ROM that a zip may hold, with the set it is there for; `written` when that set is written.
// In FullSplit `from` is the BIOS or device set whose ROM it is (kNoSet for the set's own): the
// zip may hold it as "FROM/NAME" where it gives NAME to other bytes.
struct Slot {
    const DatRom* rom = nullptr;
    std::size_t owner = kNoSet;
    bool written = false;
    std::size_t from = kNoSet;
};

// A CHD that a set folder may hold: the disk's SHA-1 and the set it is there for.
struct ChdSlot {
    std::string sha1;
    std::size_t owner = kNoSet;
    bool written = false;
};

class LayoutPlan {
  public:
    LayoutPlan(const AuditSets& sets, OutputLayout layout, const AuditOptions& options,
               const std::set<std::string>& reportedMissing);

    OutputLayout Layout() const { return layout_; }
    const AuditOptions& Options() const { return options_; }
    bool ReportedMissing(std::size_t set) const;
    // A set the layout writes when it is complete: every game, and with BIOS sets checked the
    // BIOS and device sets that games use.
    bool Rebuilt(std::size_t set) const;
    // Rebuilt and not reported missing.
    bool Written(std::size_t set) const;
    // Written, and of a group the run checked: it must be whole where MAME looks.
    bool Required(std::size_t set) const;
    // The BIOS set the game runs on is in the output when it is complete (a BIOS set only when
    // BIOS sets were checked; a game others take as their BIOS always). In FullSplit it counts
    // as always there: each zip holds its BIOS ROMs.
    bool BiosRebuilt(std::size_t set) const;

    // Why no zip is named after the set, "" when the layout may write one.
    std::string ZipFault(std::size_t set) const;
    // The ROMs a zip named after the set may hold: in Merged those of its block's sets, with
    // "clone/" names (see Slot); in FullSplit every ROM the set lists and its devices' ROMs
    // (a device set's own alone); else those of the set alone.
    std::vector<Slot> SlotsOfZip(std::size_t set) const;
    // The CHDs the set folders may hold, by "FOLDER/NAME.chd": each disk of a set with a known
    // SHA-1 in the set's folder, a clone's shared disk in its parent's in Merged and Merged
    // Split. None when CHDs were not checked.
    std::map<std::string, std::vector<ChdSlot>> ChdTargets() const;

  private:
    // A clone's zip (its part of the Merged one) leaves out the ROMs it shares with the head of
    // its block only when that head is written, since MAME takes them from the head's zip.
    bool OwnOnly(std::size_t set) const;
    bool HeadWritten(std::size_t head) const;
    std::vector<Slot> MachineSlots(std::size_t set) const;
    bool UsedByCheckedGroup(std::size_t set) const;

    const AuditSets& sets_;
    OutputLayout layout_;
    AuditOptions options_;
    std::vector<bool> missing_;
};

}  // namespace sw::support
