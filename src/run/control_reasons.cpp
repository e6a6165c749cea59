/*
 * Picks the text for each kind of disabled control by testing the causes in a fixed order: a run
 * in progress, then the resource file, then the output choice and what Start needs. A run or a
 * missing database returns early, so the later causes are not looked at.
 */
#include "run/control_reasons.h"

namespace sw {

namespace {

constexpr const char* kDuringRun = "Not while a run is in progress: Stop it, or wait for its end";
constexpr const char* kNoDatabase =
    "No game database yet: put MAME's listing in Setwright.res, or press \"create resource "
    "file\"";

// Gives one cause at a time: with no group ticked and no source folder, the text asks for the
// group first, and for the folder once one is ticked.
std::string StartReason(const ControlInputs& in) {
    if (in.resourceFileBeingCreated) {
        return "MAME is still writing the resource file";
    }
    if (!in.options.classic && !in.options.neoGeo) {
        return "Tick Classic or NeoGeo (or both) first";
    }
    if (!in.haveRomPaths) {
        return "No source folder: add one with \"add / remove\"";
    }
    return "";
}

}  // namespace

ControlReasons ComputeControlReasons(const ControlInputs& in) {
    ControlReasons r;
    // runState can still be Idle while a run is being prepared, so starting is tested too.
    const bool idle = in.runState == RunState::Idle && !in.starting;
    r.stopPause = idle ? "Only during a run" : "";
    if (!idle) {
        r.options = r.scanOption = r.rebuildOption = r.start = r.createResourceFile = kDuringRun;
        if (in.runState == RunState::PauseRequested) {
            r.stopPause = "The run is pausing after the block in hand";
        }
        return r;
    }
    if (!in.mameExists) {
        r.createResourceFile =
            "No MAME found: put mame in the program folder, or install it (on the PATH or in "
            "/usr/games/)";
    } else if (in.resourceFileBeingCreated) {
        r.createResourceFile = "MAME is still writing the resource file";
    }
    if (!in.resourceFileExists && !in.listsInMemory) {
        // createResourceFile keeps what was set above, since creating the file is a way out of
        // this state.
        r.options = r.scanOption = r.rebuildOption = r.start = kNoDatabase;
        return r;
    }
    if (in.options.outputItem == kScanOnlyItem) {
        r.rebuildOption =
            "Applies to a rebuild only: choose an Output other than \"NONE (scan only)\"";
    } else {
        r.scanOption =
            "Applies to a scan only (Output \"NONE (scan only)\"): a rebuild reads every ROM it "
            "writes and checks each set for all of its ROMs";
    }
    r.start = StartReason(in);
    return r;
}

}  // namespace sw
