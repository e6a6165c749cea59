#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/cancel.h"
#include "base/text.h"
#include "sources/read_warnings.h"

namespace sw {

enum class SourceFileKind : std::uint8_t { Zip, Loose, Chd };

// A regular file met in the source folders (as the folder listing says: it is checked again
// when it is opened), with its kind told by its name: "*.zip", "*.chd", or any other.
struct WalkedFile {
    std::string path;
    SourceFileKind kind;
};

// What could not be searched: `path` and the cause (no path: the cause is a line of its own).
// `beforeFile` is the number of files met until then, so that the warnings of the walk and of
// the reading can be told in one order.
struct WalkWarning {
    std::size_t beforeFile = 0;
    std::string path;
    std::string cause;
};

// Adds the warning to `warnings` in their form ("cannot read "PATH": cause").
inline void AddWalkWarning(ReadWarnings& warnings, const WalkWarning& warning) {
    if (warning.path.empty())
        warnings.AddLine(warning.cause);
    else
        warnings.Add(warning.path, warning.cause);
}

struct SourceWalk {
    std::size_t files = 0;  // how many were given to the sink
    std::vector<WalkWarning> warnings;
    bool stopped = false;  // called off before its end
};

// Takes each file as the walk meets it, in the order of the walk: each folder's names sorted
// byte by byte, a sub-folder's files where its name sorts.
using WalkedFileSink = std::function<void(WalkedFile&&)>;

// Walks each of `folders` with all its sub-folders. Each folder is searched once, known by its
// device and inode: a folder met again is passed over, one that is its own ancestor is a loop
// (a warning); the `skip` folders are never searched. Nothing but folders is opened: a FIFO, a
// socket or a device is named in the warnings and left alone.
//
// Symbolic links are followed, within bounds that each name the link in a warning: never into
// /proc, /sys or /dev (nor any file system of theirs, wherever it is mounted; a source folder
// there is not searched either), and to a folder on another file system than the one of the
// folder holding the link, or of its source folder, only when that folder is a source folder
// or lies in one. The entries of one folder that cannot be looked at are named in one warning
// a cause, not one each. The "*.7z" archives are not given to the sink: one warning line at the
// end counts them (see SevenZipWarning). Once `cancel` is cancelled, the walk stops at the next
// folder or file.
SourceWalk WalkSourceFolders(const StringList& folders, const StringList& skip,
                             const CancelToken* cancel, const WalkedFileSink& sink);

}  // namespace sw
