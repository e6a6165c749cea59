#pragma once

#include <string>

#include "base/file_writer.h"

namespace sw {

// The folder of the running program file, ending in "/" (the current folder when the system
// does not tell).
std::string RunningProgramFolder();

// The program folder of a program started without --home.
struct ProgramFolder {
    std::string path;      // ends in "/"; "" when it cannot be had (see error)
    bool created = false;  // the folder was made just now
    std::string error;     // names the folder and the cause when path is ""
};

// A program run from its build or unpacked folder keeps its files beside the program file
// (`programFolder`, ending in "/"). An installed program cannot: its folder is shared by other
// programs and usually not the user's to write. So when `programFolder` cannot be written, or
// when it is the bin/ folder of an installation (beside share/applications/setwright.desktop),
// the program folder is `xdgDataHome` + "/setwright/", or `homeFolder` +
// ".local/share/setwright/" when `xdgDataHome` is null, empty or not absolute; it is created
// when it is missing. Whether the folder may be written, and the making of it, go through `io`.
ProgramFolder FindProgramFolder(const std::string& programFolder, const char* xdgDataHome,
                                const std::string& homeFolder,
                                const FileWriter& io = SystemFileWriter());

}  // namespace sw
