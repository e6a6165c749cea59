#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/text.h"
#include "folders/journal.h"

namespace sw {

// One folder of new files and where they go: each file below `from` (a zip, a set folder's CHD,
// a software list's zips) goes to the same place below `to`.
struct OutputPlace {
    std::string from;  // ends in "/"; missing: nothing to put in place
    std::string to;    // ends in "/"
};

// What a put into collection is asked to do.
struct ApplyPlanInput {
    std::vector<OutputPlace> places;  // New ROMs/ to the collection, New Samples/ to the samples
    // The source folders besides the collection: a zip there of a name that a new zip has (in
    // any letter case) is put aside too, into a folder of its own in the backup.
    StringList otherFolders;
    std::string backupDir;  // ends in "/"; made by the moves when missing
    // Files that go into the backup though nothing takes their place (the clone zips a new
    // layout no longer uses, the files no set needs), each with its path below the backup.
    struct Aside {
        std::string path;
        std::string inBackup;
        friend bool operator==(const Aside&, const Aside&) = default;
    };
    std::vector<Aside> putAside;
};

// The moves, and what they come to.
struct ApplyPlan {
    std::vector<MoveStep> steps;
    std::size_t placed = 0;          // new files that go in
    std::size_t replaced = 0;        // files of the collection put aside for them
    std::size_t alreadyInPlace = 0;  // new files whose bytes already stand there: left alone
    std::size_t putAside = 0;        // files put aside with nothing in their place
};

// The moves that put the new files in place: for each, first the file of that name in its
// folder of the collection (and those of that name in another letter case) and the zips of that
// name in the other source folders go into the backup, each below the same path as in its
// folder; then the new file goes in. A new file whose bytes the collection holds already under
// its name is left where it is. A move between two file systems is a CopyMove. Then the files
// put aside. Checked by CheckPlan before it is given back; nothing moves here.
Result<ApplyPlan> PlanApply(const ApplyPlanInput& input);

// The folder of the backup for the files of the other source folder `index` (from 1): a
// sub-folder of the backup.
std::string OtherFolderInBackup(std::size_t index);

}  // namespace sw
