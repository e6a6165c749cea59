#pragma once

#include <string>
#include <vector>

namespace sw {

// File operations of the set checks on their own scratch folders (TempDir, SetTempDir and the
// bad-dump holding folder). None of them reports a failure: the checks rely only on whether a
// file ends up where it should, which they test themselves.

// A regular file (links are not followed: an extracted file is never a link).
bool IsRegularFile(const std::string& path);

// A folder (links followed).
bool IsFolder(const std::string& path);

// Creates the folder when it is missing; false when it is not there afterwards.
bool TryCreateFolder(const std::string& folder);

// Deletes everything directly in `folder` that is not a folder, so that nothing left over by
// an earlier, broken-off run can be taken for a file just extracted.
void ClearLooseFiles(const std::string& folder);

// Moves `from` to `to`; does nothing when `to` exists (the file gathered first stays).
void MoveNoReplace(const std::string& from, const std::string& to);

// Copies `from` to `to`, replacing a file already at `to`.
void CopyReplacing(const std::string& from, const std::string& to);

}  // namespace sw
