#pragma once

#include <string>
#include <vector>

namespace sw {

// Deletes one file, whatever its permissions. A symbolic link is removed itself, never
// followed. Nothing happens for a folder, a missing path or a pattern; nothing is reported.
void RemoveFileQuietly(const std::string& path);

// The plain files directly inside a folder: regular files whose names do not begin with ".".
std::vector<std::string> ListPlainFiles(const std::string& folder);

// Everything directly inside a folder that is not a folder: regular files, links (to anything),
// FIFOs and the like, hidden ones included; sorted by name. For scratch folders, which must hold
// nothing that could be taken for an extracted file.
std::vector<std::string> ListNonFolderEntries(const std::string& folder);

// Deletes the plain files directly inside `folder` and keeps the folder; then makes `appDir`
// the current folder. Nothing happens (and the current folder stays) when the folder is missing.
void EmptyFolderQuietly(const std::string& folder, const std::string& appDir);

// As EmptyFolderQuietly, then removes the folder, which succeeds only when it is empty; a failure
// is ignored.
void RemoveFolderQuietly(const std::string& folder, const std::string& appDir);

}  // namespace sw
