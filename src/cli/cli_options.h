#pragma once

#include <string>
#include <vector>

#include "run/controller.h"

namespace sw::cli {

// What the command line asks for.
struct CliOptions {
    Options options;                       // the main window's controls
    std::string home;                      // --home, as typed ("" when not given)
    std::vector<std::string> romPaths;     // --rompath, as typed
    std::vector<std::string> samplePaths;  // --samplepath, as typed
    std::vector<std::string> hashPaths;    // --hashpath, as typed
    int jobs = 0;                          // --jobs: blocks checked at once; 0: one per core
    bool yes = false;
    bool createResourceFile = false;
    bool rollback = false;  // --rollback: undo the last put into collection
    bool help = false;
    bool version = false;
};

// The outcome of reading the arguments: the options, or a one-line error.
struct ParseResult {
    CliOptions cli;
    std::string error;  // "" when the arguments are good
};

// Reads argv[1..]. Options take their value as the next argument or after "=".
ParseResult ParseArguments(const std::vector<std::string>& args);

// The usage text of --help.
std::string UsageText();

}  // namespace sw::cli
