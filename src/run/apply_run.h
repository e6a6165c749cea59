#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/text.h"
#include "base/window.h"
#include "database/set_lists.h"
#include "folders/apply_moves.h"
#include "folders/journal.h"
#include "run/apply_plan.h"
#include "run/missing_report.h"

namespace sw {

// What the user asked of a put into collection.
struct ApplyChoice {
    std::string target;  // the folder typed ("" : the first source folder)
    std::string backup;  // the folder typed ("" : Old ROMs/DATE TIME/ in the program folder)
};

// Where a put into collection puts the new files and the old ones, both ending in "/".
struct ApplyPlaces {
    std::string target;
    std::string backup;
};

// What a put into collection came to.
struct ApplyFigures {
    std::size_t placed = 0;          // new files put in place
    std::size_t replaced = 0;        // files of the collection put aside for them
    std::size_t alreadyInPlace = 0;  // new files the collection held already, left in New ROMs/
    std::size_t putAside = 0;        // files put aside with nothing in their place
    ApplyPlaces places;
};

// What the rebuild that came before tells a put into collection.
struct RebuildFacts {
    const Database* db = nullptr;
    bool merged = false;  // the rebuild wrote Merged zips
    // The sets the rebuild found missing or incomplete, of every pass.
    const std::vector<PassReport>* passes = nullptr;
    // Files no set needs that go into the backup too (--clean), each with its place below it.
    std::vector<ApplyPlanInput::Aside> unneeded;
};

// Putting a rebuild's zips into the collection, finishing one that was cut off, and undoing the
// last one, through the journal "Setwright.journal" in the program folder. The caller holds the
// program folder's lock for each of these.
class ApplyRun {
  public:
    // `appDir` ends in "/".
    explicit ApplyRun(std::string appDir) : appDir_(std::move(appDir)) {}

    std::string JournalPath() const { return appDir_ + "Setwright.journal"; }
    // The folder of the backups, one sub-folder for each put into collection.
    std::string OldRomsDir() const { return appDir_ + "Old ROMs/"; }
    std::string NewRomsDir() const { return appDir_ + "New ROMs/"; }
    std::string NewSamplesDir() const { return appDir_ + "New Samples/"; }

    // Where the new files go and the old ones: the collection (--apply-to, or the first source
    // folder) and the backup (--backup, or a new sub-folder of Old ROMs/ named after `stamp`,
    // "YYYY-MM-DD HH.MM.SS"), which must be on the collection's file system and in no source
    // folder. A Failure says why not, naming --backup when the file system is the cause; nothing
    // has been touched.
    Result<ApplyPlaces> Resolve(const ApplyChoice& choice, const StringList& romPaths,
                                const std::string& stamp) const;

    // Finishes what the journal says was cut off (an apply or an undo): "" when nothing was,
    // else the line that tells what was finished. A Failure names the file and the cause.
    Result<std::string> FinishInterrupted() const;

    // Before a rebuild that is to be put in place: where it goes, checked before anything is
    // touched (see Resolve).
    Result<void> Prepare(const ApplyChoice& choice, const StringList& romPaths);
    // Where the rebuild prepared goes.
    const ApplyPlaces& Places() const { return places_; }
    // The moves that put the files of New ROMs/ (and of New Samples/ into the first of
    // `samplePaths`) into place, the files they replace into the backup. Nothing moves.
    Result<ApplyPlan> Plan(const ApplyPlaces& places, const StringList& romPaths,
                           const StringList& samplePaths, const RebuildFacts& facts) const;
    // Makes the planned moves; `point` is told of each moment of them.
    Result<ApplyFigures> Make(const ApplyPlan& plan, const ApplyPlaces& places,
                              const MovePoint& point = {}) const;

    // The end of a rebuild that ended well and was prepared: its files put in place (the
    // figures kept); "" when done, else what went wrong.
    std::string PutRebuildInPlace(Window& window, const StringList& romPaths,
                                  const StringList& samplePaths, const RebuildFacts& facts);
    // What the last put into collection came to (nothing before one).
    const ApplyFigures& Figures() const { return figures_; }

    // "Put into collection…": the moves planned, a confirmation naming the folder and the
    // counts, the moves, a box telling what came of them. False when it failed or was not
    // confirmed.
    bool PutIntoCollection(Window& window, const ApplyChoice& choice, const StringList& romPaths,
                           const StringList& samplePaths, const RebuildFacts& facts);
    // At the Start of a run (or of a put into collection, or an undo): finishes what was cut
    // off, telling so in a box. False, with `error`, when it cannot.
    bool FinishAtStart(Window& window, std::string* error) const;

    // Undoes the last put into collection: the backup's files go back, the new ones into New
    // ROMs/. The line that tells what was done, or a Failure.
    Result<std::string> Undo() const;
    // Whether there is a put into collection to undo.
    bool CanUndo() const;

  private:
    std::string appDir_;
    ApplyPlaces places_;  // of the rebuild prepared
    ApplyFigures figures_;
};

// The clone zips of the source folders that a Merged rebuild no longer uses: of each clone that
// the rebuild found complete, and wrote into its parent's zip in New ROMs/, each zip of its name
// (any letter case) in the source folders, to go into the backup (those of the first folder at
// its top, those of the others below OtherFolderInBackup).
std::vector<ApplyPlanInput::Aside> UnusedCloneZips(const RebuildFacts& facts,
                                                   const std::string& newRomsDir,
                                                   const StringList& sourceFolders);

// The lines of the summary on a put into collection.
std::string ApplyFiguresText(const ApplyFigures& figures);

// The last status of a rebuild put into the collection.
std::string PutInPlaceStatus(const ApplyFigures& figures);

// The question before a put into collection, naming the folders and the counts.
std::string ApplyConfirmationText(const ApplyFigures& planned);

// Now as the name of a backup folder, "YYYY-MM-DD HH.MM.SS".
std::string BackupStampNow();

}  // namespace sw
