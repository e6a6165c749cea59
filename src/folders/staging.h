#pragma once

#include <fcntl.h>

#include <functional>
#include <string>

namespace sw {

// How a staged file is moved into its place: renameat(2), unless a test stands in another (one
// that fails with EXDEV, as across file systems).
using RenameFunction =
    std::function<int(int fromFolder, const char* from, int toFolder, const char* to)>;
RenameFunction SystemRename();

// A file named `name` in the folder open at `folder` (AT_FDCWD: a path), and `shown` in
// messages (`name` when empty).
struct StagedPlace {
    int folder = AT_FDCWD;
    std::string name;
    std::string shown = "";
};

// Puts the staged zip `from` at `to`, replacing a zip there, by one rename. Where the two lie on
// different file systems (EXDEV), a copy made beside `to`, synced and read back against the
// staged zip, takes `to`'s place, and the staged zip is removed. Throws IoError naming `to` and
// the cause; `to` is then left as it was.
void MoveStagedZip(const StagedPlace& from, const StagedPlace& to,
                   const RenameFunction& rename = SystemRename());

}  // namespace sw
