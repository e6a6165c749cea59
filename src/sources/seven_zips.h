#pragma once

// The .7z archives of the source folders: MAME reads a set from SET.7z as from SET.zip, and
// Setwright reads zips alone, so each run names in one warning those it passed over.

#include <cstddef>
#include <string>
#include <string_view>

#include "base/text.h"

namespace sw {

struct SevenZips {
    std::size_t count = 0;
    std::string first;  // the path of the first met

    void Add(const std::string& path) {
        if (count++ == 0)
            first = path;
    }
};

// True for a name that ends in ".7z", in any letter case.
bool IsSevenZipName(std::string_view name);

// "N .7z archives were not read: Setwright reads zip archives (the first: "PATH")"; "" for
// none.
std::string SevenZipWarning(const SevenZips& found);

// Those directly in each of `folders`, where a scan would read SET.zip and MAME reads SET.7z.
SevenZips SevenZipsAtTopOf(const StringList& folders);

}  // namespace sw
