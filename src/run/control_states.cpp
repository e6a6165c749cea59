// Which controls of the main window are enabled, as a pure function of the run state and the
// program's files, so that it can be tested without a window system.

#include "run/controller.h"
#include "run/output_items.h"

namespace sw {

namespace {

// Outside a run: what the one-second timer and the output choice make of the controls.
ControlStates IdleStates(const ControlInputs& in) {
    ControlStates s;
    // While MAME writes the resource file, a half-written listing must not be loaded (and
    // kept, filtered), nor a second listing started over it.
    s.createResourceFile = in.mameExists && !in.resourceFileBeingCreated;
    s.timerRunning = true;
    const bool haveDatabase = in.resourceFileExists || in.listsInMemory;
    if (!haveDatabase) {
        return s;  // every option control, "add / remove" and "Start" disabled; hint greyed
    }
    s.classic = s.neoGeo = true;
    s.addRemove = true;
    s.output = true;
    s.badDumps = s.saveMissing = s.biosSets = s.checkChds = true;
    s.saveFixdat = s.ownedOnly = true;
    const bool scanOnly = in.options.outputItem == kScanOnlyItem;
    // The scan options apply only to scan-only runs, the compression only to rebuilds.
    s.quickScan = s.splitScan = scanOnly;
    s.compression = !scanOnly;
    s.hintEngraved = scanOnly;
    s.start = (in.options.classic || in.options.neoGeo) && in.haveRomPaths &&
              !in.resourceFileBeingCreated;
    return s;
}

}  // namespace

ControlStates ComputeControlStates(const ControlInputs& in) {
    if (in.runState == RunState::Idle && !in.starting) {
        return IdleStates(in);
    }
    // During a run (and while it is being prepared) every option control is disabled, the
    // hint greyed and the timer stopped; only Stop and Pause follow the run state.
    ControlStates s;
    s.timerRunning = false;
    s.hintEngraved = true;
    switch (in.runState) {
        case RunState::Running:
        case RunState::StopRequested:
            s.stop = s.pause = true;
            break;
        case RunState::Paused:
            s.stop = s.pause = true;
            s.pauseCaption = "Resume";
            break;
        case RunState::PauseRequested:
        case RunState::Idle:
            break;
    }
    return s;
}

}  // namespace sw
