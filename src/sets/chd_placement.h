#pragma once

#include <string>
#include <vector>

#include "database/set_lists.h"
#include "sets/check_env.h"
#include "sets/found_chd.h"

namespace sw {

// Puts the CHD at `source` as `name` in the folder open at `folderFd` (`targetPath` names it in
// messages): by a hard link through `link`, or, when no link is given, where the two lie on
// different file systems or the file system has no hard links, by a copy made under a scratch
// name, as a reflink where the file system offers one, synced, and given the name only once its
// size is the source's and its header's SHA-1 the source header's; a copy that does not is
// removed. The source is never moved or written. Throws IoError naming the target and the
// cause.
void PlaceChd(const std::string& source, int folderFd, const std::string& name,
              const std::string& targetPath, const LinkFunction& link = SystemLink());

// Places the CHDs of the block's complete sets (those not in `missing`) in NewRomsDir, by
// env.link or, when the run copies CHDs (RunSettings::linkChds off), by copies: each at
// SET/NAME.chd, a disk that a clone shares with its parent at PARENT/MERGE.chd in the Merged
// and Merged Split layouts. The set folders are made through the program folder, never
// following links. Gives the places written, relative to NewRomsDir ("SET/NAME.chd"), each
// once. Throws IoError as PlaceChd does.
// Where the CHD goes below New ROMs ("SET/NAME.chd"): the set's folder, or the parent's for a
// shared disk in the layouts that keep a clone's shared files with its parent.
std::string ChdTargetOf(const CheckEnv& env, const Block& block, const FoundChd& chd);

std::vector<std::string> StageChds(CheckEnv& env, const Block& block, const FoundChds& found,
                                   const MissingRecord& missing);

}  // namespace sw
