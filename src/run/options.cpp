// The run's options: what a run makes of them, and which controls the window enables.

#include "run/options.h"

namespace sw {

RunSettings ReadOptions(const Options& options) {
    RunSettings settings;
    settings.bothGroups = options.classic && options.neoGeo;
    settings.neoGeoPass = !options.classic;
    settings.badDumpsMustExist = options.badDumpsMustExist;
    settings.checkChds = options.checkChds;
    settings.linkChds = options.linkChds;
    settings.checkSamples = options.checkSamples;
    // The fixdat needs the ROMs each missing set lacks, whether the report lists them or not.
    settings.saveMissingList = options.saveMissingList || options.saveFixdat;
    switch (options.outputItem) {
        case kMergedSplitItem:
            settings.outputMode = OutputMode::MergedSplit;
            break;
        case kMergedItem:
            settings.outputMode = OutputMode::Merged;
            break;
        case kSplitItem:
            settings.outputMode = OutputMode::Split;
            break;
        case kFullSplitItem:
            settings.outputMode = OutputMode::FullSplit;
            break;
        default:
            settings.outputMode = OutputMode::ScanOnly;
            settings.quickScan = options.quickScan;
            settings.scanMerged = !options.splitScan;
            break;
    }
    settings.compressionLevel = options.compressionLevel;
    settings.torrentZip = options.torrentZip;
    settings.keepDeflated = options.keepDeflated;
    settings.changedOnly = options.changedOnly && settings.outputMode != OutputMode::ScanOnly;
    return settings;
}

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
    s.badDumps = s.saveMissing = s.biosSets = s.checkChds = s.checkSamples = true;
    s.saveFixdat = s.ownedOnly = s.rescan = true;
    const bool scanOnly = in.options.outputItem == kScanOnlyItem;
    // The scan options apply only to scan-only runs, the compression and the CHDs' placing only
    // to rebuilds.
    s.quickScan = s.splitScan = scanOnly;
    s.compression = s.linkChds = s.changedOnly = !scanOnly;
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
