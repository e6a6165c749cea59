#pragma once

#include <fcntl.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/file_writer.h"
#include "base/regular_file.h"
#include "base/result.h"

namespace sw {

// The one way the program copies a file: the copy is made whole under a scratch name beside its
// target and only then renamed to it, so that no part of a copy ever stands under the target's
// name. A failure leaves the target as it was (or absent) and removes the scratch file; a crash
// part way leaves at most the scratch file, which the program's next clean-up of that folder
// removes.

// The file copied: the one open at `fd`, or else the regular file at `path`, opened here (a link
// to one followed unless `links` is NoFollow). Its first `length` bytes are copied, all it holds
// when no length is given; it is read from its start, its offset left as it is.
struct CopySource {
    std::string path;  // named in messages
    int fd = -1;
    std::optional<std::uint64_t> length = std::nullopt;
    LinkRule links = LinkRule::Follow;
};

// Where the copy goes: `name`, a path, or a name in the folder open at `folder`. `shown` names it
// in messages (`name` when empty).
struct CopyTarget {
    std::string name;
    int folder = AT_FDCWD;
    std::string shown = "";
};

// How the copy is made. `clone`: a copy of the whole source is first made as a reflink, sharing
// the source's blocks, where `writer` and the file system offer one (CloneFile), else byte by
// byte; either way it is then synced and checked as these rules say. `sync`: it reaches the
// disk (fsync) before it takes its name; the folder is the caller's to sync. `replace`: it
// takes the place of a file of that name; otherwise a file there is left as it is and the copy
// fails ("File exists"). `readBack`: it is read back and compared with the source before it
// takes its name. `check`, when given, is asked about the copy, open for reading and writing,
// before it takes its name: "" when it is right, else what is wrong. Its bytes are written
// through `writer`.
struct CopyRules {
    bool clone = false;
    bool sync = true;
    bool replace = false;
    bool readBack = false;
    const FileWriter* writer = &SystemFileWriter();
    std::function<std::string(int fd)> check = {};
};

// Whether `name` is one that a copy under way has ("copying-PID-N.part"): what a copy cut off by
// a kill leaves, which the program removes when it next empties that folder.
bool IsScratchCopyName(std::string_view name);

// Copies `from` to `to` as `rules` say. A Failure when the source cannot give the bytes asked
// for: it is not there, not a regular file, unreadable, or holds fewer of them, at the start or
// by the time they are read; it names the source and the cause, and carries the errno of a read
// that failed (0 when the source's size is the cause). Whatever goes wrong on the copy's side (it
// cannot be made, written, synced or named, or it comes out wrong) throws IoError naming the
// target and the cause. Either way nothing of the copy is left.
Result<void> CopyFileDurably(const CopySource& from, const CopyTarget& to,
                             const CopyRules& rules = {});

}  // namespace sw
