#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "database/list_info.h"

namespace sw {

// One disk (a CHD) of a set, as its disk line gives it: the file is NAME.chd in the set's
// folder. The name comes from the resource file: check IsSafeName before making a path of it.
struct DiskLine {
    std::string name;
    std::string sha1;    // 40 lower-case hex digits as the listing gives them; empty when none
    std::string merge;   // the name of the parent's disk that this one is, or empty
    std::string status;  // "good" when the listing says nothing; "nodump", "baddump"
    bool optional = false;

    // A disk never dumped, or one the set runs without, is no file the set needs.
    bool IsNeeded() const { return status != "nodump" && !optional; }
    friend bool operator==(const DiskLine&, const DiskLine&) = default;
};

using DiskList = std::vector<DiskLine>;

// The disk lines of the set whose name line is at `nameIndex`, in resource-file order. A line
// reads as key and value pairs after "disk (" (a value may be quoted, as the XML converter
// writes names with blanks): name, sha1, merge, status, optional (yes), and "flags nodump" or
// "flags baddump" as older listings write the status. A line without a name is left out.
DiskList GetDiskList(const ListInfo& listInfo, std::size_t nameIndex);

// The disks that the set needs: those of GetDiskList but the ones never dumped or optional.
DiskList NeededDisks(const ListInfo& listInfo, std::size_t nameIndex);

}  // namespace sw
