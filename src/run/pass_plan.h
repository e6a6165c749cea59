#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/run_settings.h"
#include "base/text.h"
#include "database/set_lists.h"
#include "run/unnamable_sets.h"
#include "sets/block_job.h"
#include "sets/check_env.h"

namespace sw {

// Which groups a run checks, and whether their BIOS and device sets are checked as blocks of
// their own.
struct PassChoice {
    bool classic = true;
    bool neoGeo = false;
    bool biosSets = false;
    // A rebuild's layout, and the longest file name its folders take: a set whose zip would
    // have a longer name is left out (a scan names no file).
    OutputMode layout = OutputMode::ScanOnly;
    std::size_t fileNameLimit = 0;
};

// The work of a run, pass by pass: each pass's work list (its device blocks, then its BIOS
// blocks, then its games when BIOS and device sets are checked; its games alone otherwise; either
// way the games that others take as their BIOS first among the games), how far it has been
// handed out and taken back, and what each block is told of the blocks committed
// before it: the zips of the BIOS and device sets, the names of the sets the run rebuilds, and
// what keeps a set from being complete whatever its files (a device set the listing lacks, a
// zip whose name would be too long). The database is the controller's, unchanged while the run
// lasts.
class PassPlan {
  public:
    // A run over `db` (which outlives it), from the first pass of `choice`: nothing committed
    // yet.
    void Begin(const Database& db, const PassChoice& choice);
    // The pass's work list, from its start.
    void StartPass(bool neoGeoPass);
    bool NeoGeoPass() const { return neoGeoPass_; }

    // Every block of the pass has been taken back.
    bool PassDone() const { return takenHead_ >= workList_.size(); }
    // The next block may go to the workers: the BIOS blocks wait for the verdicts of the device
    // blocks, the games for those of both, and the other games for those taken as a BIOS.
    bool MayHandOut() const;
    // The next block and what its check reads of the database and of the blocks committed before
    // it; the plan moves past it.
    void HandOutNext(BlockInput& input);
    // The block that ends at work-list position `end` has been taken back.
    void TakenBack(std::size_t end) { takenHead_ = end; }
    // The zips a committed block wrote: those of a BIOS or device set, or of a game that others
    // take as their BIOS, are what the blocks handed out after it see of New ROMs.
    void NoteCommitted(const Block& block, CommittedZips& written);

    // The number of sets of a group's pass, the BIOS and device sets it checks included.
    std::size_t PassSize(bool neoGeoPass) const;
    // The sets of every pass of the run.
    std::size_t TotalSets() const;
    // The pass's missing sets in the order of the work list that has its BIOS and device sets
    // among its games by name, as the report lists them; the order checked puts them first.
    void SortMissingAsListed(std::vector<MissingSet>& sets) const;
    // With BIOS and device sets not checked: how many of the checked sets take ROMs from some.
    std::size_t SetsNeedingUncheckedSources() const;
    // The sets a rebuild leaves out because their zips cannot be named, in work-list order.
    const std::vector<UnnamableSet>& UnnamableSets() const { return unnamable_; }

  private:
    bool Checks(bool neoGeoPass) const { return neoGeoPass ? choice_.neoGeo : choice_.classic; }
    // Where the parts of a work list end.
    struct Ends {
        std::size_t devices = 0, sources = 0, biosGames = 0;
    };
    SetList WorkListOf(bool neoGeoPass, Ends& ends) const;
    void NoteRebuiltSets();
    void NoteMissingDevices();
    void NoteUnnamableSets();
    TakenFrom TakenFromOf(const Block& block) const;

    const Database* db_ = nullptr;
    PassChoice choice_;
    bool neoGeoPass_ = false;
    // The queue of the pass in hand: the lines before takenHead_ have been taken back, those
    // before handHead_ handed out.
    SetList workList_;
    std::size_t takenHead_ = 0;
    std::size_t handHead_ = 0;
    // Where the device blocks, the BIOS blocks and the games that others take as their BIOS end
    // in the work list. No block is handed out past one of them before every block up to it has
    // been taken back, so each game's rebuild sees the zips of the sets it takes from.
    Ends ends_;
    // The zips of the BIOS and device sets committed so far; a block gets them when it is handed
    // out, copied anew only when more have been committed since.
    CommittedZips committedZips_;
    std::shared_ptr<const CommittedZips> committedShown_;
    std::shared_ptr<const std::unordered_set<std::string>> rebuiltSets_;
    // What keeps a set from being complete whatever its files, by set name: the report lines of
    // the device_refs that name sets the listing lacks, and of a zip name too long.
    std::unordered_map<std::string, StringList> lackingLines_;
    std::vector<UnnamableSet> unnamable_;
};

}  // namespace sw
