// The controller's hook for the software lists: after the last pass of the machines, the lists
// are checked (and, for a rebuild, written) on the run's workers, the window handling input.

#include "run/controller.h"

namespace sw {

bool Controller::CheckSoftwareLists() {
    if (!options_.softlists) {
        software_.Clear();
        return true;
    }
    SoftwarePassInput input;
    input.romPaths = RomPaths;
    input.hashPaths = HashPaths;
    input.settings = settings_;
    input.jobs = static_cast<unsigned>(jobs_);
    input.startThread = startThread_;
    input.appDir = appDir_;
    input.newRomsDir = NewRomsDir();
    input.scratchDir = WorkDir() + "software/";
    input.index = Rebuild() ? work_.Index() : nullptr;
    input.cache = work_.Cache();
    input.targetFolder = work_.TargetFolder();
    std::string failure;
    switch (software_.Run(window_, options_, input, runState_, tally_.warnings, failure)) {
        case SoftwarePass::End::Done:
            tally_.zipsWritten += software_.ZipsWritten();
            tally_.alreadyRight += software_.AlreadyRight();
            return true;
        case SoftwarePass::End::Stopped:
            EndRun(RunEnd::Stopped);
            return false;
        case SoftwarePass::End::Failed:
            EndRun(RunEnd::Failed, failure);
            return false;
    }
    return true;
}

}  // namespace sw
