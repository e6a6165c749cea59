#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/file_writer.h"
#include "base/text.h"

namespace sw {

// The absolute path, ending in "/", of the folder that `path` names relative to `base`
// ("/" and "\" both separate; ".", ".." and "..." step up; a path that begins with a separator
// is absolute; nothing climbs above "/"), or "" when no such folder exists. Folders keep the
// case in which they are written.
std::string GetRelativePath(const std::string& base, const std::string& path);

// Where Debian's packaged MAME keeps its configuration: "/etc/mame/", or the folder that the
// environment variable SETWRIGHT_SYSTEM_MAME_INI_DIR names (the tests point it elsewhere, so a
// MAME installed on the machine does not change what they find).
std::string SystemMameIniFolder();

// What the configuration gave as source folders.
struct RomPathsRead {
    StringList paths;       // the folders, in order; never empty
    std::string readError;  // the last configuration file that could not be read, and why; ""
    StringList missing;     // the entries that name no existing folder
    std::size_t missingInCfg = 0;  // how many of `missing` (the first ones) mame.cfg named
};

// The source folders, from the first of these that gives an existing folder: the rompath line
// of "mame.cfg" in `appDir` (found without regard to case; the first line whose first word is
// "rompath": "rompath = a;b" or "rompath a;b"); the rompath of "mame.ini" in `appDir`;
// `appDir` + "roms/" when that folder exists; the rompath of "mame.ini" in `homeDir` +
// ".mame/", then in `systemIniFolder`. When none does, `appDir` + "roms/" alone, whether it
// exists or not. `homeDir` and `systemIniFolder` end in "/" (empty: none). Relative
// entries of either file are taken relative to `appDir`. A configuration file that exists but
// cannot be read is passed over and named in `readError` with the cause (the last such
// failure). `missing` holds each entry of the files read that names no existing folder
// (relative ones prefixed with `appDir`). The configuration files are opened through `io`.
RomPathsRead SetRomPaths(const std::string& appDir, const std::string& homeDir,
                         const std::string& systemIniFolder = SystemMameIniFolder(),
                         const FileWriter& io = SystemFileWriter());

// The sample folders, found as SetRomPaths finds the source folders, from the "samplepath"
// lines in place of the "rompath" ones and `appDir` + "samples/" in place of "roms/".
RomPathsRead SetSamplePaths(const std::string& appDir, const std::string& homeDir,
                            const std::string& systemIniFolder = SystemMameIniFolder(),
                            const FileWriter& io = SystemFileWriter());

// The hash folders, where the software lists are (LIST.xml), found as SetRomPaths finds the
// source folders, from the "hashpath" lines in place of the "rompath" ones and `appDir` +
// "hash/" in place of "roms/".
RomPathsRead SetHashPaths(const std::string& appDir, const std::string& homeDir,
                          const std::string& systemIniFolder = SystemMameIniFolder(),
                          const FileWriter& io = SystemFileWriter());

// The user's home folder ending in "/" ($HOME, else the password database), or "" when there
// is none.
std::string HomeFolder();

// Finds `fileName` in `folder` without regard to ASCII case: the path of the file as it exists,
// or "" when the folder holds no such regular file (a link to one counts). Looks for the exact
// name first; otherwise the folder is listed once and the listing is kept until Reset, so a
// file that is added later under another case is not seen. Among names that differ only by
// case the first in byte order is taken. A name that IsSafeName refuses gives "".
class FileFinder {
  public:
    // Listings that the finders of one run's workers share, so that each folder is listed once
    // for all of them; safe to use from several threads at once.
    class SharedListings;
    static std::shared_ptr<SharedListings> NewSharedListings();

    FileFinder() = default;
    explicit FileFinder(std::shared_ptr<SharedListings> shared) : shared_(std::move(shared)) {}

    std::string Find(const std::string& folder, const std::string& fileName);
    // As Find, for a name that the folder's listing does not hold as it is spelt (ListedKind
    // Nothing): only the other cases of it are looked for.
    std::string FindOtherCase(const std::string& folder, const std::string& fileName);

    // What the folder's listing, made once as Find makes it, says stands under `name` spelt as
    // it is: nothing; a regular file; a folder; or something it does not tell apart (a link,
    // a special file, a file system that gives no types, a folder that cannot be listed), which
    // must be looked at.
    enum class ListedKind { Nothing, File, Folder, LookAtIt };
    ListedKind KindOf(const std::string& folder, const std::string& name);

    // Forgets what was learnt of the folders (a new run).
    void Reset();

  private:
    struct FolderIndex;
    static std::shared_ptr<FolderIndex> ListFolder(const std::string& folder);
    const FolderIndex& Listing(const std::string& folder);

    std::vector<std::pair<std::string, std::shared_ptr<FolderIndex>>> folders_;
    std::shared_ptr<SharedListings> shared_;
};

}  // namespace sw
