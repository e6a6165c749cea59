#pragma once

#include <string>

namespace sw {

// Deletes one file, whatever its permissions. A symbolic link is removed itself, never
// followed. Nothing happens for a folder, a missing path or a pattern; nothing is reported.
void RemoveFileQuietly(const std::string& path);

}  // namespace sw
