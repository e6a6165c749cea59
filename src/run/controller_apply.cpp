// The controller's part in putting a rebuild into the collection and in undoing that: the
// program folder's lock, and what the last rebuild tells of itself. ApplyRun does the rest.

#include "run/controller.h"

#include "base/atomic_write.h"

namespace sw {

// The facts point into lists_ and tally_ instead of copying them, so they hold only while those
// members stay unchanged. Unneeded files are added only under options_.clean, from what
// ReportUnneeded last stored.
RebuildFacts Controller::Facts() const {
    RebuildFacts facts;
    facts.db = &lists_.Db();
    facts.merged = settings_.outputMode == OutputMode::Merged;
    facts.passes = &tally_.passes;
    if (options_.clean) {
        for (const UnneededFile& file : unneeded_) {
            // RomPaths is public and can be replaced after the search, so the stored folder index
            // is checked before it is used.
            if (file.Movable() && file.folder < RomPaths.size()) {
                std::string path = file.path;
                if (path.ends_with("/")) {
                    path.pop_back();  // a folder moves whole
                }
                // Cuts off the source folder's own text, which the path must start with: with
                // RomPaths[0] "roms/", the path "roms/old/" becomes "roms/old" and goes to
                // "unneeded/old". Later folders get a further prefix.
                const std::string below = path.substr(RomPaths[file.folder].size());
                facts.unneeded.push_back(
                    {path, "unneeded/" + (file.folder > 0 ? OtherFolderInBackup(file.folder) : "") +
                               below});
            }
        }
    }
    return facts;
}

std::string Controller::ReportUnneeded() {
    Status("looking for the files no set uses");
    StringList skip = folders_.OwnFolders();
    if (!options_.backup.empty()) {
        skip.push_back(options_.backup);
    }
    // Kept in a member because Facts reads it later; a put that cleans needs this search done
    // first.
    unneeded_ = FindUnneededFiles(lists_.Db(), RomPaths, skip, appDir_);
    const Result<void> saved =
        SaveLinesAtomically(appDir_ + "Unneeded Files.txt", UnneededFilesReport(unneeded_));
    Status("");
    return saved ? "" : saved.error();
}

std::string Controller::PutRebuildInPlace() {
    std::string cause = apply_.PutRebuildInPlace(window_, RomPaths, SamplePaths, Facts());
    window_.SetStatus("");
    return cause;
}

void Controller::PutIntoCollection(const ApplyChoice& choice) {
    if (runState_ != RunState::Idle || starting_ || !RebuildToPutInPlace()) {
        return;  // the button is disabled
    }
    // The order matters: FinishAtStart runs only once the lock is held, and either failure leaves
    // its cause in error.
    if (std::string error; !LockFolder(&error) || !apply_.FinishAtStart(window_, &error)) {
        RefuseStart(error);
        return;
    }
    const bool put = apply_.PutIntoCollection(window_, choice, RomPaths, SamplePaths, Facts());
    if (put) {
        // Makes RebuildToPutInPlace false, so a second call returns early.
        options_.apply = true;  // nothing is left in New ROMs/ to put in place again
    }
    folderLock_.Release();
    window_.ControlsChanged();
}

void Controller::UndoLastPut() {
    // Unlike a put, an undo needs no completed rebuild.
    if (runState_ != RunState::Idle || starting_) {
        return;
    }
    if (std::string error; !LockFolder(&error) || !apply_.FinishAtStart(window_, &error)) {
        RefuseStart(error);
        return;
    }
    const Result<std::string> undone = apply_.Undo();
    // Released before the message box, so the folder is not locked while the user reads it.
    folderLock_.Release();
    outcome_ = undone ? RunOutcome::Completed : RunOutcome::Failed;
    lastError_ = undone ? "" : undone.error();
    window_.ShowMessage(undone ? "Undo" : "Error", undone ? *undone : undone.error(),
                        undone ? MessageIcon::Information : MessageIcon::Error, MessageButtons::Ok);
    window_.ControlsChanged();
}

}  // namespace sw
