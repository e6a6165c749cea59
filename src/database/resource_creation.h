#pragma once

#include <string>

#include "database/set_lists.h"

namespace sw {

// The name of the operating system the program runs on, as uname reports it ("Linux").
std::string GetOperatingSystem();

// The MAME program in `appDir`: a regular file named "mame" or "mame.exe" in any letter case
// (a symbolic link to one counts) that may be executed. Returns its path, or "" when there is
// none. When several match, "mame" itself is preferred, then the first name in byte order.
std::string FindMameExecutable(const std::string& appDir);

// Makes the resource file anew: deletes appDir + "Setwright.res" and starts MAME from `appDir`
// without a shell, as argv {mame, "-listinfo"} with `appDir` as its working folder, its
// standard output going into a new "Setwright.res" and its standard error to /dev/null. A MAME
// that answers -listinfo with an error and no listing (today's MAMEs know only -listxml) is
// run again as {mame, "-listxml"} into the same file; the next load converts that.
//
// Does not wait for MAME: a detached helper process waits for it, runs the second listing if
// one is needed, and leaves no zombie behind. "Setwright.res" exists when this returns, and
// grows while MAME writes.
//
// Returns false, with `error` naming the cause, when there is no MAME in `appDir`, the folder
// cannot be used or the resource file cannot be created, or the helper cannot be started. When
// MAME is not found nothing is deleted.
bool CreateResourceFile(const std::string& appDir, std::string* error);

// The same, and empties the lists of `db` once the old file is gone, so that the next Start
// loads the new one whatever its size.
bool CreateResourceFile(const std::string& appDir, Database& db, std::string* error);

// The same steps, but waits until MAME (and the -listxml run, if one was needed) has ended.
// Returns false, with `error` naming the cause, also when MAME could not be started, wrote no
// listing, or ended with a failure (the file it wrote is then left for the user to see).
bool CreateResourceFileAndWait(const std::string& appDir, std::string* error);

}  // namespace sw
