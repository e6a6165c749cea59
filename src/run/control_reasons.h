#pragma once

// Why a control of the main window is disabled, in the words its tooltip gives: the same inputs
// as the control states, so that a grey control always says what would enable it.

#include <string>

#include "run/options.h"

namespace sw {

// "" where the controls of that kind are enabled.
struct ControlReasons {
    std::string options;        // the game groups, the output, the check boxes, "add / remove"
    std::string scanOption;     // "Quick scan", "Scan searches for missing split sets"
    std::string rebuildOption;  // the compression, TorrentZip, keep deflated, link CHDs
    std::string start;
    std::string createResourceFile;
    std::string stopPause;
};

ControlReasons ComputeControlReasons(const ControlInputs& inputs);

}  // namespace sw
