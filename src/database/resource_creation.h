#pragma once

#include <string>

#include "base/result.h"
#include "database/set_lists.h"

namespace sw {

// The MAME program in `appDir`: a regular file named "mame" or "mame.exe" in any letter case
// (a symbolic link to one counts) that may be executed. Returns its path, or "" when there is
// none. When several match, "mame" itself is preferred, then the first name in byte order.
std::string FindMameExecutable(const std::string& appDir);

// Where an installed MAME is looked for: the folders of $PATH, then "/usr/games" (where Debian
// puts MAME, often not on root's PATH), separated by ":"; or what the environment variable
// SETWRIGHT_MAME_SEARCH_PATH holds when it is set (the tests point it elsewhere, so that a MAME
// installed on the machine is not found).
std::string MameSearchPath();

// The MAME that "create resource file" runs: the one in `appDir` (FindMameExecutable), else an
// executable file named "mame" in the first folder of `searchPath` ("a:b:c") that holds one.
// Only absolute folders of the search path are looked in. "" when there is none.
std::string FindMame(const std::string& appDir, const std::string& searchPath = MameSearchPath());

// A listing that runs beside the program, as CreateResourceFile started it: the front end asks
// from time to time whether it has ended, without waiting, and then how it ended. Its end is
// seen through a pipe whose write end only the helper process holds, so that no child of the
// caller is left to reap.
class ListingProcess {
  public:
    ListingProcess() = default;
    ~ListingProcess() { Forget(); }
    ListingProcess(const ListingProcess&) = delete;
    ListingProcess& operator=(const ListingProcess&) = delete;

    // True from a successful start until the helper has ended (MAME and the -listxml run too).
    bool Running() const;
    // True from a successful start until Finish or Forget.
    bool Watching() const { return doneFd_ >= 0; }
    // Once Running() is false: which MAME made the listing, and how, or the Failure naming the
    // cause when it made none (as CreateResourceFileAndWait tells them). Forgets the process
    // either way.
    Result<std::string> Finish();
    // The MAME that runs, from a successful start until Finish or Forget.
    const std::string& Program() const { return program_; }
    // Stops watching; MAME goes on writing if it still runs.
    void Forget();

  private:
    friend Result<void> StartListingProcess(const std::string& appDir, ListingProcess* process,
                                            bool* prepared);
    int doneFd_ = -1;
    std::string program_;
    std::string resPath_;
};

// Makes the resource file anew without ever losing the one there: starts MAME from `appDir`
// without a shell, as argv {mame, "-listinfo"} with `appDir` as its working folder, its standard
// output going into a new file "Setwright.res.new" beside "Setwright.res" and the end of its
// standard error kept for the message. A MAME that answers -listinfo with an error and no
// listing (today's MAMEs know only -listxml) is run again as {mame, "-listxml"} into the same
// file; the next load converts that. Only when MAME ended with exit status 0 and the new file
// holds a game or machine entry is it synced and renamed over "Setwright.res"; otherwise it is
// removed and "Setwright.res" stays as it was.
//
// Does not wait for MAME: a detached helper process waits for it, runs the second listing if
// one is needed, puts a good listing in place, and leaves no zombie behind. `process`, when
// given, is set to watch the helper.
//
// A Failure names the cause when no MAME is found (FindMame), the folder cannot be used, the
// new file cannot be created or a folder stands where the resource file belongs, or the helper
// cannot be started.
Result<void> CreateResourceFile(const std::string& appDir, ListingProcess* process = nullptr);

// The same, and empties the lists of `db` once MAME is about to run, so that the next Start
// loads the file that stands then whatever its size.
Result<void> CreateResourceFile(const std::string& appDir, Database& db,
                                ListingProcess* process = nullptr);

// The same steps, but waits until MAME (and the -listxml run, if one was needed) has ended.
// Says which MAME made the listing, with which option: "resource file made by MAME "PATH"
// -listinfo", or "-listxml (it refused -listinfo)". A Failure names the cause also when MAME
// could not be started, ended with a failure or wrote no game database (with its exit status
// and the last lines of its standard error), or its listing could not be put in place;
// "Setwright.res" is then as it was.
Result<std::string> CreateResourceFileAndWait(const std::string& appDir);

}  // namespace sw
