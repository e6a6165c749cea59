#pragma once

#include <string>

#include "base/result.h"
#include "base/text.h"

namespace sw {

// The program's own folders below the program folder ("Temp", "Temp/work", a block's scratch
// folder and those below it, "New ROMs"): the only folders it ever empties or removes. Each is
// opened once, every component below the program folder without following links, and what is
// in it is removed through that descriptor, never by path: a link put in the place of one of
// them, before a run or during it, never leads a deletion out of the program folder. A
// component that is a link, or not a folder, is refused with a Failure that names it and says
// why it must be a folder of its own.
//
// `folder` is a path below `appDir` (which ends in "/"): whole, beginning with `appDir`, or
// relative to it; with or without a trailing "/". The program folder itself is opened by path
// (it may lie below links: that is where the user keeps it), and is never one of these folders.
class OwnFolder {
  public:
    enum class IfMissing { Skip, Create };

    // Opens the folder. With IfMissing::Create every missing component is made; otherwise a
    // missing folder gives an OwnFolder that is not open (there is nothing in it to remove).
    static Result<OwnFolder> Open(const std::string& appDir, const std::string& folder,
                                  IfMissing ifMissing = IfMissing::Skip);

    OwnFolder(OwnFolder&& other) noexcept;
    OwnFolder& operator=(OwnFolder&& other) noexcept;
    OwnFolder(const OwnFolder&) = delete;
    OwnFolder& operator=(const OwnFolder&) = delete;
    ~OwnFolder();

    bool IsOpen() const { return fd_ >= 0; }
    // The folder's descriptor, for the *at calls that work inside it (-1 when not open).
    int Fd() const { return fd_; }
    // The folder's path, as appDir and the components below it, without a trailing "/".
    const std::string& Path() const { return path_; }

    // Empty... removes what is in the folder and keeps the folder; Remove... removes the
    // folder too.

    // Removes everything in the folder, at any depth. Links inside are removed themselves,
    // never followed.
    Result<void> Empty();
    // Removes the regular files directly in it whose names do not begin with "." (a link to a
    // regular file is removed itself); sub-folders, hidden files and the rest stay.
    Result<void> EmptyOfPlainFiles();
    // Removes the regular files directly in it whose names end in ".zip" (a link to one is
    // removed itself); everything else stays.
    Result<void> EmptyOfZips();
    // Removes everything directly in it that is not a folder: files, links, FIFOs, hidden ones
    // too.
    Result<void> EmptyOfLooseFiles();
    // Removes the CHDs of the set folders directly in it: in each sub-folder (never a link to
    // one), the regular files and links whose names end in ".chd", any case, and the scratch
    // copies a killed copy left (IsScratchCopyName); a sub-folder left empty goes too. Anything
    // else in a sub-folder stays, and so does that sub-folder.
    Result<void> EmptyOfSetChds();
    // Removes the folder itself when it is empty; a folder that still holds something stays.
    Result<void> RemoveIfEmpty();
    // Removes everything in the folder, then the folder itself.
    Result<void> Remove();

  private:
    OwnFolder(int parentFd, int fd, std::string name, std::string path, std::string top);
    void Close();
    template <typename Goes>
    Result<void> RemoveEntriesWhere(Goes goes);

    int parentFd_ = -1;
    int fd_ = -1;
    std::string name_;  // in the parent
    std::string path_;
    std::string top_;  // the first component below the program folder
};

// A folder of the program's own, or missing: anything else is refused.
Result<void> CheckOwnFolder(const std::string& appDir, const std::string& folder);

// Makes the folder (and the missing folders above it) and empties it (see Empty).
Result<void> MakeFreshOwnFolder(const std::string& appDir, const std::string& folder);

// Removes the folder and everything in it; nothing to do when it is missing.
Result<void> RemoveOwnFolder(const std::string& appDir, const std::string& folder);

// As RemoveOwnFolder, for a scratch folder that the caller may never have made (most blocks of
// a scan make none): when nothing stands at its path, however that is reached, no level is
// walked. A link on the way is then not named here but by the removal of the run's own
// scratch folder at its end.
Result<void> RemoveOwnFolderIfMade(const std::string& appDir, const std::string& folder);

// Removes the folder when it is empty; nothing to do when it is missing or holds something.
Result<void> RemoveOwnFolderIfEmpty(const std::string& appDir, const std::string& folder);

// Removes the plain files directly in the folder (see EmptyOfPlainFiles) and the CHDs of its
// set folders (see EmptyOfSetChds), and keeps the folder: how a rebuild empties New ROMs.
// Nothing happens when the folder is missing.
Result<void> EmptyOutputFolder(const std::string& appDir, const std::string& folder);

// Removes the plain files directly in the folder (see EmptyOfPlainFiles), then the folder when
// nothing is left in it. Nothing happens when the folder is missing.
Result<void> RemoveOwnFolderOfPlainFiles(const std::string& appDir, const std::string& folder);

// Refuses a folder of the program's own that is a source folder or holds one (compared by their
// real paths, links resolved): emptying it would delete sources. The Failure names both
// folders. Missing folders hold nothing.
Result<void> CheckHoldsNoSource(const std::string& appDir, const std::string& folder,
                                const StringList& sourceFolders);

}  // namespace sw
