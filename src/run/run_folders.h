#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "base/result.h"
#include "base/text.h"
#include "run/background_emptying.h"
#include "run/sample_report.h"
#include "sets/block_job.h"

namespace sw {

// The folders a run works in below the program folder: New ROMs/ that a rebuild writes its zips
// into, and Temp/ with the run's scratch folder Temp/work/. A scan (quick or full) needs neither
// and touches neither. Their checks at Start, New ROMs' emptying, and their end: every run,
// however it ends, leaves no scratch folder and no Temp/ that holds nothing else.
class RunFolders {
  public:
    // `appDir` ends in "/".
    explicit RunFolders(std::string appDir) : appDir_(std::move(appDir)) {}

    std::string NewRomsDir() const { return appDir_ + "New ROMs/"; }
    // Where a rebuild that checks samples writes each complete sample set as a zip.
    std::string NewSamplesDir() const { return appDir_ + "New Samples/"; }
    std::string TempDir() const { return appDir_ + "Temp/"; }
    // The run's own scratch folder in TempDir: the block folders.
    std::string WorkDir() const { return TempDir() + "work/"; }

    // The run that comes: a rebuild writes into New ROMs and works in Temp/work; with samples
    // checked (their folders `samplePaths`), it writes into New Samples too.
    void Begin(bool rebuild, bool samples = false, StringList samplePaths = {}) {
        rebuild_ = rebuild;
        samples_ = rebuild && samples;
        samplePaths_ = std::move(samplePaths);
    }
    bool Rebuild() const { return rebuild_; }

    // The folders the run will empty are folders of the program's own, and none of them is or
    // holds a source folder or a sample folder; otherwise a Failure names the folder and the
    // cause.
    Result<void> CheckSafe(const StringList& sourceFolders) const;
    // A rebuild's New ROMs/ is there already: it is emptied before the first commit.
    bool NewRomsToEmpty() const;
    // A rebuild that writes samples finds New Samples/ there already: it is emptied at Start.
    bool NewSamplesToEmpty() const;
    // The warning before a rebuild empties those of New ROMs/ and New Samples/ that are there.
    std::string EmptyingWarning() const;
    // Empties New ROMs on a thread of its own while the first blocks are checked.
    void StartEmptyingNewRoms(const ThreadStarter& startThread);
    // Waits for New ROMs to be emptied, which the first commit must follow; a Failure names the
    // file and the cause. Nothing to wait for once done.
    Result<void> FinishEmptying();
    // Waits for New ROMs to be emptied and lets what came of it go: the run ends.
    void StopEmptying() { emptying_.reset(); }

    // The longest file name that both New ROMs and Temp take (each asked where it is, or the
    // program folder where it is not yet): a zip is staged in the one and renamed into the
    // other.
    std::size_t FileNameLimit() const;

    // The run's scratch folder, made empty: nothing an earlier run left (one that was killed,
    // or crashed) is ever taken for a ROM of this one, and New Samples/ emptied when the run
    // writes samples. A scan makes none.
    Result<void> MakeScratch() const;
    // Where the run's blocks are checked and committed.
    ScratchPlaces Places() const;
    // The folders a source index never searches (Old ROMs/ holds the backups of the puts into
    // collection).
    StringList OwnFolders() const {
        return {NewRomsDir(), NewSamplesDir(), TempDir(), appDir_ + "Old ROMs/"};
    }
    // Removes a failed block's scratch folder; the run's end tells what could not be removed.
    void RemoveBlockFolder(const std::string& folder) const;

    // Each complete sample set of `outcome` as a zip in New Samples/ (staged in the scratch
    // folder), the folder synced; the number of zips written. Nothing for a run that writes no
    // samples.
    Result<std::size_t> WriteSampleSets(const SampleOutcome& outcome, int level) const;

    // Makes the names of the committed zips durable, once, when the run ends (each zip's bytes
    // were synced before it was renamed into New ROMs), after New ROMs has been emptied.
    Result<void> SyncNewRoms(std::size_t zipsCommitted);
    // The one end of the scratch space, whatever ended the run: Temp/work/ is removed, then
    // Temp/ when nothing else is left in it. A scan touches neither.
    Result<void> RemoveScratch() const;

  private:
    std::string appDir_;
    bool rebuild_ = false;
    bool samples_ = false;
    StringList samplePaths_;
    // New ROMs being emptied while the first blocks are checked; none once done.
    std::unique_ptr<BackgroundEmptying> emptying_;
};

}  // namespace sw
