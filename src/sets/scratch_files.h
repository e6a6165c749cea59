#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "base/file_writer.h"

namespace sw {

// File operations of the set checks and the writer on the program's own scratch folders (the
// unzip folder, the set folders). A failure of most of them means that a ROM's bytes would not be
// where the run counts on them: those throw IoError naming the file and the cause. The ones whose
// names end in "Quietly" report nothing: what they leave is never read again.

// Creates `folder` (and its parents below `appDir`, the program folder) empty: whatever an
// earlier run left there is removed first, so that nothing in it can be taken for a file of
// this run. Every level below `appDir` is opened without following links and emptied through
// its descriptor (see own_folder.h); a link there is refused.
void MakeFreshFolder(const std::string& appDir, const std::string& folder);

// A block's set folder, made empty (MakeFreshFolder) only when a first ROM file goes there: a
// block whose ROMs are all held in memory makes none. Its files are named by the order they are
// made in; the ROMs gathered (GatheredRoms) say which one holds what.
class SetFolder {
  public:
    SetFolder(std::string appDir, std::string path)
        : appDir_(std::move(appDir)), path_(std::move(path)) {}
    // The path of a new file in the set folder, under a name of the run's own (never a ROM's
    // name); the folder is made first when it is not yet.
    std::string NewFile();

  private:
    std::string appDir_, path_;
    bool made_ = false;
    std::size_t files_ = 0;
};

// Makes `folder` and the missing folders above it. Below the program folder `appDir` (when not
// empty) every level is opened or made through the descriptor of the one above, without
// following links, so that a link put in place of one never leads the folder, or what is
// written into it, out of the program folder; such a link is refused (IoError). Elsewhere the
// folders are made through `writer`.
void MakeScratchFolder(const std::string& appDir, const std::string& folder,
                       const FileWriter& writer);

// Deletes everything directly in `folder` (a folder of the program's own below `appDir`) that
// is not a folder, so that nothing left over by an earlier, broken-off run can be taken for a
// file just extracted. A missing folder is made, each level without following links, so that a
// link put in place of one never leads the extraction out of the program folder.
void ClearLooseFiles(const std::string& appDir, const std::string& folder);

// Moves `from` to `to`. False, with both left as they are, when `to` exists.
bool MoveNoReplace(const std::string& from, const std::string& to);

// Deletes the file `path` when it is there.
void RemoveFile(const std::string& path);

// Cuts the file to `length` bytes.
void CutFile(const std::string& path, std::uint64_t length);

// The CRC-32 of the first `size` bytes of the file at `path` into `crc`; false when the file is
// shorter.
bool LeadingFileCrc(const std::string& path, std::uint64_t size, std::uint32_t& crc);

}  // namespace sw
