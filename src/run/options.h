#pragma once

#include <string>

#include "base/run_settings.h"
#include "base/text.h"
#include "base/window.h"
#include "run/output_items.h"

namespace sw {

// The main window's option controls, as a front end reads them at Start.
struct Options {
    bool classic = true;             // CheckBox1 "Classic"
    bool neoGeo = false;             // CheckBox2 "NeoGeo"
    bool badDumpsMustExist = false;  // CheckBox3
    bool quickScan = true;           // CheckBox4 "Quick scan (check zip headers only)"
    bool splitScan = false;        // CheckBox5 "Scan searches for missing split sets (not merged)"
    bool saveMissingList = false;  // CheckBox6
    bool biosSets = false;         // CheckBox7 "Check BIOS and device sets"
    bool checkChds = true;         // CheckBox10 "Check CHDs": a set needs its disks' CHDs
    bool linkChds = true;          // "Link CHDs: they stay one file with the source"
    bool checkSamples = false;     // "Check samples": Missing Samples.txt, New Samples/
    bool saveFixdat = false;       // "Save a fixdat of the missing ROMs": Missing Games.dat
    bool ownedOnly = false;        // "Report only sets of which a ROM was found"
    int outputItem = kScanOnlyItem;  // RadioGroup1, one of OutputItem
    int compressionLevel = 5;        // ComboBox1 item index, 0-9
    bool torrentZip = false;         // "TorrentZip": zips as the TorrentZip rules say
    // "Keep the compressed data of ROMs already deflated"
    bool keepDeflated = true;
    // "Software lists": the run checks the software lists of the hash folders too (Missing
    // Software.txt; a rebuild writes New ROMs/LIST/ITEM.zip), those named, or all when none is.
    bool softlists = false;
    StringList softlistNames{};
    // --apply: a rebuild that ends well puts its zips into the collection, --apply-to (or the
    // first source folder), the zips they replace into --backup (or Old ROMs/DATE TIME/).
    bool apply = false;
    std::string applyTo;
    std::string backup;
    // --unneeded: "Unneeded Files.txt" names the files of the source folders that no set uses;
    // --clean puts them into the backup of the put into collection.
    bool unneeded = false;
    bool clean = false;
    // --csv: "Missing Games.csv" and "Missing ROMs.csv" beside the report.
    bool csv = false;
    // "Write only the sets whose zips change": a rebuild leaves out the zips that already stand
    // as it would write them in the folder it is put in place into (the first source folder,
    // or applyTo)
    bool changedOnly = false;
    // "Read every file again": the scan cache is not read, and is written anew.
    bool rescan = false;
};

// What a run makes of the options: the settings its checks and its writer read, for its first
// pass (the NeoGeo pass when Classic is not checked).
RunSettings ReadOptions(const Options& options);

// Which controls are enabled, and how the changing ones read.
struct ControlStates {
    bool classic = false, neoGeo = false;             // CheckBox1, CheckBox2
    bool badDumps = false, saveMissing = false;       // CheckBox3, CheckBox6
    bool splitScan = false, quickScan = false;        // CheckBox5, CheckBox4
    bool biosSets = false;                            // CheckBox7
    bool checkChds = false;                           // CheckBox10
    bool linkChds = false;                            // "Link CHDs", a rebuild's
    bool changedOnly = false;                         // "Write only the sets whose zips change"
    bool checkSamples = false;                        // "Check samples"
    bool saveFixdat = false, ownedOnly = false;       // the fixdat and owned-only check boxes
    bool rescan = false;                              // "Read every file again"
    bool compression = false;                         // ComboBox1
    bool hintEngraved = true;                         // Label7 shown, Label8 greyed
    bool output = false;                              // RadioGroup1
    bool addRemove = false;                           // Button6
    bool createResourceFile = false;                  // Button1
    bool start = false, stop = false, pause = false;  // Button5, Button3, Button4
    std::string pauseCaption = "Pause";               // "Pause" or "Resume"
    bool timerRunning = true;                         // Timer1
};

// What the control states depend on besides the run state.
struct ControlInputs {
    RunState runState = RunState::Idle;
    // Start has been pressed and the run is being prepared (the options are already held
    // disabled, the run loop has not begun).
    bool starting = false;
    bool resourceFileExists = false;
    bool listsInMemory = false;  // ClassicSets not empty
    bool mameExists = false;
    bool haveRomPaths = false;
    // A MAME started by "create resource file" is still writing the resource file.
    bool resourceFileBeingCreated = false;
    Options options;
};

// Which controls of the main window are enabled, as a pure function of the run state and the
// program's files, so that it can be tested without a window system.
ControlStates ComputeControlStates(const ControlInputs& inputs);

}  // namespace sw
