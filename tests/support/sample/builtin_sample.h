#pragma once

// The sample collection setwright-sample makes without a database of the user's: a game
// database of a few sets in the program's text form and the files of a collection for it, some
// sets complete and some not, with a BIOS set, device sets and CHDs to try every check on.

#include <functional>
#include <string>

namespace sw::sample {

// What was written, for the closing lines.
struct BuiltInFigures {
    int sets = 0;  // games
    int devices = 0;
    int zips = 0;
    int chds = 0;
};

// Writes HOME/Setwright.res and HOME/roms/; each CHD's bytes are `makeChd(sha1)`. Throws
// std::runtime_error naming the file and the cause on failure.
BuiltInFigures WriteBuiltInSample(const std::string& home,
                                  const std::function<std::string(const std::string&)>& makeChd);

}  // namespace sw::sample
