// "create resource file" and the watch on MAME and the resource file that the controls follow.

#include "database/resource_creation.h"
#include "folders/housekeeping.h"
#include "run/controller.h"

namespace sw {

bool Controller::MameExists() const {
    return !FindMameExecutable(appDir_).empty();
}

bool Controller::CreateResourceFile() {
    if (runState_ != RunState::Idle || starting_) {
        return false;  // the button is disabled during a run
    }
    std::string error;
    const bool started = sw::CreateResourceFile(appDir_, db_, &error);
    // The controls follow the missing (or new, still growing) file at once.
    Timer1Timer();
    if (!started) {
        window_.ShowMessage("Error", error, MessageIcon::Error, MessageButtons::Ok);
    }
    return started;
}

bool Controller::CreateResourceFileAndWait(std::string* error) {
    if (runState_ != RunState::Idle || starting_) {
        return false;
    }
    db_.Clear();
    return sw::CreateResourceFileAndWait(appDir_, error);
}

}  // namespace sw
