#pragma once

#include <string>

#include "base/result.h"

namespace sw {

// The two steps of putting a file safely in place (atomic_write.h writes whole files with
// them; the zip component writes its zips with them): a new file made beside the one it is to
// replace, and the folder synced once the renames are done.

// Creates a new file beside `path` under a name no one else uses (O_EXCL: no link there is
// followed, no file of someone else's truncated), with the mode of the file it is to replace
// or, for a new one, what the umask leaves of 0666; `temp` is its path. That name is short
// whatever the name of `path` (up to 40 bytes of it, then ".newPID-N"), so that a name near the
// file system's limit still gets one. The open descriptor (write-only), or -1 with errno set.
int CreateFileBeside(const std::string& path, std::string& temp);

// Syncs the file's data (and what reading it back needs of its metadata) to the disk. A
// Failure names the file and the cause.
Result<void> SyncFile(const std::string& path);

// Syncs the folder itself, so that the files made, renamed or removed in it so far survive a
// crash. A Failure names the folder and the cause.
Result<void> SyncFolder(const std::string& folder);

}  // namespace sw
