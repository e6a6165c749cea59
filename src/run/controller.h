#pragma once

#include <cstdint>
#include <string>

#include "database/set_lists.h"
#include "database/text.h"
#include "folders/rom_paths.h"
#include "run/window.h"
#include "sets/check_env.h"
#include "zip/zip_component.h"

namespace sw {

// The main window's option controls, as a front end reads them at Start.
struct Options {
    bool classic = true;             // CheckBox1 "Classic"
    bool neoGeo = false;             // CheckBox2 "NeoGeo"
    bool badDumpsMustExist = false;  // CheckBox3
    bool quickScan = true;           // CheckBox4 "Quick scan (check zip headers only)"
    bool splitScan = false;        // CheckBox5 "Scan searches for missing split sets (not merged)"
    bool saveMissingList = false;  // CheckBox6
    int outputItem = 0;            // RadioGroup1: 0 scan only, 1 Merged Split, 2 Merged, 3 Split
    int compressionLevel = 5;      // ComboBox1 item index, 0-9
};

// Which controls are enabled, and how the changing ones read.
struct ControlStates {
    bool classic = false, neoGeo = false;             // CheckBox1, CheckBox2
    bool badDumps = false, saveMissing = false;       // CheckBox3, CheckBox6
    bool splitScan = false, quickScan = false;        // CheckBox5, CheckBox4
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
    bool resourceFileExists = false;
    bool listsInMemory = false;  // ClassicSets not empty
    bool mameExists = false;
    bool haveRomPaths = false;
    Options options;
};

ControlStates ComputeControlStates(const ControlInputs& inputs);

// The run controller: the state of a run and the steps that take the work list block by block.
// Front ends call Start, Stop, PauseResume and Close; everything shown goes through Window.
class Controller {
  public:
    // `appDir` ends in "/". `homeDir` is the user's home folder ending in "/" (or "").
    Controller(Window& window, std::string appDir, std::string homeDir = "");

    // Button5Click: takes the options into the run settings and starts a run. Returns when the
    // run has ended, was stopped, paused, or could not start.
    void Start(const Options& options);
    // Button3Click.
    void Stop();
    // Button4Click: Pause, or Resume while paused (Resume returns when the run ends or pauses
    // again).
    void PauseResume();
    // FormCloseQuery: the block in hand is finished and the run ends without a report.
    void Close();

    RunState State() const { return runState_; }
    ControlStates Controls(const Options& options) const;

    const std::string& AppDir() const { return appDir_; }
    std::string NewRomsDir() const { return appDir_ + "New ROMs/"; }
    std::string TempDir() const { return appDir_ + "Temp/"; }
    std::string ResourceFilePath() const { return appDir_ + "Setwright.res"; }
    std::string ReportPath() const { return appDir_ + "Missing Games.txt"; }

    // The source folders; the front ends' dialogs replace them.
    StringList RomPaths;

  private:
    Window& window_;
    std::string appDir_;
    std::string homeDir_;
    RunState runState_ = RunState::Idle;
};

}  // namespace sw
