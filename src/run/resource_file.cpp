// "create resource file" and the watch on MAME and the resource file that the controls follow.

#include "database/resource_creation.h"
#include "folders/housekeeping.h"
#include "run/controller.h"

namespace sw {

bool Controller::MameExists() const {
    return !FindMameExecutable(appDir_).empty();
}

bool Controller::CreateResourceFile() {
    FinishListingIfEnded();
    if (runState_ != RunState::Idle || starting_ || listing_.Watching()) {
        return false;  // the button is disabled during a run and while MAME writes
    }
    std::string error;
    bool started = LockFolder(&error);
    if (started) {
        started = sw::CreateResourceFile(appDir_, db_, &error, &listing_);
    }
    if (started) {
        window_.SetStatus("creating resource file");
    } else {
        folderLock_.Release();
    }
    // The controls follow the missing (or new, still growing) file at once.
    Timer1Timer();
    if (!started) {
        window_.ShowMessage("Error", error, MessageIcon::Error, MessageButtons::Ok);
    }
    return started;
}

bool Controller::CreateResourceFileAndWait(std::string* error) {
    FinishListingIfEnded();
    std::string why;
    bool made = false;
    if (runState_ != RunState::Idle || starting_ || listing_.Watching()) {
        why = "The resource file cannot be made while a run or another listing is going on";
    } else if (LockFolder(&why)) {
        db_.Clear();
        made = sw::CreateResourceFileAndWait(appDir_, &why);
        folderLock_.Release();
    }
    if (error != nullptr) {
        *error = why;
    }
    return made;
}

// Once the MAME of "create resource file" has ended: the folder is free again, the status
// cleared, and a listing that failed is told.
void Controller::FinishListingIfEnded() {
    if (!listing_.Watching() || listing_.Running()) {
        return;
    }
    std::string error;
    const bool made = listing_.Finish(&error);
    folderLock_.Release();
    window_.SetStatus("");
    if (!made) {
        window_.ShowMessage("Error", error, MessageIcon::Error, MessageButtons::Ok);
    }
}

}  // namespace sw
