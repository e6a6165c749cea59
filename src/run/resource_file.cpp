// "create resource file", and the watch on MAME and the resource file that the controls follow.

#include <sys/stat.h>

#include "database/resource_creation.h"
#include "folders/housekeeping.h"
#include "run/controller.h"

namespace sw {

namespace {

// Something there that is not a folder (links followed): a file the program keeps, whatever
// kind of file it has become.
bool FileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

}  // namespace

ControlStates Controller::Controls(const Options& options) const {
    return ComputeControlStates(InputsOf(options));
}

ControlReasons Controller::Reasons(const Options& options) const {
    return ComputeControlReasons(InputsOf(options));
}

ControlInputs Controller::InputsOf(const Options& options) const {
    ControlInputs inputs;
    inputs.runState = runState_;
    inputs.starting = starting_;
    inputs.resourceFileExists = ResourceFileExists();
    inputs.listsInMemory = ListsInMemory();
    inputs.mameExists = MameExists();
    inputs.haveRomPaths = !RomPaths.empty();
    // Until the end of a listing has been taken in (status cleared, lock given back), not only
    // while MAME runs: Start never comes back while the status still says it is writing.
    inputs.resourceFileBeingCreated = listing_.Watching();
    inputs.options = options;
    return inputs;
}

bool Controller::ResourceFileExists() const {
    return FileExists(ResourceFilePath());
}

void Controller::RefreshFreeSpaceAndControls() {
    FinishListingIfEnded();
    window_.ShowFreeSpace(FreeSpaceText());
    window_.ControlsChanged();
}

bool Controller::MameExists() const {
    return !FindMame(appDir_).empty();
}

bool Controller::CreateResourceFile() {
    FinishListingIfEnded();
    if (runState_ != RunState::Idle || starting_ || listing_.Watching()) {
        return false;  // the button is disabled during a run and while MAME writes
    }
    std::string error;
    bool started = LockFolder(&error);
    if (started) {
        const Result<void> created = sw::CreateResourceFile(appDir_, lists_.Db(), &listing_);
        started = created.ok();
        if (!started) {
            error = created.error();
        }
    }
    if (started) {
        window_.SetStatus("creating resource file with " + listing_.Program());
    } else {
        folderLock_.Release();
    }
    // The controls follow the missing (or new, still growing) file at once.
    RefreshFreeSpaceAndControls();
    if (!started) {
        window_.ShowMessage("Error", error, MessageIcon::Error, MessageButtons::Ok);
    }
    return started;
}

Result<std::string> Controller::CreateResourceFileAndWait() {
    FinishListingIfEnded();
    if (runState_ != RunState::Idle || starting_ || listing_.Watching()) {
        return Failure{
            "The resource file cannot be made while a run or another listing is going on"};
    }
    std::string why;
    if (!LockFolder(&why)) {
        return Failure{why};
    }
    lists_.Forget();
    Result<std::string> made = sw::CreateResourceFileAndWait(appDir_);
    folderLock_.Release();
    return made;
}

// Once the MAME of "create resource file" has ended: the folder is free again, the status
// says which MAME made the listing, and a listing that failed is told.
void Controller::FinishListingIfEnded() {
    if (!listing_.Watching() || listing_.Running()) {
        return;
    }
    const Result<std::string> made = listing_.Finish();
    folderLock_.Release();
    window_.SetStatus(made ? made.value() : "");
    if (!made) {
        window_.ShowMessage("Error", made.error(), MessageIcon::Error, MessageButtons::Ok);
    }
}

}  // namespace sw
