// A put into collection, its finishing after a crash, and its undoing.

#include "run/apply_run.h"

#include <dirent.h>
#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>

#include "base/file_system.h"
#include "folders/apply_moves.h"

namespace sw {

namespace {

// Puts rebuilt zips into a collection, moves what they replace into a backup folder, and can
// finish or undo those moves through a journal. Resolve picks and checks the folders, Plan turns
// them into a list of steps without moving a file, and Make carries the steps out. A rebuild that
// ends in a put calls Prepare first and PutRebuildInPlace after, sharing places_ and figures_;
// PutIntoCollection runs the whole path itself and asks before Make. FinishAtStart and Undo work
// from the journal alone. Folder strings end in "/" throughout, so names are appended directly.
std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

// The real path of a folder (or of the nearest folder above it that exists, with the rest
// added), ending in "/".
std::string RealFolder(const std::string& folder) {
    // Strips one name at a time from the end of `at` into `rest` until realpath succeeds. With
    // only "/a/" existing, "/a/b/c/" leaves rest = "b/c/" and gives the real path of "/a/" plus
    // that. If nothing above it but "/" exists, or a relative path runs out of names, the folder
    // comes back as it was written.
    std::string rest;
    std::string at = WithSlash(folder);
    while (at.size() > 1) {
        if (char* real = ::realpath(at.c_str(), nullptr)) {
            // realpath allocates the buffer when given a null one, so it is copied into a string
            // before it is freed.
            std::string path = WithSlash(real);
            std::free(real);
            return path + rest;
        }
        at.pop_back();
        const std::size_t slash = at.find_last_of('/');
        // For a relative path without a slash, find_last_of gives npos, and npos + 1 wraps to 0:
        // the whole name goes into `rest` and `at` becomes empty, which ends the loop.
        rest = at.substr(slash + 1) + "/" + rest;
        at = at.substr(0, slash + 1);
    }
    return WithSlash(folder);
}

// The device of the nearest folder at or above `folder` that exists.
dev_t DeviceOf(const std::string& folder) {
    std::string at = RealFolder(folder);
    // Zeroed, so the device reads as 0 when stat succeeds for no folder on the way up.
    struct stat info {};
    while (::stat(at.c_str(), &info) != 0 && at.size() > 1) {
        at.pop_back();
        at = at.substr(0, at.find_last_of('/') + 1);
    }
    return info.st_dev;
}

// A plain prefix test, right only because both paths end in "/": "/roms2/" is not below "/roms/".
// A folder counts as below itself.
bool Below(const std::string& inner, const std::string& outer) {
    return inner.size() >= outer.size() && inner.compare(0, outer.size(), outer) == 0;
}

// The names in `folder` that are `name` in any letter case (files only).
std::vector<std::string> NamesLike(const std::string& folder, const std::string& name) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return names;
    }
    // Several files can match on a file system that tells case apart, such as "Pac.zip" and
    // "pac.zip", so the result is a list. A folder that cannot be opened gives an empty one.
    const std::string wanted = LowerAscii(name);
    while (const dirent* entry = ::readdir(dir)) {
        if (LowerAscii(entry->d_name) == wanted && IsRegularFile(folder + entry->d_name)) {
            names.push_back(entry->d_name);
        }
    }
    ::closedir(dir);
    // readdir returns names in no fixed order; sorting keeps the plan the same from run to run.
    std::sort(names.begin(), names.end());
    return names;
}

std::set<std::string> MissingNames(const std::vector<PassReport>& passes) {
    std::set<std::string> names;
    for (const PassReport& pass : passes) {
        for (const MissingSet& set : pass.sets) {
            names.insert(set.line.name);
        }
    }
    return names;
}

// A new sub-folder name of the backups for `stamp`, one not taken yet.
std::string FreshBackup(const std::string& oldRoms, const std::string& stamp) {
    // Only picks the name and creates nothing. For a stamp S it tries "S/", then "S (2)/", "S
    // (3)/" and so on, so two puts within one second do not share a backup.
    std::string folder = oldRoms + stamp + "/";
    for (int n = 2; IsFolder(folder) || ::access(folder.c_str(), F_OK) == 0; ++n) {
        folder = oldRoms + stamp + " (" + std::to_string(n) + ")/";
    }
    return folder;
}

}  // namespace

Result<ApplyPlaces> ApplyRun::Resolve(const ApplyChoice& choice, const StringList& romPaths,
                                      const std::string& stamp) const {
    ApplyPlaces places;
    // The chosen target wins; without one the first source folder is the collection. With neither,
    // the string stays empty and is refused below.
    places.target = WithSlash(choice.target.empty() ? (romPaths.empty() ? "" : romPaths.front())
                                                    : choice.target);
    if (places.target.empty() || !IsFolder(places.target)) {
        return Failure{
            "There is no collection folder to put the new zips into: give one with "
            "--apply-to DIR, or a source folder."};
    }
    places.backup =
        choice.backup.empty() ? FreshBackup(OldRomsDir(), stamp) : WithSlash(choice.backup);
    // Real paths are compared on both sides, so a backup that reaches a source folder through a
    // link is refused too. The backup usually does not exist yet, which RealFolder allows for.
    const std::string realBackup = RealFolder(places.backup);
    for (const std::string& source : romPaths) {
        if (Below(realBackup, RealFolder(source))) {
            return Failure{"The backup folder \"" + places.backup +
                           "\" is in the source folder \"" + source +
                           "\", where the next run would take its zips for sources: name "
                           "another folder with --backup DIR."};
        }
    }
    // Checked before planning, since a rename cannot cross file systems. For a backup still to be
    // made, the device is that of its nearest existing parent.
    if (DeviceOf(places.backup) != DeviceOf(places.target)) {
        return Failure{"The backup folder \"" + places.backup +
                       "\" is on another file system than the collection \"" + places.target +
                       "\": the zips it replaces could not be moved there whole. Name a folder "
                       "on the collection's file system with --backup DIR."};
    }
    return places;
}

Result<std::string> ApplyRun::FinishInterrupted() const {
    Result<JournalState> before = ReadJournal(JournalPath());
    if (!before) {
        return before.failure();
    }
    // An empty string means there was nothing to finish; FinishAtStart then shows no message.
    if (!before->Unfinished()) {
        return std::string();
    }
    Result<JournalState> after = FinishJournal(JournalPath());
    if (!after) {
        return Failure{"The put into collection that was cut off could not be finished: " +
                       after.error()};
    }
    // The wording follows the state after finishing, because a journal may have been cut off while
    // moving forward or while being undone.
    return std::string(after->undoing
                           ? "The undoing of the last put into collection, cut off, was finished."
                           : "The put into collection into " + after->targetDir +
                                 ", cut off, was finished; the files it replaced are in " +
                                 after->backupDir + ".");
}

// Resolves the folders ahead of PutRebuildInPlace, which reuses places_, so the backup name is
// fixed here, stamp included. On failure places_ and figures_ keep their old values; on success
// the figures go back to zero, so counts of an earlier put do not linger.
Result<void> ApplyRun::Prepare(const ApplyChoice& choice, const StringList& romPaths) {
    Result<ApplyPlaces> places = Resolve(choice, romPaths, BackupStampNow());
    if (!places) {
        return places.failure();
    }
    places_ = *places;
    figures_ = ApplyFigures{};
    return {};
}

Result<ApplyPlan> ApplyRun::Plan(const ApplyPlaces& places, const StringList& romPaths,
                                 const StringList& samplePaths, const RebuildFacts& facts) const {
    ApplyPlanInput input;
    input.places.push_back({NewRomsDir(), places.target});
    // Samples go only into the first sample folder, and only when the rebuild left a samples
    // folder.
    if (!samplePaths.empty() && IsFolder(NewSamplesDir())) {
        input.places.push_back({NewSamplesDir(), WithSlash(samplePaths.front())});
    }
    for (const std::string& folder : romPaths) {
        // Leaves the collection itself out of the other folders, even when it is listed under
        // another spelling or through a link; otherwise its zips would be planned twice.
        if (RealFolder(folder) != RealFolder(places.target)) {
            input.otherFolders.push_back(WithSlash(folder));
        }
    }
    input.backupDir = places.backup;
    // The order matters: index 0 is the collection and index i is otherFolders[i - 1].
    // UnusedCloneZips names its backup sub-folders by this index, and PlanApply numbers the other
    // folders from 1 in the same way.
    StringList collection = {places.target};
    collection.insert(collection.end(), input.otherFolders.begin(), input.otherFolders.end());
    input.putAside = UnusedCloneZips(facts, NewRomsDir(), collection);
    // A file named both here and among the clone zips is moved once, since the planner skips a
    // path that a step already takes.
    input.putAside.insert(input.putAside.end(), facts.unneeded.begin(), facts.unneeded.end());
    Result<ApplyPlan> plan = PlanApply(input);
    if (!plan) {
        return Failure{"Nothing was put into the collection: " + plan.error()};
    }
    return plan;
}

Result<ApplyFigures> ApplyRun::Make(const ApplyPlan& plan, const ApplyPlaces& places,
                                    const MovePoint& point) const {
    const ApplyFigures figures{plan.placed, plan.replaced, plan.alreadyInPlace, plan.putAside,
                               places};
    // Returns before MakeMoves, so a put with nothing to move leaves the journal alone.
    if (plan.steps.empty()) {
        return figures;  // the collection holds every new file already
    }
    if (Result<void> made =
            MakeMoves(JournalPath(), places.backup, places.target, plan.steps, point);
        !made) {
        return Failure{"The put into collection stopped: " + made.error() + "\rThe journal " +
                       JournalPath() + " records how far it came; the next start finishes it."};
    }
    return figures;
}

// Needs a successful Prepare. Returns "" on success and the error text otherwise; figures_ changes
// only on success.
std::string ApplyRun::PutRebuildInPlace(Window& window, const StringList& romPaths,
                                        const StringList& samplePaths, const RebuildFacts& facts) {
    window.SetStatus("putting the new zips into " + places_.target);
    Result<ApplyPlan> plan = Plan(places_, romPaths, samplePaths, facts);
    // A failed plan is passed on as a failed result, so one check below covers both stages.
    Result<ApplyFigures> made = plan ? Make(*plan, places_) : Result<ApplyFigures>(plan.failure());
    if (!made) {
        return made.error();
    }
    figures_ = *made;
    return "";
}

// Resolves the folders afresh and does not use places_. Returns false after an error and also when
// the user cancels, in which case no file has moved.
bool ApplyRun::PutIntoCollection(Window& window, const ApplyChoice& choice,
                                 const StringList& romPaths, const StringList& samplePaths,
                                 const RebuildFacts& facts) {
    Result<ApplyPlaces> places = Resolve(choice, romPaths, BackupStampNow());
    Result<ApplyPlan> plan =
        places ? Plan(*places, romPaths, samplePaths, facts) : Result<ApplyPlan>(places.failure());
    if (!plan) {
        window.ShowMessage("Error", plan.error(), MessageIcon::Error, MessageButtons::Ok);
        return false;
    }
    // A plan that succeeded implies that `places` did, so it can be dereferenced here. The counts
    // come from the very plan that Make then carries out.
    const ApplyFigures planned{plan->placed, plan->replaced, plan->alreadyInPlace, plan->putAside,
                               *places};
    if (window.ShowMessage("Put into collection", ApplyConfirmationText(planned),
                           MessageIcon::Warning, MessageButtons::OkCancel) != MessageAnswer::Ok) {
        return false;
    }
    Result<ApplyFigures> made = Make(*plan, *places);
    if (!made) {
        window.ShowMessage("Error", made.error(), MessageIcon::Error, MessageButtons::Ok);
        return false;
    }
    figures_ = *made;
    window.ShowMessage("Put into collection", ApplyFiguresText(figures_), MessageIcon::Information,
                       MessageButtons::Ok);
    return true;
}

// `error` is written only when false is returned.
bool ApplyRun::FinishAtStart(Window& window, std::string* error) const {
    Result<std::string> finished = FinishInterrupted();
    if (!finished) {
        *error = finished.error();
        return false;
    }
    if (!finished->empty()) {
        window.ShowMessage("Information", *finished, MessageIcon::Information, MessageButtons::Ok);
    }
    return true;
}

// Takes everything from the journal, so it needs neither Prepare nor the folders chosen at the
// time.
Result<std::string> ApplyRun::Undo() const {
    Result<JournalState> undone = UndoJournal(JournalPath());
    if (!undone) {
        return undone.failure();
    }
    return "The last put into collection was undone: " + std::to_string(undone->done) +
           " files went back, the new zips into " + NewRomsDir() + ".";
}

bool ApplyRun::CanUndo() const {
    const Result<JournalState> state = ReadJournal(JournalPath());
    // An unreadable journal counts as nothing to undo, as does one already rolled back.
    return state && state->exists && !state->rolledBack;
}

std::vector<ApplyPlanInput::Aside> UnusedCloneZips(const RebuildFacts& facts,
                                                   const std::string& newRomsDir,
                                                   const StringList& sourceFolders) {
    std::vector<ApplyPlanInput::Aside> aside;
    if (!facts.merged || facts.db == nullptr) {
        return aside;
    }
    // Without pass reports no set is held to be missing.
    const std::set<std::string> missing =
        facts.passes ? MissingNames(*facts.passes) : std::set<std::string>{};
    for (const Group group : kGroups) {
        bool parentWritten = false;
        for (const SetLine& line : facts.db->groups[group].games) {
            if (!IsSafeName(line.name)) {
                continue;
            }
            if (line.head) {
                // The flag is carried over to the clone lines that follow, so the result depends
                // on each head standing before its clones in the list. It starts false for each
                // group.
                parentWritten = IsRegularFile(newRomsDir + line.name + ".zip");
                continue;
            }
            // A clone's old zip is put aside only when its parent's new zip exists, the clone is
            // not reported missing and it got no new zip of its own. A missing clone keeps its old
            // zip, as the new parent zip may lack its files.
            if (!parentWritten || missing.count(line.name) ||
                IsRegularFile(newRomsDir + line.name + ".zip")) {
                continue;
            }
            for (std::size_t i = 0; i < sourceFolders.size(); ++i) {
                for (const std::string& name : NamesLike(sourceFolders[i], line.name + ".zip")) {
                    // A zip of the collection goes straight into the backup, one of folder 1 into
                    // "source folder 1/", so equal names from two folders do not collide.
                    aside.push_back(
                        {sourceFolders[i] + name, (i == 0 ? "" : OtherFolderInBackup(i)) + name});
                }
            }
        }
    }
    return aside;
}

std::string ApplyFiguresText(const ApplyFigures& figures) {
    std::string text =
        "Put in place : " + std::to_string(figures.placed) + " in " + figures.places.target + "\n";
    text += "Replaced : " + std::to_string(figures.replaced) + "\n";
    if (figures.alreadyInPlace > 0) {
        text += "Already in place : " + std::to_string(figures.alreadyInPlace) + "\n";
    }
    if (figures.putAside > 0) {
        text += "Put aside : " + std::to_string(figures.putAside) + "\n";
    }
    // The backup is named only when something went into it.
    if (figures.replaced + figures.putAside > 0) {
        text += "Backup : " + figures.places.backup + "\n";
    }
    return text;
}

std::string PutInPlaceStatus(const ApplyFigures& figures) {
    // For example "done: 12 put into /roms/, 3 replaced"; the last part is left out at zero.
    return "done: " + std::to_string(figures.placed) + " put into " + figures.places.target +
           (figures.replaced > 0 ? ", " + std::to_string(figures.replaced) + " replaced" : "");
}

std::string ApplyConfirmationText(const ApplyFigures& planned) {
    std::string text =
        "Put " + std::to_string(planned.placed) + " new files into " + planned.places.target + "?";
    // Both counts share one sentence, so it also appears when only unused files move, and then
    // begins with "0 files they replace".
    if (planned.replaced + planned.putAside > 0) {
        text += "\r" + std::to_string(planned.replaced) + " files they replace" +
                (planned.putAside > 0
                     ? " and " + std::to_string(planned.putAside) + " files no longer used"
                     : std::string()) +
                " go into " + planned.places.backup + "; nothing is deleted.";
    }
    if (planned.alreadyInPlace > 0) {
        text += "\r" + std::to_string(planned.alreadyInPlace) +
                " new files are there already and stay in New ROMs/.";
    }
    return text;
}

std::string BackupStampNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    // Local time, to the second. Dots stand in for colons, which some file systems refuse in
    // names, and the largest unit comes first, so backups sort by age. A four-digit year makes 19
    // characters, well within the buffer.
    std::strftime(text, sizeof text, "%Y-%m-%d %H.%M.%S", &local);
    return text;
}

}  // namespace sw
