// One block from its zips to its report lines and output zips.

#include "sets/block_run.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <set>

#include "base/file_system.h"
#include "sets/already_right.h"
#include "sets/block_audit.h"
#include "sets/expected_roms.h"
#include "sets/plan_view.h"
#include "sets/set_rows.h"
#include "sets/source_view.h"
#include "sources/source_index.h"

#include "folders/io_error.h"
#include "folders/own_folder.h"
#include "sets/chd_placement.h"
#include "sets/found_chd.h"
#include "sets/full_check.h"
#include "sets/scratch_files.h"

namespace sw {

namespace {

// A scan: each set of the block audited against the source folders as they lie, as MAME would
// find its files there. A full scan reads through each entry the audit takes.
void ScanBlock(CheckEnv& env, const Block& block, BlockOutcome& outcome) {
    const bool quick = env.settings.quickScan;
    SourceView view(env.sourceFolders, env.zip, env.finder, env.warnings, !quick,
                    quick ? ChdCheck::Extent : ChdCheck::Map, env.cancel, env.scanCache);
    std::vector<AuditedSet> sets = BlockMedia(env, block);
    const std::string verb = quick ? "verifying " : "testing ";
    AuditBlock(env, sets, view, [&](const AuditedSet& set) {
        env.reporter.Step();
        const std::string zip = set.media.name + ".zip";
        env.reporter.Status((view.HasZip(set.media.name) ? verb : std::string("skipping ")) + zip);
    });
    for (const std::string& zip : view.OtherCaseZips()) {
        env.warnings.Add(zip,
                         "its name differs in letter case from its set's, and MAME does not open "
                         "it: rename it as the set is named");
    }
    RecordVerdicts(env, sets, outcome.missing);
    outcome.rows = SetRowsOf(env, sets);
}

// The CHD of each disk of the block's sets that MAME would find in the source folders with the
// listing's SHA-1 (in the set's folder, up its romof chain, or under the name of an ancestor's
// disk with the same SHA-1), for the rebuild to place. None when CHDs are not checked.
FoundChds ChdsWhereMameLooks(const CheckEnv& env, const std::vector<AuditedSet>& sets,
                             FileView& sources) {
    FoundChds found;
    if (!env.settings.checkChds) {
        return found;
    }
    for (const AuditedSet& set : sets) {
        ThrowIfCancelled(env);
        for (const DiskFinding& finding :
             AuditSetDisks(set.media, sources, *env.directory, env.listInfo)) {
            if (finding.state == FileState::Good && !finding.disk->disk.sha1.empty()) {
                found.push_back(FoundChd{set.line.index, finding.disk->disk, finding.file->path});
            }
        }
    }
    return found;
}

// The sets of the block that the plan cannot make complete: not complete by the audit, or
// naming a device the listing lacks. Each keeps the verdict it had when first left out: what it
// lacks with the other sets still in the plan, not with its own zip gone too. False when there
// is none that `leftOut` does not hold.
bool LeaveOutIncomplete(const CheckEnv& env, const std::vector<AuditedSet>& sets,
                        MissingRecord& leftOut, std::vector<std::optional<SetVerdict>>& kept) {
    bool more = false;
    for (std::size_t i = 0; i < sets.size(); ++i) {
        const AuditedSet& set = sets[i];
        const bool incomplete =
            set.verdict.state != SetState::Complete || LackingSourcesOf(env, set.line) != nullptr;
        if (incomplete && !kept[i]) {
            leftOut.sets.push_back(MissingSet{set.line, {}, false, {}, {}, {}});
            kept[i] = set.verdict;
            more = true;
        }
    }
    return more;
}

// Audits the block's sets against the plan as MAME will find its zips in New ROMs: with the
// CHDs placed beside them, and the zips of the BIOS and devices committed before; in FullSplit
// each set in its own zip and CHDs alone.
void AuditPlan(CheckEnv& env, const Block& block, const std::vector<PlannedZip>& plan,
               const FoundChds& chds, std::vector<AuditedSet>& sets, FileView& sources) {
    PlanView view(plan, env.committed, env.rebuilt, sources);
    for (const FoundChd& chd : chds) {
        view.AddChd(ChdTargetOf(env, block, chd), chd);
    }
    // A zip that holds everything its machine needs is complete only by itself: MAME finds
    // the set's files in it, at the first place it looks for each, whatever lies beside it.
    std::function<void(const AuditedSet&)> seeAlone = nullptr;
    if (env.settings.outputMode == OutputMode::FullSplit) {
        seeAlone = [&view](const AuditedSet& set) { view.SeeAlone(set.media.name); };
    }
    AuditBlock(env, sets, view, seeAlone);
}

// The zips to write: the layout's zips of the sets whose ROMs were all found, less every set
// that MAME would not find complete in them (see AuditPlan); leaving a set out may leave
// another incomplete, so the plan is audited again until every set it holds is complete.
std::vector<PlannedZip> PlanCompleteSets(CheckEnv& env, const Block& block, const RomList& found,
                                         const GatheredRoms& gathered, const FoundChds& chds,
                                         std::vector<AuditedSet>& sets, FileView& sources) {
    const std::string head(TrimBlanks(block.front().name));
    MissingRecord leftOut;
    std::vector<std::optional<SetVerdict>> kept(sets.size());
    // The first plan gives every set what was found of it, so that a set's verdict names what
    // it lacks itself, not what leaving it out takes away.
    for (bool first = true;; first = false) {
        std::vector<PlannedZip> plan =
            PlanOutputSet(env, block, found, gathered, head, leftOut, first);
        AuditPlan(env, block, plan, chds, sets, sources);
        if (!LeaveOutIncomplete(env, sets, leftOut, kept) && !first) {
            for (std::size_t i = 0; i < sets.size(); ++i) {
                if (kept[i]) {
                    sets[i].verdict = std::move(*kept[i]);
                }
            }
            return plan;
        }
    }
}

// What the block's planned zips hold, for the blocks after it to find of them.
void NoteWritten(const std::vector<PlannedZip>& plan, CommittedZips& written) {
    for (const PlannedZip& zip : plan) {
        std::vector<RomLine>& roms = written[zip.set];
        for (const OutputEntry& entry : zip.entries) {
            roms.push_back(entry.rom);
        }
    }
}

// The CHDs to place into New ROMs: in a rebuild of only what changed, those whose place in the
// target folder does not hold the CHD found for it already.
FoundChds ChdsToPlace(const CheckEnv& env, const Block& block, const FoundChds& chds) {
    if (env.targetFolder.empty()) {
        return chds;
    }
    FoundChds toPlace;
    std::set<std::string> inPlace, placed;
    for (const FoundChd& chd : chds) {
        const std::string target = ChdTargetOf(env, block, chd);
        // The first CHD found for a place is the one placed there, as StageChds places them.
        if (placed.insert(target).second && chd.path == env.targetFolder + target) {
            inPlace.insert(target);
        }
        if (!inPlace.contains(target)) {
            toPlace.push_back(chd);
        }
    }
    return toPlace;
}

// In a rebuild of only what changed, the planned zips that do not stand in the target folder as
// the run would write them; `alreadyRight` counts the others. A zip that the block's check could
// not read whole (named in its warnings) is not already right, whatever its directory says.
std::vector<PlannedZip> ZipsThatChange(CheckEnv& env, const std::vector<PlannedZip>& plan,
                                       std::size_t& alreadyRight) {
    if (env.targetFolder.empty()) {
        return plan;
    }
    std::vector<PlannedZip> changed;
    for (const PlannedZip& zip : plan) {
        const std::string path = env.targetFolder + zip.set + ".zip";
        if (!env.warnings.Names(path) && IsAlreadyRight(env, env.targetFolder, zip)) {
            ++alreadyRight;
        } else {
            changed.push_back(zip);
        }
    }
    env.zip.Close();
    return changed;
}

// The zips the layout would write for the block were every ROM of its sets found: what the
// target folder must hold for the block to be already right. A ROM without a known CRC-32,
// which a set does without, is among them when the source folders hold a file of its name and
// size, as a rebuild would then take it.
std::vector<PlannedZip> WholeBlockPlan(CheckEnv& env, const Block& block,
                                       const GatheredRoms& none) {
    RomList all = ExpectedRomList(env, block, ExpectedChoice(env.settings));
    std::erase_if(all, [&env](const RomLine& rom) {
        return rom.IsBadDump() &&
               (env.sourceIndex == nullptr ||
                env.sourceIndex->FindByName(LastNameComponent(rom.name), rom.size).empty());
    });
    return PlanOutputSet(env, block, all, none, std::string(TrimBlanks(block.front().name)));
}

// A rebuild of only what changed, for a block whose every zip already stands in the target
// folder as the run would write it, every ROM of its sets there, and whose every set is
// complete with them (and its CHDs, and the BIOS and device zips committed before): its ROMs are
// neither read nor written, and only its CHDs that do not stand in their places yet are placed.
// False, with nothing done, for any other block.
bool KeepAlreadyRightBlock(CheckEnv& env, const Block& block, FileView& sources,
                           BlockOutcome& outcome) {
    const GatheredRoms none;
    const std::vector<PlannedZip> plan = WholeBlockPlan(env, block, none);
    for (const PlannedZip& zip : plan) {
        ThrowIfCancelled(env);
        env.reporter.StatusWhileRunning("comparing " + zip.set + ".zip");
        if (!IsAlreadyRight(env, env.targetFolder, zip)) {
            env.zip.Close();
            return false;
        }
    }
    env.zip.Close();
    std::vector<AuditedSet> sets = BlockMedia(env, block);
    const FoundChds chds = ChdsWhereMameLooks(env, sets, sources);
    AuditPlan(env, block, plan, chds, sets, sources);
    if (std::any_of(sets.begin(), sets.end(), [&env](const AuditedSet& set) {
            return set.verdict.state != SetState::Complete ||
                   LackingSourcesOf(env, set.line) != nullptr;
        })) {
        return false;
    }
    for (std::size_t i = 0; i < block.size(); ++i) {
        env.reporter.Step();
    }
    RecordVerdicts(env, sets, outcome.missing);
    outcome.rows = SetRowsOf(env, sets);
    outcome.alreadyRight = plan.size();
    outcome.chds = StageChds(env, block, ChdsToPlace(env, block, chds), outcome.missing);
    NoteWritten(plan, outcome.written);
    return true;
}

// A rebuild: the block's ROMs gathered from its zips and from anywhere the index has them, the
// plan of its complete sets audited, written and read back, and its CHDs placed. A rebuild of
// only what changed writes none of the zips, and places none of the CHDs, that already stand in
// the target folder as it would write them.
void RebuildBlock(CheckEnv& env, const Block& block, const std::string& setTempDir,
                  GatheredRoms& gathered, BlockOutcome& outcome) {
    // A CHD placed into New ROMs has had its map read through, as in a full scan.
    SourceView sources(env.sourceFolders, env.zip, env.finder, env.warnings, false, ChdCheck::Map,
                       env.cancel, env.scanCache);
    if (!env.targetFolder.empty() && KeepAlreadyRightBlock(env, block, sources, outcome)) {
        return;
    }
    const RomList found =
        UnzipAndCheckSet(env, block, setTempDir, &gathered, &outcome.romsFromElsewhere);
    std::vector<AuditedSet> sets = BlockMedia(env, block);
    const FoundChds chds = ChdsWhereMameLooks(env, sets, sources);
    const std::vector<PlannedZip> plan =
        PlanCompleteSets(env, block, found, gathered, chds, sets, sources);
    RecordVerdicts(env, sets, outcome.missing);
    outcome.rows = SetRowsOf(env, sets, &gathered);
    outcome.zips = WriteOutputSet(env, ZipsThatChange(env, plan, outcome.alreadyRight),
                                  env.settings.compressionLevel);
    outcome.chds = StageChds(env, block, ChdsToPlace(env, block, chds), outcome.missing);
    NoteWritten(plan, outcome.written);
}

}  // namespace

BlockOutcome CheckAndRebuildBlock(CheckEnv& env, const Block& block,
                                  const std::string& setTempDir) {
    BlockOutcome outcome;
    // Long extractions and compressions let the window handle input, as status texts do.
    env.zip.SetProgress([&env] { env.reporter.Events(); });
    env.zip.SetCancel(env.cancel);
    // A scan makes no scratch folder (a quick one reads zip directories alone, a full one reads
    // the entries in memory): only a rebuild has a set folder to remove.
    const bool scan = env.settings.outputMode == OutputMode::ScanOnly;
    // The ROMs a rebuild gathers for the writer, with where those gathered whole lie compressed
    // in their source zips, for the writer to copy: up to kGatheredMemory of them in memory (one
    // worker checks one block at a time), the rest by way of scratch files.
    GatheredRoms gathered(kGatheredMemory, env.memory);
    try {
        if (scan) {
            ScanBlock(env, block, outcome);
        } else {
            RebuildBlock(env, block, setTempDir, gathered, outcome);
        }
    } catch (const IoError& failure) {
        outcome.error = failure.what();
    } catch (const Cancellation&) {
        outcome = BlockOutcome{};
        outcome.cancelled = true;
    }
    env.zip.SetProgress(nullptr);
    env.zip.SetCancel(nullptr);
    env.zip.Close();
    if (!scan) {
        if (Result<void> removed = RemoveOwnFolderIfMade(env.appDir, setTempDir);
            !removed && outcome.error.empty() && !outcome.cancelled) {
            outcome.error = removed.error();
        }
    }
    return outcome;
}

}  // namespace sw
